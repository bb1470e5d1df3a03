// The system log's writer: every line reaches the log in order, a caller never waits on a slow log daemon, and
// a flood beyond the bound is dropped and counted rather than held without end; at the end a log that does not
// keep up holds the program only for a bounded while.
#include "platform/Settings.h"
#include "platform/SystemLog.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

#include <QRegularExpression>
#include <QString>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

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

// A log daemon's socket at a path of the test's own: datagrams, or a stream whose messages each end with a NUL.
// It reads only when asked, or all the time once read() started it (a test that flushes before it looks needs the
// daemon to keep reading); without that it stands for a daemon that stopped reading.
class TestLogDaemon {
public:
    TestLogDaemon(const QString& where, int type) : type_(type) {
        const std::string path = where.toLocal8Bit().toStdString();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path)) {
            ADD_FAILURE() << "socket path too long: " << path;
            return;
        }
        std::memcpy(address.sun_path, path.data(), path.size());
        fd_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            (type == SOCK_STREAM && ::listen(fd_, 16) != 0)) {
            ADD_FAILURE() << "cannot serve " << path << ": " << std::strerror(errno);
            close();
        }
    }
    ~TestLogDaemon() { close(); }
    TestLogDaemon(const TestLogDaemon&) = delete;
    TestLogDaemon& operator=(const TestLogDaemon&) = delete;

    bool serving() const { return fd_ >= 0; }

    // From now on the daemon reads all the time, on a thread of its own.
    void read() {
        reader_ = std::thread([this] {
            while (!stopReading_.load())
                readSome(20);
        });
    }

    // The daemon stops reading; its socket stays open.
    void stopReading() {
        if (reader_.joinable()) {
            stopReading_ = true;
            reader_.join();
        }
    }

    // The daemon goes away: its socket is closed. The path is left to the caller.
    void close() {
        stopReading();
        for (const int c : connections_)
            ::close(c);
        connections_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // The next whole message, waiting for it at most `patience` (a bound for a slow machine, not a speed check).
    std::optional<std::string> next(std::chrono::milliseconds patience = 10s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (reader_.joinable())
                    arrived_.wait_until(lock, until, [&] { return !ready_.empty(); });
                if (!ready_.empty()) {
                    std::string message = std::move(ready_.front());
                    ready_.pop_front();
                    return message;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (reader_.joinable() || left.count() < 0 || !readSome(int(left.count())))
                return std::nullopt;
        }
    }

    // Every whole message that has arrived, without waiting.
    std::vector<std::string> drain() {
        if (!reader_.joinable()) {
            while (readSome(0)) {
            }
        }
        std::lock_guard lock(mutex_);
        std::vector<std::string> all(std::make_move_iterator(ready_.begin()), std::make_move_iterator(ready_.end()));
        ready_.clear();
        return all;
    }

private:
    void arrived(std::string message) {
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(message));
        }
        arrived_.notify_all();
    }

    // Reads what there is (waiting up to `ms`); false when nothing came.
    bool readSome(int ms) {
        if (fd_ < 0)
            return false;
        std::vector<pollfd> watched{{fd_, POLLIN, 0}};
        for (const int c : connections_)
            watched.push_back({c, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), ms) <= 0)
            return false;
        bool got = false;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP)))
                continue;
            if (type_ == SOCK_DGRAM) {
                std::vector<char> datagram(1 << 20);
                for (ssize_t n; (n = ::recv(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT)) >= 0;) {
                    arrived(std::string(datagram.data(), std::size_t(n)));
                    got = true;
                }
            } else if (i == 0) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    connections_.push_back(c);
                    got = true;
                }
            } else {
                char chunk[65536];
                const ssize_t n = ::recv(watched[i].fd, chunk, sizeof(chunk), MSG_DONTWAIT);
                if (n <= 0)
                    continue;
                got = true;
                std::string& pending = pending_[watched[i].fd];
                pending.append(chunk, std::size_t(n));
                for (std::size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1))
                    arrived(pending.substr(0, end));
            }
        }
        return got;
    }

    int type_;
    int fd_ = -1;
    std::vector<int> connections_;
    std::map<int, std::string> pending_;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> ready_;
};

// What a message holds after syslog's head ("<13>Mmm dd hh:mm:ss name: ").
std::string textOf(const std::string& message) {
    const std::string name = std::string(program_invocation_short_name) + ": ";
    const std::size_t at = message.find(name);
    return at == std::string::npos ? std::string() : message.substr(at + name.size());
}

const std::string kLostTail = " debug-log lines were lost: nothing took them at the system log's socket ";

// A count of lines lost before: an earlier test's lines sent where no daemon was are told to the next one.
bool isLostNote(const std::string& message) {
    return textOf(message).find(kLostTail) != std::string::npos;
}

// The next message that is not a lost-lines note.
std::optional<std::string> nextLine(TestLogDaemon& daemon) {
    for (;;) {
        std::optional<std::string> m = daemon.next();
        if (!m || !isLostNote(*m))
            return m;
    }
}

// The line read back from its escaped form: the test's own reading of the form the log documents.
std::optional<std::string> unescapedText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return std::nullopt; // never sent raw
        if (c != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return std::nullopt;
        const std::string hex = text.substr(i + 2, 2);
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return std::nullopt;
        const int value = std::stoi(hex, nullptr, 16);
        if (!(value < 0x20 || value == 0x7f))
            return std::nullopt; // only controls are written so
        out += char(value);
        i += 3;
    }
    return out;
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
    TestLogDaemon daemon(path, SOCK_DGRAM);
    ASSERT_TRUE(daemon.serving());
    daemon.read();
    SystemLog::useSocket(path);

    SystemLog::Writer writer;
    const QString line = QStringLiteral("Größe 100 %s erreicht");
    writer.write(line.toUtf8());
    writer.flush();
    const std::optional<std::string> received = nextLine(daemon);
    ASSERT_TRUE(received);
    const QString datagram = QString::fromStdString(*received);
    const QRegularExpression form(
        QStringLiteral("^<13>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d \\d\\d:\\d\\d:\\d\\d ") +
        QRegularExpression::escape(QString::fromLocal8Bit(program_invocation_short_name) + QStringLiteral(": ") +
                                   line) +
        QStringLiteral("$"));
    EXPECT_TRUE(form.match(datagram).hasMatch()) << datagram.toStdString();
}

// A flood goes to the daemon many lines a system call, but still one datagram a line, every line whole and in
// order; a line longer than a datagram may be is cut to fit, with a mark, and the lines sent beside it are not
// touched.
TEST_F(SystemLogWriter, TheProgramSinkSendsAFloodOneDatagramALineInOrder) {
    const QString path = TestEnv::tempDir() + QStringLiteral("/log");
    TestLogDaemon daemon(path, SOCK_DGRAM);
    ASSERT_TRUE(daemon.serving());
    SystemLog::useSocket(path);

    daemon.read();
    constexpr int kLines = 1000;
    constexpr int kTooLong = 517;
    {
        SystemLog::Writer writer;
        for (int i = 0; i < kLines; ++i)
            writer.write(i == kTooLong ? QByteArray(1 << 22, 'x') : QByteArray::fromStdString(lineNo(i)));
        writer.flush();
    }
    std::vector<std::string> received;
    for (std::optional<std::string> m; received.size() < std::size_t(kLines) && (m = nextLine(daemon));)
        received.push_back(std::move(*m));

    ASSERT_EQ(received.size(), std::size_t(kLines));
    for (int i = 0; i < kLines; ++i) {
        const std::string text = textOf(received[std::size_t(i)]);
        if (i == kTooLong) {
            EXPECT_EQ(text.find_first_not_of('x'), text.find(" [cut: the line had 4194304 bytes"));
            EXPECT_GT(text.size(), 1000U);
            continue;
        }
        EXPECT_EQ(text, lineNo(i));
    }
}

// The escaped form is read back to the very bytes, holds no control character, and leaves other text (UTF-8 among
// it) as it was: checked on every byte value and on random byte strings against the test's own reading of it.
TEST(SystemLogEscape, EveryLineReadsBackAndHoldsNoControlCharacter) {
    std::vector<std::string> cases = {"", "plain", "Größe", "a\\b", "\\x41", "\0"s, "\x7f\x80\xff"};
    for (int c = 0; c < 256; ++c)
        cases.emplace_back(1, char(c));
    std::mt19937 random(69);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(random() % 40, '\0');
        for (char& b : bytes)
            b = char(random() % 4 == 0 ? random() % 0x21 : random() % 256);
        cases.push_back(bytes);
    }
    for (const std::string& line : cases) {
        const QByteArray out = SystemLog::escaped(QByteArray::fromStdString(line));
        const std::string text(out.constData(), std::size_t(out.size()));
        const std::optional<std::string> back = unescapedText(text);
        ASSERT_TRUE(back) << "not in the documented form: " << text;
        EXPECT_EQ(*back, line);
        const bool plain = line.find_first_of("\\\x7f"s) == std::string::npos &&
                           std::none_of(line.begin(), line.end(), [](char b) { return (unsigned char)b < 0x20; });
        if (plain) {
            EXPECT_EQ(text, line) << "text without controls or backslashes is kept as it is";
        }
    }
    EXPECT_EQ(SystemLog::escaped(QByteArray::fromStdString("a\nb\0c\\\x1b[31m\x7f"s)),
              QByteArray("a\\x0ab\\x00c\\\\\\x1b[31m\\x7f"));
}

struct SocketKind {
    const char* name;
    int type;
};
void PrintTo(const SocketKind& k, std::ostream* os) {
    *os << k.name;
}

class SystemLogSocket : public SystemLogWriter, public ::testing::WithParamInterface<SocketKind> {
protected:
    QString socketPath() const { return TestEnv::tempDir() + QStringLiteral("/log"); }
};

// Text from a server (a template name) may hold a NUL or a newline followed by what looks like a message of
// another program with another priority. On a stream a NUL ends a message: sent as it came, the rest would be
// read as a message of its own. Escaped, the whole line is one message of ours.
TEST_P(SystemLogSocket, ControlCharactersOfALineStayInsideItsOneMessage) {
    TestLogDaemon daemon(socketPath(), GetParam().type);
    ASSERT_TRUE(daemon.serving());
    daemon.read();
    SystemLog::useSocket(socketPath());
    const std::string forged = "Hood\0<1>Jan  1 00:00:00 sshd[1]: FORGED-BY-NUL"s +
                               "\n<1>Jan  1 00:00:00 sshd[1]: FORGED-BY-NEWLINE\r\t\x1b[2J\x01\x1f\x7f C:\\Film";
    const std::string after = "the next line";
    {
        SystemLog::Writer writer;
        writer.write(QByteArray::fromStdString("Template: " + forged));
        writer.write(QByteArray::fromStdString(after));
        writer.flush();
    }
    const std::optional<std::string> first = nextLine(daemon);
    const std::optional<std::string> second = nextLine(daemon);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->rfind("<13>", 0), 0U);
    const std::string text = textOf(*first);
    EXPECT_EQ(unescapedText(text), "Template: " + forged) << text;
    EXPECT_NE(text.find("\\x00<1>Jan  1 00:00:00 sshd[1]: FORGED-BY-NUL\\x0a<1>"), std::string::npos) << text;
    EXPECT_EQ(textOf(*second), after);
    for (const std::string& more : daemon.drain())
        EXPECT_TRUE(isLostNote(more)) << "a message that is no line of ours: " << more;
}

// A line far longer than one message may be (a name of 300 KB) arrives cut to what the socket takes, never in
// half an escape or half a character, and says that it was cut; the line after it arrives whole.
TEST_P(SystemLogSocket, ALineTooLongForOneMessageIsCutToFitWithAMark) {
    TestLogDaemon daemon(socketPath(), GetParam().type);
    ASSERT_TRUE(daemon.serving());
    daemon.read();
    SystemLog::useSocket(socketPath());
    std::string name;
    while (name.size() < 300000)
        name += "Tür\x01\\";
    {
        SystemLog::Writer writer;
        writer.write(QByteArray::fromStdString(name));
        writer.write("the next line");
        writer.flush();
    }
    const std::optional<std::string> cut = nextLine(daemon);
    const std::optional<std::string> next = nextLine(daemon);
    ASSERT_TRUE(cut && next);
    const std::string text = textOf(*cut);
    // The mark counts the line as the log would have had it, escaped.
    const std::size_t escapedSize = std::size_t(SystemLog::escaped(QByteArray::fromStdString(name)).size());
    const std::string mark = " [cut: the line had " + std::to_string(escapedSize) + " bytes,";
    const std::size_t at = text.find(mark);
    ASSERT_NE(at, std::string::npos) << text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
    EXPECT_GT(at, 1000U);
    const std::optional<std::string> kept = unescapedText(text.substr(0, at));
    ASSERT_TRUE(kept) << "cut inside an escape";
    EXPECT_EQ(name.compare(0, kept->size(), *kept), 0);
    EXPECT_TRUE(QString::fromUtf8(*kept).toUtf8().toStdString() == *kept) << "cut inside a character";
    if (GetParam().type == SOCK_STREAM) {
        EXPECT_LE(cut->size(), std::size_t(64) << 10);
    }
    EXPECT_EQ(textOf(*next), "the next line");
}

// A daemon that stopped reading: once the socket has no room, a line written after the log's end is dropped and
// counted rather than waited on (the writer's end is then the program's exit). Every line is either received or
// counted.
TEST_P(SystemLogSocket, ALineAfterTheEndNeverWaitsOnADaemonThatDoesNotRead) {
    TestLogDaemon daemon(socketPath(), GetParam().type);
    ASSERT_TRUE(daemon.serving());
    SystemLog::useSocket(socketPath());
    // Lines long enough that a stream's buffer is full after a few dozen of them (a datagram socket holds a
    // handful of datagrams).
    const QByteArray line(20000, 'l');
    constexpr int kAfter = 200;
    SystemLog::Writer writer;
    writer.write("before the end");
    ASSERT_EQ(writer.stop(SystemLog::kExitGrace), SystemLog::Writer::Stop::Joined);
    auto after = std::async(std::launch::async, [&] {
        for (int i = 0; i < kAfter; ++i)
            writer.write(line);
    });
    // A bound for a slow machine, not a speed check: before, the write after the queue's room waited for good.
    const bool returned = after.wait_for(60s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a line after the end waits on the daemon";
    std::vector<std::string> got;
    while (!returned && after.wait_for(10ms) != std::future_status::ready) {
        const std::vector<std::string> more = daemon.drain(); // lets the stuck write go, so the test can end
        got.insert(got.end(), more.begin(), more.end());
    }
    after.get();
    const std::vector<std::string> rest = daemon.drain();
    got.insert(got.end(), rest.begin(), rest.end());
    std::size_t lines = 0;
    for (const std::string& m : got)
        lines += textOf(m) == line.toStdString() ? 1 : 0;
    EXPECT_LT(lines, std::size_t(kAfter)) << "the daemon never ran out of room: the test shows nothing";
    EXPECT_EQ(lines + writer.dropped(), std::size_t(kAfter));
}

// The end of the program while the daemon reads nothing: the writer does not sit out its grace waiting, is joined
// (it is never stuck inside a send), and drops and counts what the daemon did not take.
TEST_P(SystemLogSocket, StopReturnsWithADaemonThatNeverReads) {
    TestLogDaemon daemon(socketPath(), GetParam().type);
    ASSERT_TRUE(daemon.serving());
    SystemLog::useSocket(socketPath());
    const QByteArray line(20000, 's');
    constexpr int kLines = 500;
    SystemLog::Writer writer;
    for (int i = 0; i < kLines; ++i)
        writer.write(line);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(writer.stop(SystemLog::kExitGrace), SystemLog::Writer::Stop::Joined);
    // Not a speed check: a bound far above the grace, for a stop that would wait for good.
    EXPECT_LT(std::chrono::steady_clock::now() - before, SystemLog::kExitGrace + 30s);
    std::size_t lines = 0;
    for (const std::string& m : daemon.drain())
        lines += textOf(m) == line.toStdString() ? 1 : 0;
    EXPECT_LT(lines, std::size_t(kLines));
    EXPECT_EQ(lines + writer.dropped(), std::size_t(kLines));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SystemLogSocket,
                         ::testing::Values(SocketKind{"Datagram", SOCK_DGRAM}, SocketKind{"Stream", SOCK_STREAM}),
                         [](const auto& info) { return std::string(info.param.name); });

// The daemon's socket is removed and made again, as a restarted daemon makes it: the old daemon gone, or still
// holding its old socket but reading it no more. Lines after the restart reach the new socket; what was sent
// while nothing was at the path is counted and told there.
struct RestartCase {
    const char* name;
    int type;
    bool oldKeptOpen;
};
void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemLogRestart : public SystemLogWriter, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(SystemLogRestart, LinesAfterTheDaemonMadeItsSocketAgainReachTheNewOne) {
    const RestartCase& c = GetParam();
    const QString path = TestEnv::tempDir() + QStringLiteral("/log");
    auto old = std::make_unique<TestLogDaemon>(path, c.type);
    ASSERT_TRUE(old->serving());
    old->read();
    SystemLog::useSocket(path);
    SystemLog::Writer writer;
    writer.write("before the restart");
    writer.flush();
    const std::optional<std::string> first = nextLine(*old);
    ASSERT_TRUE(first);
    EXPECT_EQ(textOf(*first), "before the restart");

    ASSERT_EQ(::unlink(path.toLocal8Bit().constData()), 0);
    constexpr int kWhileAway = 30;
    if (c.oldKeptOpen) {
        old->stopReading();
    } else {
        old->close();
        for (int i = 0; i < kWhileAway; ++i)
            writer.write(QByteArray::fromStdString("while away " + std::to_string(i)));
        writer.flush();
    }
    TestLogDaemon restarted(path, c.type);
    ASSERT_TRUE(restarted.serving());
    restarted.read();
    // More lines than the old socket holds unread: were they sent there, the writer would be stuck behind them.
    constexpr int kAfter = 300;
    for (int i = 0; i < kAfter; ++i)
        writer.write(QByteArray::fromStdString(lineNo(i)));
    // Not flushed: sent to the old socket the lines would wait there for good.
    std::optional<std::string> m = restarted.next();
    ASSERT_TRUE(m) << "nothing reached the new socket";
    if (!c.oldKeptOpen) {
        ASSERT_TRUE(isLostNote(*m)) << *m;
        EXPECT_EQ(textOf(*m).rfind(std::to_string(kWhileAway) + kLostTail, 0), 0U) << *m;
        EXPECT_NE(m->find(path.toStdString()), std::string::npos) << *m;
        m = restarted.next();
    }
    for (int i = 0; i < kAfter; ++i) {
        ASSERT_TRUE(m) << "line " << i << " did not reach the new socket";
        ASSERT_EQ(textOf(*m), lineNo(i));
        if (i + 1 < kAfter)
            m = restarted.next();
    }
    EXPECT_EQ(writer.dropped(), c.oldKeptOpen ? 0U : std::uint64_t(kWhileAway));
}

INSTANTIATE_TEST_SUITE_P(Restarts, SystemLogRestart,
                         ::testing::Values(RestartCase{"DatagramDaemonGone", SOCK_DGRAM, false},
                                           RestartCase{"DatagramOldSocketLeftUnread", SOCK_DGRAM, true},
                                           RestartCase{"StreamDaemonGone", SOCK_STREAM, false},
                                           RestartCase{"StreamOldSocketLeftUnread", SOCK_STREAM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
