// The system log's writer: every line reaches the log in order, a caller never waits on a slow log daemon, and
// a flood beyond the bound is dropped and counted rather than held without end.
#include "platform/SystemLog.h"
#include "platform/Ui.h"

#include <QString>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
std::condition_variable g_opened;
std::vector<std::string> g_lines;
bool g_gateOpen = true;

// A log daemon that takes each line only while its gate is open.
void gatedSink(const char* line) {
    std::unique_lock lock(g_mutex);
    g_opened.wait(lock, [] { return g_gateOpen; });
    g_lines.emplace_back(line);
}

void setGate(bool open) {
    {
        std::lock_guard lock(g_mutex);
        g_gateOpen = open;
    }
    g_opened.notify_all();
}

class SystemLogWriter : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        setGate(true);
    }
    void TearDown() override {
        setGate(true);
        SystemLog::replaceSink(nullptr, 0);
    }
};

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
    const std::string tail = " debug-log lines were dropped: the system log did not keep up with them";
    std::uint64_t told = 0;
    for (std::size_t i = kept; i < g_lines.size(); ++i) {
        const std::string& note = g_lines[i];
        ASSERT_GT(note.size(), tail.size()) << note;
        EXPECT_EQ(note.substr(note.size() - tail.size()), tail);
        told += std::stoull(note.substr(0, note.size() - tail.size()));
    }
    EXPECT_EQ(told, dropped);
}

} // namespace
