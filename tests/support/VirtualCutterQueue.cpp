/*
 * Lets a test cut through CUPS and read back what arrived. start() brings up the listening server,
 * a spy on its stored jobs and a queue for its port, and changes the global current cutter only
 * once these have succeeded. nextCut() then takes the recorded jobs oldest first.
 */
#include "support/VirtualCutterQueue.h"

#include "cutter/Cutter.h"
#include "cutter/CutterUtilities.h"
#include "platform/Json.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

VirtualCutterQueue::VirtualCutterQueue() = default;
VirtualCutterQueue::~VirtualCutterQueue() = default;

bool VirtualCutterQueue::start(const QString& deviceName) {
    const QString folder = TestEnv::tempDir() + QStringLiteral("/cuts");
    QDir().mkpath(folder);
    cutter_ = std::make_unique<VirtualCutter::Server>(QDir(folder));
    // Port 0 lets the system choose a free port, which the queue's address below reads back.
    if (!cutter_->listen(QStringLiteral("127.0.0.1"), 0)) {
        error_ = cutter_->errorString();
        return false;
    }
    stored_ = std::make_unique<QSignalSpy>(cutter_.get(), &VirtualCutter::Server::jobStored);
    if (!queue_.createFor(QStringLiteral("socket://127.0.0.1:%1").arg(cutter_->port()))) {
        error_ = queue_.error();
        return false;
    }
    auto c = std::make_shared<Cutter>(QString(), QString());
    c->DeviceName = deviceName;
    c->QueName = queue_.name();
    CutterUtilities::mycutter = c;
    CutterUtilities::CUPS = true;
    return true;
}

QByteArray VirtualCutterQueue::nextCut(const QString& name) {
    // wait() notices only signals emitted after it is called, so a job already recorded is taken
    // at once.
    if (!stored_ || (stored_->isEmpty() && !stored_->wait(30000)))
        return {};
    const QList<QVariant> job = stored_->takeFirst();
    // QFile::copy does not overwrite, so a picture of the same name from an earlier run must go
    // first.
    QFile::remove(TestEnv::screenshotPath(name));
    QFile::copy(job.at(2).toString(), TestEnv::screenshotPath(name));
    QFile plt(job.at(1).toString());
    return plt.open(QIODevice::ReadOnly) ? plt.readAll() : QByteArray();
}

QString sampleFF150PlotterData(const QString& path) {
    QFile f(TestEnv::sourceDir() + QStringLiteral("/tools/fakeservice/data/Update50/plt/tint/F/F/FF150.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const auto doc = JsonUtil::parse(f.readAll());
    if (!doc)
        return {};
    for (const Json& e : *doc)
        if (e["Path"] == path.toStdString())
            return JsonUtil::valueText(e["hpgl"]);
    return {};
}
