// The send thread: one job at a time under the send lock, the cutter's status handed back, and the lock
// released however the send ends.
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

TEST(SendThread, SendsTheJobAndKeepsTheCuttersStatus) {
    auto device = installFakeUsbCutter();
    auto access = std::make_shared<QSemaphore>(1);
    const QString job = QStringLiteral("IN;PU0,0;PD400,0;PU;");
    SendThread thread(job, usbCutter(), false, access);
    thread.start(QThread::LowPriority);
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60s)));

    EXPECT_EQ(thread.status(), QStringLiteral("sent: ") + job);
    EXPECT_TRUE(thread.failure().isEmpty());
    EXPECT_EQ(device->payloads(), std::vector<QByteArray>{job.toUtf8()});
    EXPECT_EQ(access->available(), 1);
}

TEST(SendThread, CupsFlagMovesTheCutterToItsQueueForGood) {
    auto device = installFakeUsbCutter();
    auto cutter = usbCutter();
    cutter->QueName = QStringLiteral("NoSuchQueue");
    Settings s = Settings::get();
    s.lpPath = QStringLiteral("/bin/false");
    Settings::set(s);

    SendThread thread(QStringLiteral("IN;"), cutter, true, std::make_shared<QSemaphore>(1));
    thread.start();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60s)));

    EXPECT_TRUE(cutter->CUPS);
    EXPECT_TRUE(device->writes.empty());
    EXPECT_EQ(thread.status(), QStringLiteral("Error: 1 for Command: /bin/false -d NoSuchQueue"));
}

class ThrowingCutter : public Cutter {
public:
    ThrowingCutter() : Cutter(QString(), QString()) {}
    void Send(const QString&) override { throw std::runtime_error("transport exploded"); }
};

TEST(SendThread, UnexpectedErrorReleasesTheLockAndBecomesAnErrorStatus) {
    auto access = std::make_shared<QSemaphore>(1);
    SendThread thread(QStringLiteral("IN;"), std::make_shared<ThrowingCutter>(), false, access);
    thread.start();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60s)));
    EXPECT_EQ(thread.status(), QStringLiteral("Error: transport exploded"));
    EXPECT_EQ(thread.failure(), QStringLiteral("transport exploded"));
    EXPECT_EQ(access->available(), 1);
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

    SendThread first(jobA, cutter, false, access);
    SendThread second(jobB, cutter, false, access);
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
    EXPECT_EQ(first.status().left(6), QStringLiteral("sent: "));
    EXPECT_EQ(second.status().left(6), QStringLiteral("sent: "));
    EXPECT_EQ(access->available(), 1);
}

TEST(SendThread, WithoutACutterItEndsAtOnceAndReleasesTheLock) {
    auto access = std::make_shared<QSemaphore>(1);
    SendThread thread(QStringLiteral("IN;"), nullptr, false, access);
    thread.start();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60s)));
    EXPECT_EQ(thread.status(), QStringLiteral("Error: no cutter to send with"));
    EXPECT_EQ(access->available(), 1);
}

} // namespace
