#pragma once
// The virtual cutter as the device of a raw queue on the private scheduler, made the current cutter: a cut sent
// through CutterUtilities reaches it by lp and cupsd, and the test reads the bytes of each job it stored.
// Needs a scheduler (SKIP_WITHOUT_CUPS()).
//
//   VirtualCutterQueue cutter;
//   ASSERT_TRUE(cutter.start()) << cutter.error().toStdString();
//   ... a cut ...
//   EXPECT_EQ(cutter.nextCut("my-cut"), expectedBytes);
#include "support/CupsQueue.h"
#include "virtualcutter/VirtualCutter.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <memory>

class VirtualCutterQueue {
public:
    VirtualCutterQueue();
    ~VirtualCutterQueue();

    // Starts the cutter in a folder of the test, makes the queue for it and makes that queue the current
    // cutter (CUPS, named deviceName). False with error() on failure.
    bool start(const QString& deviceName = QStringLiteral("Virtual Cutter (CUPS)"));
    QString error() const { return error_; }

    CupsQueue& queue() { return queue_; }
    VirtualCutter::Server& cutter() { return *cutter_; }
    int jobCount() const { return cutter_->jobCount(); }

    // The bytes of the next job the cutter stores, waiting up to 30 s (empty when none came); its picture is
    // kept under the screenshots as name.
    QByteArray nextCut(const QString& name);

private:
    QString error_;
    std::unique_ptr<VirtualCutter::Server> cutter_;
    // Made with the cutter: a job can arrive while the cut still waits on its next request.
    std::unique_ptr<QSignalSpy> stored_;
    CupsQueue queue_;
};

// A template's plotter data as the stand-in's sample data hold them (what its Data API find answers), for a
// template of the sample vehicle FF150; empty when there is none.
QString sampleFF150PlotterData(const QString& path);
