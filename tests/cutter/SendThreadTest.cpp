// The send thread: one frozen job at a time under the send lock, an outcome handed back for the cutter, and the
// lock released however the send ends.
#include "support/FakeCutterTransport.h"

#include "cutter/Cutter.h"
#include "cutter/SendThread.h"
#include "platform/Settings.h"

#include <QSemaphore>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

std::shared_ptr<Cutter> usbCutter() {
    auto c = std::make_shared<Cutter>(QString(), QString());
    c->DeviceName = QStringLiteral("Graphtec CE7000");
    c->VendorID = 0x0b4d;
    c->ProductID = 0x110a;
    return c;
}

// A job of n commands whose every piece can be told apart by its tag letter.
QString taggedJob(QChar tag, int commands) {
    QString job;
    for (int i = 0; i < commands; ++i)
        job +=
            QStringLiteral("PD%1%2,%3;").arg(tag).arg(i % 1000, 3, 10, QChar(u'0')).arg(i % 1000, 4, 10, QChar(u'0'));
    return job;
}

// Runs one frozen job on a send thread to its end.
SendThread& runToEnd(SendThread& thread) {
    thread.start(QThread::LowPriority);
    EXPECT_TRUE(thread.wait(QDeadlineTimer(60s)));
    return thread;
}

TEST(SendThread, LeavesTheOutcomeForTheStarterToApply) {
    auto device = installFakeUsbCutter();
    auto access = std::make_shared<QSemaphore>(1);
    auto cutter = usbCutter();
    cutter->response = QStringLiteral("before");
    const QString job = QStringLiteral("IN;PU0,0;PD400,0;PU;");

    SendThread thread(cutter->prepareSend(job), access);
    EXPECT_EQ(thread.content, job);
    runToEnd(thread);

    // The thread wrote to the device but left the cutter alone.
    EXPECT_EQ(device->payloads(), std::vector<QByteArray>{job.toUtf8()});
    EXPECT_EQ(cutter->response, QStringLiteral("before"));
    EXPECT_TRUE(thread.failure().isEmpty());
    EXPECT_EQ(access->available(), 1);

    cutter->applySend(thread.takeOutcome());
    EXPECT_EQ(cutter->response, QStringLiteral("sent: ") + job);
    EXPECT_EQ(cutter->m, nullptr);
    EXPECT_EQ(device->openConnections, 0);
}

TEST(SendThread, TheJobIsFrozenWhenItIsMade) {
    auto device = installFakeUsbCutter();
    auto access = std::make_shared<QSemaphore>(1);

    // USB: ids changed after the job was made do not reach the device.
    auto usb = usbCutter();
    SendThread usbThread(usb->prepareSend(QStringLiteral("IN;")), access);
    usb->VendorID = 1;
    usb->ProductID = 2;
    runToEnd(usbThread);
    ASSERT_EQ(device->writes.size(), 1u);
    EXPECT_EQ(device->writes[0].vendorId, 0x0b4d);
    EXPECT_EQ(device->writes[0].productId, 0x110a);
    EXPECT_EQ(device->timeoutsSeen, Cutter::kUsbTimeoutMs);

    // CUPS: the queue and the lp path are those of the moment the job was made.
    auto cups = usbCutter();
    cups->CUPS = true;
    cups->QueName = QStringLiteral("NoSuchQueue");
    Settings s = Settings::get();
    s.lpPath = QStringLiteral("/bin/false");
    Settings::set(s);
    SendThread cupsThread(cups->prepareSend(QStringLiteral("IN;")), access);
    cups->QueName = QStringLiteral("Other");
    s.lpPath = QStringLiteral("/bin/true");
    Settings::set(s);
    runToEnd(cupsThread);
    cups->applySend(cupsThread.takeOutcome());
    EXPECT_EQ(cups->response, QStringLiteral("Error: 1 for Command: /bin/false -d NoSuchQueue"));
    EXPECT_EQ(device->writes.size(), 1u);
}

TEST(SendThread, TheCutterMayGoAwayWhileItsJobIsSent) {
    auto device = installFakeUsbCutter();
    auto cutter = usbCutter();
    SendThread thread(cutter->prepareSend(QStringLiteral("IN;PU;")), std::make_shared<QSemaphore>(1));
    cutter.reset();
    runToEnd(thread);
    EXPECT_EQ(thread.takeOutcome().status, QStringLiteral("sent: IN;PU;"));
    EXPECT_EQ(device->payloads(), std::vector<QByteArray>{"IN;PU;"});
}

TEST(SendThread, UnexpectedErrorReleasesTheLockAndIsKept) {
    struct Case {
        const char* name;
        bool connection;
        QString failure;
    };
    const Case cases[] = {
        {"transport throws", true, QStringLiteral("transport exploded")},
        {"no connection object", false, QStringLiteral("no USB connection to send with")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = installFakeUsbCutter();
        device->onWrite = [](int, const QByteArray&) { throw std::runtime_error("transport exploded"); };
        auto access = std::make_shared<QSemaphore>(1);
        SendJob job = usbCutter()->prepareSend(QStringLiteral("IN;"));
        if (!c.connection)
            job.usb.reset();
        SendThread thread(std::move(job), access);
        runToEnd(thread);
        EXPECT_EQ(thread.failure(), c.failure);
        EXPECT_EQ(access->available(), 1);
        EXPECT_EQ(device->openConnections, 0);
    }
}

TEST(SendThread, TwoConcurrentSendsNeverInterleaveTheirPieces) {
    auto device = installFakeUsbCutter();
    auto access = std::make_shared<QSemaphore>(1);
    auto cutter = usbCutter();
    const QString jobA = taggedJob(u'A', 600); // several pieces each
    const QString jobB = taggedJob(u'B', 600);

    // The first job stalls in its second write until the second send is known to be under way.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool secondWaiting = false;
    bool release = false;
    device->onWrite = [&](int index, const QByteArray&) {
        if (index != 1)
            return;
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [&] { return release; });
    };

    SendThread first(cutter->prepareSend(jobA), access);
    SendThread second(cutter->prepareSend(jobB), access);
    QObject::connect(
        &second, &SendThread::waitingForAccess, &second,
        [&] {
            std::lock_guard lock(gateMutex);
            secondWaiting = true;
            gate.notify_all();
        },
        Qt::DirectConnection);

    first.start();
    {
        // The first send has its lock once its first piece is recorded.
        std::unique_lock lock(device->mutex);
        ASSERT_TRUE(device->changed.wait_for(lock, 60s, [&] { return !device->writes.empty(); }));
    }
    second.start();
    {
        std::unique_lock lock(gateMutex);
        ASSERT_TRUE(gate.wait_for(lock, 60s, [&] { return secondWaiting; }));
    }
    {
        // Give a second send that ignored the lock every chance to write while the first one is stalled.
        std::unique_lock lock(device->mutex);
        device->changed.wait_for(lock, 200ms, [&] { return device->writes.size() > 1; });
        EXPECT_EQ(device->writes.size(), 1u) << "the second send wrote while the first held the lock";
    }
    {
        std::lock_guard lock(gateMutex);
        release = true;
        gate.notify_all();
    }
    ASSERT_TRUE(first.wait(QDeadlineTimer(60s)));
    ASSERT_TRUE(second.wait(QDeadlineTimer(60s)));

    // All of the first job, then all of the second, each piece whole.
    QByteArray wire;
    QString order;
    for (const QByteArray& piece : device->payloads()) {
        wire += piece;
        const bool a = piece.contains('A'), b = piece.contains('B');
        ASSERT_NE(a, b) << "a piece mixes both jobs";
        order += a ? u'A' : u'B';
    }
    EXPECT_EQ(wire, (jobA + jobB).toUtf8());
    EXPECT_EQ(order, QString(order.count(u'A'), u'A') + QString(order.count(u'B'), u'B'));
    EXPECT_GE(order.count(u'A'), 3);
    EXPECT_EQ(first.takeOutcome().status->left(6), QStringLiteral("sent: "));
    EXPECT_EQ(second.takeOutcome().status->left(6), QStringLiteral("sent: "));
    EXPECT_EQ(access->available(), 1);
}

} // namespace
