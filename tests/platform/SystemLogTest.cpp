// The system log's writer: every line reaches the log in order, a caller never waits on a slow log daemon, and
// a flood beyond the bound is dropped and counted rather than held without end; at the end a log that does not
// keep up holds the program only for a bounded while.
#include "platform/Settings.h"
#include "platform/SystemLog.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

#include <QRegularExpression>
#include <QString>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::mutex g_mutex;
std::condition_variable g_opened;
std::condition_variable g_changed; // a line arrived or the writer entered the sink
std::vector<std::string> g_lines;
bool g_gateOpen = true;
int g_entered = 0;
std::chrono::microseconds g_lineCost{0};

// A log daemon that takes each line only while its gate is open, and then takes g_lineCost for it.
void gatedSink(const char* line) {
    std::chrono::microseconds cost;
    {
        std::unique_lock lock(g_mutex);
        ++g_entered;
        g_changed.notify_all();
        g_opened.wait(lock, [] { return g_gateOpen; });
        cost = g_lineCost;
    }
    if (cost.count() > 0)
        std::this_thread::sleep_for(cost);
    std::lock_guard lock(g_mutex);
    g_lines.emplace_back(line);
    g_changed.notify_all();
}

void setGate(bool open) {
    {
        std::lock_guard lock(g_mutex);
        g_gateOpen = open;
    }
    g_opened.notify_all();
}

const std::string kDroppedTail = " debug-log lines were dropped: the system log did not keep up with them";

bool isDroppedNote(const std::string& line) {
    return line.size() > kDroppedTail.size() &&
           line.compare(line.size() - kDroppedTail.size(), std::string::npos, kDroppedTail) == 0;
}

std::uint64_t droppedIn(const std::string& note) {
    return std::stoull(note.substr(0, note.size() - kDroppedTail.size()));
}

class SystemLogWriter : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(g_mutex);
        g_lines.clear();
        g_entered = 0;
        g_lineCost = 0us;
        g_gateOpen = true;
    }
    void TearDown() override {
        setGate(true);
        SystemLog::replaceSink(nullptr, 0);
        SystemLog::useSocket(Settings::get().systemLogSocket);
    }
};

// A datagram socket bound at the path, as a log daemon's: its descriptor, or -1 (the failure reported).
int boundLogSocket(const QString& where) {
    const QByteArray path = where.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof(address.sun_path)) {
        ADD_FAILURE() << "socket path too long: " << path.constData();
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int daemon = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (daemon < 0 || ::bind(daemon, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ADD_FAILURE() << "cannot bind " << path.constData() << ": " << std::strerror(errno);
        if (daemon >= 0)
            ::close(daemon);
        return -1;
    }
    return daemon;
}

std::string lineNo(int i) {
    return "cvr1: 'Door " + std::to_string(i) + "' cvr2: 'Hood'";
}

TEST_F(SystemLogWriter, EveryLineReachesTheLogInOrderBeforeFlushReturns) {
    SystemLog::replaceSink(gatedSink, 0);
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i)
        Ui::consoleSeam().debugLog(QString::fromStdString(lineNo(i)));
    SystemLog::flush();
    std::lock_guard lock(g_mutex);
    ASSERT_EQ(g_lines.size(), std::size_t(kLines));
    for (int i = 0; i < kLines; i += 997)
        EXPECT_EQ(g_lines[std::size_t(i)], lineNo(i));
    EXPECT_EQ(g_lines.back(), lineNo(kLines - 1));
}

// While the daemon takes nothing, the caller goes on; what does not fit is dropped, and the log says how much once
// the daemon takes lines again. The lines kept are the first ones, in order.
TEST_F(SystemLogWriter, AFloodBeyondTheBoundIsDroppedAndCounted) {
    constexpr std::size_t kBound = 10 * 1024;
    SystemLog::replaceSink(gatedSink, kBound);
    setGate(false);
    const std::uint64_t droppedBefore = SystemLog::dropped();
    const std::string filler(1000, 'x');
    constexpr int kLines = 100;
    for (int i = 0; i < kLines; ++i)
        SystemLog::write(QByteArray::fromStdString(std::to_string(i) + filler));
    const std::uint64_t dropped = SystemLog::dropped() - droppedBefore;
    setGate(true);
    SystemLog::flush();

    std::lock_guard lock(g_mutex);
    // Lines held (queued or taken by the writer) never exceed the bound.
    EXPECT_GE(dropped, std::uint64_t(kLines) - kBound / 1001);
    const std::size_t kept = std::size_t(kLines) - std::size_t(dropped);
    ASSERT_GE(g_lines.size(), kept + 1);
    for (std::size_t i = 0; i < kept; ++i)
        EXPECT_EQ(g_lines[i], std::to_string(i) + filler);
    // The drops are told after the kept lines, in one or more notes that add up to them all.
    std::uint64_t told = 0;
    for (std::size_t i = kept; i < g_lines.size(); ++i) {
        ASSERT_TRUE(isDroppedNote(g_lines[i])) << g_lines[i];
        told += droppedIn(g_lines[i]);
    }
    EXPECT_EQ(told, dropped);
}

// The end of the program while the queue holds more than the log takes in time: a daemon that takes a millisecond
// a line (the queue would take half a minute) and one that takes nothing at all. The writer stops within its grace;
// what reached the log is the queue's head in order, the rest is dropped, counted and told where a flood is told,
// and the thread is joined, or let go when it is stuck inside a write.
struct EndCase {
    const char* name;
    bool blocked;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemLogEnd : public SystemLogWriter, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SystemLogEnd, StopsWithinItsGraceAndCountsWhatWasLeft) {
    const bool blocked = GetParam().blocked;
    {
        std::lock_guard lock(g_mutex);
        g_lineCost = 1ms;
        g_gateOpen = !blocked;
    }
    constexpr std::size_t kLines = 30000;
    auto writer = std::make_unique<SystemLog::Writer>(gatedSink, 0);
    for (std::size_t i = 0; i < kLines; ++i)
        writer->write(QByteArray::fromStdString(lineNo(int(i))));
    {
        // The end comes while the writer is inside the sink.
        std::unique_lock lock(g_mutex);
        ASSERT_TRUE(g_changed.wait_for(lock, 10s, [] { return g_entered > 0; }));
    }
    const auto before = std::chrono::steady_clock::now();
    const SystemLog::Writer::Stop stopped = writer->stop(SystemLog::kExitGrace);
    const auto took = std::chrono::steady_clock::now() - before;
    // Not a speed check: without a bound the end takes half a minute, or for ever on the log that takes nothing.
    EXPECT_LT(took, SystemLog::kExitGrace + 5s);
    EXPECT_EQ(stopped, blocked ? SystemLog::Writer::Stop::LeftBlocked : SystemLog::Writer::Stop::Joined);
    EXPECT_EQ(writer->stop(SystemLog::kExitGrace), stopped);

    // A line written after the end is not waited on either.
    writer->write("after the end");

    std::unique_lock lock(g_mutex);
    if (blocked) {
        // Let go, the thread finishes the line it was stuck in once the daemon takes it, and tells the rest.
        g_gateOpen = true;
        g_opened.notify_all();
        ASSERT_TRUE(g_changed.wait_for(lock, 10s, [] { return !g_lines.empty() && isDroppedNote(g_lines.back()); }));
    }
    ASSERT_FALSE(g_lines.empty());
    ASSERT_TRUE(isDroppedNote(g_lines.back())) << g_lines.back();
    const std::size_t written = g_lines.size() - 1;
    const std::uint64_t told = droppedIn(g_lines.back());
    EXPECT_GE(written, 1U);
    EXPECT_LT(written, kLines);
    std::size_t outOfOrder = 0;
    for (std::size_t i = 0; i < written; ++i)
        outOfOrder += g_lines[i] != lineNo(int(i)) ? 1 : 0;
    EXPECT_EQ(outOfOrder, 0U);
    EXPECT_EQ(written + told, kLines);
    lock.unlock();
    EXPECT_EQ(writer->dropped(), told + 1); // the line after the end too
}

INSTANTIATE_TEST_SUITE_P(End, SystemLogEnd,
                         ::testing::Values(EndCase{"SlowLog", false}, EndCase{"LogTakesNothing", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer whose log kept up writes a line that comes after its end (a static's destructor) at once.
TEST_F(SystemLogWriter, AfterAnEndThatWroteEverythingALineIsWrittenAtOnce) {
    SystemLog::Writer writer(gatedSink, 0);
    writer.write("before the end");
    EXPECT_EQ(writer.stop(SystemLog::kExitGrace), SystemLog::Writer::Stop::Joined);
    writer.write("after the end");
    std::lock_guard lock(g_mutex);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"before the end", "after the end"}));
    EXPECT_EQ(writer.dropped(), 0U);
}

// The program's sink sends each line to the socket it is given in syslog's datagram form.
TEST_F(SystemLogWriter, TheProgramSinkSendsEachLineAsASyslogDatagram) {
    const QString path = TestEnv::tempDir() + QStringLiteral("/log");
    const int daemon = boundLogSocket(path);
    ASSERT_GE(daemon, 0);
    SystemLog::useSocket(path);

    SystemLog::Writer writer;
    const QString line = QStringLiteral("Größe 100 %s erreicht");
    writer.write(line.toUtf8());
    writer.flush();
    char received[512];
    const ssize_t n = ::recv(daemon, received, sizeof(received), MSG_DONTWAIT);
    ::close(daemon);
    ASSERT_GT(n, 0);
    const QString datagram = QString::fromUtf8(received, int(n));
    const QRegularExpression form(
        QStringLiteral("^<13>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d \\d\\d:\\d\\d:\\d\\d ") +
        QRegularExpression::escape(QString::fromLocal8Bit(program_invocation_short_name) + QStringLiteral(": ") +
                                   line) +
        QStringLiteral("$"));
    EXPECT_TRUE(form.match(datagram).hasMatch()) << datagram.toStdString();
}

// A flood goes to the daemon many lines a system call, but still one datagram a line, every line whole and in
// order; a line the daemon's socket refuses (larger than a datagram may be) is lost alone, not with the lines sent
// beside it.
TEST_F(SystemLogWriter, TheProgramSinkSendsAFloodOneDatagramALineInOrder) {
    const QString path = TestEnv::tempDir() + QStringLiteral("/log");
    const int daemon = boundLogSocket(path);
    ASSERT_GE(daemon, 0);
    const timeval patience{10, 0};
    ASSERT_EQ(::setsockopt(daemon, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience)), 0);
    SystemLog::useSocket(path);

    constexpr int kLines = 1000;
    constexpr int kRefused = 517;
    std::vector<std::string> received;
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        for (int i = 0; i < kLines - 1; ++i) {
            const ssize_t n = ::recv(daemon, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return;
            received.emplace_back(buffer.data(), std::size_t(n));
        }
    });
    {
        SystemLog::Writer writer;
        for (int i = 0; i < kLines; ++i)
            writer.write(i == kRefused ? QByteArray(1 << 22, 'x') : QByteArray::fromStdString(lineNo(i)));
        writer.flush();
    }
    reader.join();
    ::close(daemon);

    ASSERT_EQ(received.size(), std::size_t(kLines - 1));
    std::size_t next = 0;
    for (int i = 0; i < kLines; ++i) {
        if (i == kRefused)
            continue;
        const std::string& datagram = received[next++];
        ASSERT_EQ(datagram.rfind('<', 0), 0U) << datagram;
        const std::string tail = std::string(program_invocation_short_name) + ": " + lineNo(i);
        ASSERT_GE(datagram.size(), tail.size());
        EXPECT_EQ(datagram.substr(datagram.size() - tail.size()), tail);
    }
}

} // namespace
