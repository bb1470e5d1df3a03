#pragma once
// An in-process virtual cutter as the device of a queue on the private scheduler, and the jobs it stores: for
// tests that follow a cut from the program to the cutter.
//
//   TEST_F(Cut, Reaches) {
//       SKIP_WITHOUT_CUPS();
//       VirtualCutterQueue cutter;
//       ASSERT_TRUE(cutter.makeCurrent()) << cutter.error().toStdString();
//       ... cut ...
//       EXPECT_EQ(cutter.nextJob("picture-name"), expectedBytes);
//   }
#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Json.h"
#include "support/CupsQueue.h"
#include "support/TestEnv.h"
#include "virtualcutter/VirtualCutter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <memory>

class VirtualCutterQueue {
public:
    // The cutter listens on a free loopback port; its files go below the test's temporary folder. The spy is made
    // with it, so a job stored while the cut still waits on its last request is not missed.
    VirtualCutterQueue() {
        QDir().mkpath(folder_);
        cutter_ = std::make_unique<VirtualCutter::Server>(QDir(folder_));
        if (!cutter_->listen(QStringLiteral("127.0.0.1"), 0))
            error_ = cutter_->errorString();
        stored_ = std::make_unique<QSignalSpy>(cutter_.get(), &VirtualCutter::Server::jobStored);
    }

    // Makes the queue and sets it as the current cutter (a CUPS cutter named "Virtual Cutter (CUPS)"). False
    // with error() when the cutter or the queue could not be made.
    bool makeCurrent() {
        if (!error_.isEmpty())
            return false;
        if (!queue_.createFor(QStringLiteral("socket://127.0.0.1:%1").arg(cutter_->port()))) {
            error_ = queue_.error();
            return false;
        }
        useQueue(queue_.name());
        return true;
    }

    // A CUPS cutter of this queue name as the current cutter.
    static void useQueue(const QString& queueName) {
        auto c = std::make_shared<Cutter>(QString(), QString());
        c->DeviceName = QStringLiteral("Virtual Cutter (CUPS)");
        c->QueName = queueName;
        CutterUtilities::mycutter = c;
        CutterUtilities::CUPS = true;
    }

    // The bytes of the next job the cutter stores (empty when none came within 30 s); the picture of its
    // strokes is kept under the screenshots as pictureName.
    QByteArray nextJob(const QString& pictureName) {
        if (stored_->isEmpty() && !stored_->wait(30000))
            return {};
        const QList<QVariant> job = stored_->takeFirst();
        QFile::remove(TestEnv::screenshotPath(pictureName));
        QFile::copy(job.at(2).toString(), TestEnv::screenshotPath(pictureName));
        QFile plt(job.at(1).toString());
        return plt.open(QIODevice::ReadOnly) ? plt.readAll() : QByteArray();
    }

    VirtualCutter::Server& cutter() { return *cutter_; }
    CupsQueue& queue() { return queue_; }
    QString error() const { return error_; }

    // The plotter data the stand-in's Data API answers for a template of the sample vehicle FF150 (its sample
    // data), empty when it has none of that path.
    static QString samplePlotterData(const QString& path) {
        QFile f(TestEnv::sourceDir() + QStringLiteral("/tools/fakeservice/data/Update50/plt/tint/F/F/FF150.json"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const auto doc = JsonUtil::parse(f.readAll());
        if (!doc || !doc->is_array())
            return {};
        for (const Json& e : *doc)
            if (e.value("Path", "") == path.toStdString())
                return JsonUtil::valueText(e["hpgl"]);
        return {};
    }

private:
    QString folder_ = TestEnv::tempDir() + QStringLiteral("/cuts");
    QString error_;
    std::unique_ptr<VirtualCutter::Server> cutter_;
    std::unique_ptr<QSignalSpy> stored_;
    CupsQueue queue_;
};
