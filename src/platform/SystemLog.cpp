#include "platform/SystemLog.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <syslog.h>
#include <thread>
#include <vector>

namespace SystemLog {
namespace {

void toSyslog(const char* line) {
    syslog(LOG_USER | LOG_NOTICE, "%s", line);
}

class Writer;
Writer& writer();

class Writer {
public:
    // At exit what is queued still reaches the log, and a line written later (a static's destructor) is
    // written at once.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    void write(QByteArray line) {
        std::unique_lock lock(m_mutex);
        if (m_stopping) {
            m_sink(line.constData());
            return;
        }
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
            std::atexit([] { writer().stop(); });
        }
        if (m_queuedBytes + std::size_t(line.size()) > m_maxQueuedBytes) {
            ++m_droppedNow;
            ++m_droppedTotal;
            if (m_idle) {
                m_idle = false;
                lock.unlock();
                m_wake.notify_one();
            }
            return;
        }
        m_queuedBytes += std::size_t(line.size());
        m_queue.push_back(std::move(line));
        ++m_queuedCount;
        // The writer is woken only when it sleeps: during a burst it is busy and a wake per line would cost a
        // system call each.
        if (m_idle) {
            m_idle = false;
            lock.unlock();
            m_wake.notify_one();
        }
    }

    void flush() {
        std::unique_lock lock(m_mutex);
        const std::uint64_t target = m_queuedCount;
        // A count of dropped lines still to be told is part of what was written before the call.
        m_flushed.wait(lock,
                       [&] { return (m_writtenCount >= target && !m_writing && m_droppedNow == 0) || m_stopping; });
    }

    std::uint64_t dropped() {
        std::lock_guard lock(m_mutex);
        return m_droppedTotal;
    }

    void replaceSink(Sink sink, std::size_t maxQueuedBytes) {
        flush();
        std::lock_guard lock(m_mutex);
        m_sink = sink ? sink : toSyslog;
        m_maxQueuedBytes = maxQueuedBytes ? maxQueuedBytes : kMaxQueuedBytes;
    }

private:
    void run() {
        std::vector<QByteArray> batch;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_idle = m_queue.empty();
            // Dropped lines are told even when no line follows them.
            m_wake.wait(lock, [&] { return !m_queue.empty() || m_droppedNow > 0 || m_stopping; });
            if (m_queue.empty() && m_droppedNow == 0)
                return; // stopping, everything written
            // The batch's bytes stay counted until written: the bound is on all text held, not only the queue's.
            batch.swap(m_queue);
            const std::uint64_t dropped = m_droppedNow;
            m_droppedNow = 0;
            const Sink sink = m_sink;
            m_writing = true;
            lock.unlock();
            for (const QByteArray& line : batch)
                sink(line.constData());
            if (dropped > 0) {
                const std::string note =
                    std::to_string(dropped) + " debug-log lines were dropped: the system log did not keep up with them";
                sink(note.c_str());
            }
            const std::uint64_t written = batch.size();
            std::size_t writtenBytes = 0;
            for (const QByteArray& line : batch)
                writtenBytes += std::size_t(line.size());
            batch.clear();
            lock.lock();
            m_queuedBytes -= writtenBytes;
            m_writing = false;
            m_writtenCount += written;
            m_flushed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_flushed;
    Sink m_sink = toSyslog;
    std::size_t m_maxQueuedBytes = kMaxQueuedBytes;
    std::vector<QByteArray> m_queue;
    std::size_t m_queuedBytes = 0;
    std::uint64_t m_queuedCount = 0;
    std::uint64_t m_writtenCount = 0;
    std::uint64_t m_droppedNow = 0;
    std::uint64_t m_droppedTotal = 0;
    bool m_idle = false;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// Never destroyed: a thread's object must outlive every static that may still write a line.
Writer& writer() {
    static Writer* const w = new Writer;
    return *w;
}

} // namespace

void write(QByteArray line) {
    writer().write(std::move(line));
}

void flush() {
    writer().flush();
}

std::uint64_t dropped() {
    return writer().dropped();
}

void replaceSink(Sink sink, std::size_t maxQueuedBytes) {
    writer().replaceSink(sink, maxQueuedBytes);
}

} // namespace SystemLog
