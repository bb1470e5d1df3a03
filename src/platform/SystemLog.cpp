#include "platform/SystemLog.h"

#include "platform/Settings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace SystemLog {
namespace {

using Clock = std::chrono::steady_clock;

// After the grace of stop() the thread still has this long to write the count of what it dropped.
constexpr std::chrono::milliseconds kNoteGrace{200};

constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// Lines the writer hands the program's sink at once: enough that a flood costs few system calls, few enough that
// the end's deadline is looked at often.
constexpr std::size_t kLinesPerSend = 64;

std::int64_t nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::string droppedNote(std::uint64_t count) {
    return std::to_string(count) + " debug-log lines were dropped: the system log did not keep up with them";
}

// The daemon's socket, as syslog(3) speaks to it. Never destroyed: a writer let go at exit may still be inside
// a send while the program's statics are destroyed.
struct SystemSocket {
    // The path has a lock of its own: naming another socket must not wait on a send the daemon does not take.
    std::mutex pathMutex;
    std::string path;
    bool pathSet = false;
    std::uint64_t pathGeneration = 0;

    std::mutex sendMutex;
    int fd = -1;
    bool stream = false;
    std::uint64_t fdGeneration = 0; // the path's generation the socket was opened for
    // The head of the lines sent in the second `headSecond`: made once a second, not once a line.
    std::time_t headSecond = -1;
    std::string head;
};

SystemSocket& systemSocket() {
    static SystemSocket* const s = new SystemSocket;
    return *s;
}

int openSocket(const std::string& path, bool& stream) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    // Daemons listen for datagrams; a few only on a stream.
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            stream = type == SOCK_STREAM;
            return fd;
        }
        const int error = errno;
        ::close(fd);
        if (error != EPROTOTYPE)
            return -1;
    }
    return -1;
}

// "<priority>Mmm dd hh:mm:ss name: ", what syslog(3) sends before a line; the month in English whatever the locale.
const std::string& syslogHead(SystemSocket& s) {
    const std::time_t now = std::time(nullptr);
    if (now == s.headSecond)
        return s.head;
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    char head[64];
    std::snprintf(head, sizeof(head), "<%d>%s %2d %02d:%02d:%02d ", LOG_USER | LOG_NOTICE,
                  kMonths[unsigned(local.tm_mon) % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    s.head = head;
    s.head += program_invocation_short_name;
    s.head += ": ";
    s.headSecond = now;
    return s.head;
}

bool sendWhole(int fd, const std::string& message) {
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// Lines a daemon on a stream takes, each ended by a NUL; answers how many went before a failure.
std::size_t sendOnStream(int fd, const std::string& head, const QByteArray* lines, std::size_t count) {
    std::string message;
    for (std::size_t i = 0; i < count; ++i) {
        message.assign(head);
        message.append(lines[i].constData(), std::size_t(lines[i].size()));
        message += '\0';
        if (!sendWhole(fd, message))
            return i;
    }
    return count;
}

// Lines to a daemon that reads datagrams, still one datagram a line, but handed to the kernel many to a system
// call; each datagram gathered from the head and its line, so no line is copied. Answers how many went before a
// failure.
std::size_t sendDatagrams(int fd, const std::string& head, const QByteArray* lines, std::size_t count) {
    constexpr std::size_t kPerCall = 64;
    std::array<std::array<iovec, 2>, kPerCall> parts{};
    std::array<mmsghdr, kPerCall> messages{};
    std::size_t sent = 0;
    while (sent < count) {
        const std::size_t n = std::min(kPerCall, count - sent);
        for (std::size_t i = 0; i < n; ++i) {
            const QByteArray& line = lines[sent + i];
            // sendmmsg only reads the parts: the casts drop a const the system call's structure cannot carry.
            parts[i][0] = {const_cast<char*>(head.data()), head.size()};
            parts[i][1] = {const_cast<char*>(line.constData()), std::size_t(line.size())};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = parts[i].data();
            messages[i].msg_hdr.msg_iovlen = parts[i].size();
        }
        const int taken = ::sendmmsg(fd, messages.data(), unsigned(n), MSG_NOSIGNAL);
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0)
            return sent;
        sent += std::size_t(taken);
    }
    return count;
}

// The program's sink for many lines at once, in order.
void sendToSystemSocket(const QByteArray* lines, std::size_t count) {
    SystemSocket& s = systemSocket();
    std::lock_guard lock(s.sendMutex);
    std::uint64_t generation = 0;
    {
        std::lock_guard pathLock(s.pathMutex);
        if (!s.pathSet) {
            // Before the program named its socket: the default or the environment's (the settings file is not
            // read here, on the writer's thread).
            s.path = Settings::load(QString()).systemLogSocket.toStdString();
            s.pathSet = true;
        }
        generation = s.pathGeneration;
        if (s.fd >= 0 && s.fdGeneration != generation) {
            ::close(s.fd);
            s.fd = -1;
        }
    }
    const std::string& head = syslogHead(s);
    std::size_t next = 0;
    int failures = 0; // of the line at next
    while (next < count) {
        if (s.fd < 0) {
            std::string path;
            {
                std::lock_guard pathLock(s.pathMutex);
                path = s.path;
            }
            s.fd = openSocket(path, s.stream);
            s.fdGeneration = generation;
        }
        if (s.fd < 0)
            return; // no daemon there: the lines are lost, as syslog(3) loses them
        const std::size_t sent = s.stream ? sendOnStream(s.fd, head, lines + next, count - next)
                                          : sendDatagrams(s.fd, head, lines + next, count - next);
        next += sent;
        if (next == count)
            return;
        // The daemon went away (restarted), or would not take this line: once more on a new connection, then the
        // line is given up and the next one tried.
        ::close(s.fd);
        s.fd = -1;
        failures = sent > 0 ? 1 : failures + 1;
        if (failures == 2) {
            ++next;
            failures = 0;
        }
    }
}

} // namespace

void toSystemSocket(const char* line) {
    const QByteArray one = QByteArray::fromRawData(line, qsizetype(std::strlen(line)));
    sendToSystemSocket(&one, 1);
}

void useSocket(const QString& path) {
    SystemSocket& s = systemSocket();
    std::lock_guard lock(s.pathMutex);
    s.path = path.toStdString();
    s.pathSet = true;
    ++s.pathGeneration;
}

struct Writer::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable flushed; // also when the thread ends
    Sink sink = toSystemSocket;
    std::size_t maxQueuedBytes = kMaxQueuedBytes;
    std::vector<QByteArray> queue;
    std::size_t queuedBytes = 0;
    std::uint64_t queuedCount = 0;
    std::uint64_t writtenCount = 0;
    std::uint64_t droppedNow = 0;
    std::uint64_t droppedTotal = 0;
    bool idle = false;
    bool writing = false;
    bool started = false;
    bool stopping = false;
    bool ended = false;     // the thread left its loop
    bool cutShort = false;  // it dropped lines at the deadline
    bool abandoned = false; // stop() let it go inside a write
    // Read by the thread between lines without the lock: a batch may hold the whole queue.
    std::atomic<std::int64_t> deadline{kNoDeadline};

    bool pastDeadline() const {
        const std::int64_t d = deadline.load(std::memory_order_relaxed);
        return d != kNoDeadline && nanos(Clock::now()) >= d;
    }
};

Writer::Writer(Sink sink, std::size_t maxQueuedBytes) : m_state(std::make_shared<State>()) {
    if (sink)
        m_state->sink = sink;
    if (maxQueuedBytes)
        m_state->maxQueuedBytes = maxQueuedBytes;
}

Writer::~Writer() {
    stop(kExitGrace);
}

void Writer::write(QByteArray line) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.stopping) {
        // A line written at the end (a static's destructor) is written at once once the queue reached the log;
        // when the log did not keep up it would only wait on it again.
        if (s.abandoned || s.cutShort) {
            ++s.droppedTotal;
            return;
        }
        if (s.ended) {
            s.sink(line.constData());
            return;
        }
        if (s.pastDeadline()) {
            ++s.droppedTotal;
            return;
        }
        // The thread still empties the queue: the line joins it.
    }
    if (!s.started) {
        s.started = true;
        m_thread = std::thread(&Writer::run, m_state);
    }
    if (s.queuedBytes + std::size_t(line.size()) > s.maxQueuedBytes) {
        ++s.droppedNow;
        ++s.droppedTotal;
        if (s.idle) {
            s.idle = false;
            lock.unlock();
            s.wake.notify_one();
        }
        return;
    }
    s.queuedBytes += std::size_t(line.size());
    s.queue.push_back(std::move(line));
    ++s.queuedCount;
    // The writer is woken only when it sleeps: during a burst it is busy and a wake per line would cost a
    // system call each.
    if (s.idle) {
        s.idle = false;
        lock.unlock();
        s.wake.notify_one();
    }
}

void Writer::flush() {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    const std::uint64_t target = s.queuedCount;
    // A count of dropped lines still to be told is part of what was written before the call.
    s.flushed.wait(lock, [&] { return (s.writtenCount >= target && !s.writing && s.droppedNow == 0) || s.stopping; });
}

std::uint64_t Writer::dropped() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->droppedTotal;
}

void Writer::replaceSink(Sink sink, std::size_t maxQueuedBytes) {
    flush();
    std::lock_guard lock(m_state->mutex);
    m_state->sink = sink ? sink : toSystemSocket;
    m_state->maxQueuedBytes = maxQueuedBytes ? maxQueuedBytes : kMaxQueuedBytes;
}

Writer::Stop Writer::stop(std::chrono::milliseconds grace) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.stopping)
        return s.abandoned ? Stop::LeftBlocked : Stop::Joined;
    s.stopping = true;
    if (!s.started) {
        s.ended = true;
        return Stop::Joined;
    }
    const Clock::time_point now = Clock::now();
    s.deadline.store(nanos(now + grace), std::memory_order_relaxed);
    s.wake.notify_one();
    if (s.flushed.wait_until(lock, now + grace + kNoteGrace, [&] { return s.ended; })) {
        lock.unlock();
        m_thread.join();
        return Stop::Joined;
    }
    // Inside a write that does not return (a daemon that takes nothing): joining could wait for ever. The thread
    // keeps the state alive and ends when the write returns, or with the process.
    s.abandoned = true;
    lock.unlock();
    m_thread.detach();
    return Stop::LeftBlocked;
}

void Writer::run(const std::shared_ptr<State>& state) {
    State& s = *state;
    std::vector<QByteArray> batch;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.idle = s.queue.empty();
        // Dropped lines are told even when no line follows them.
        s.wake.wait(lock, [&] { return !s.queue.empty() || s.droppedNow > 0 || s.stopping; });
        if (s.queue.empty() && s.droppedNow == 0)
            break; // stopping, everything written
        // The batch's bytes stay counted until written: the bound is on all text held, not only the queue's.
        batch.swap(s.queue);
        std::uint64_t dropped = s.droppedNow;
        s.droppedNow = 0;
        const Sink sink = s.sink;
        s.writing = true;
        lock.unlock();
        std::size_t written = 0;
        std::size_t writtenBytes = 0;
        // The program's sink takes many lines a call; the deadline is looked at between calls.
        const std::size_t perCall = sink == toSystemSocket ? kLinesPerSend : 1;
        while (written < batch.size() && !s.pastDeadline()) {
            const std::size_t n = std::min(perCall, batch.size() - written);
            if (perCall > 1)
                sendToSystemSocket(batch.data() + written, n);
            else
                sink(batch[written].constData());
            for (std::size_t i = written; i < written + n; ++i)
                writtenBytes += std::size_t(batch[i].size());
            written += n;
        }
        lock.lock();
        const bool late = written < batch.size();
        if (late) {
            // The program is ending and the log did not keep up: the rest is dropped and told as a flood is.
            const std::uint64_t left = batch.size() - written + s.queue.size();
            dropped += left + s.droppedNow;
            s.droppedTotal += left;
            s.droppedNow = 0;
            s.queue.clear();
            s.queuedBytes = 0;
            s.cutShort = true;
        } else {
            s.queuedBytes -= writtenBytes;
        }
        lock.unlock();
        batch.clear();
        if (dropped > 0)
            sink(droppedNote(dropped).c_str());
        lock.lock();
        s.writing = false;
        s.writtenCount += written;
        s.flushed.notify_all();
        if (late)
            break;
    }
    s.ended = true;
    s.flushed.notify_all();
}

namespace {

// Never destroyed: a thread's state must outlive every static that may still write a line.
Writer& programWriter() {
    static Writer* const w = [] {
        auto* const made = new Writer;
        std::atexit([] { programWriter().stop(kExitGrace); });
        return made;
    }();
    return *w;
}

} // namespace

void write(QByteArray line) {
    programWriter().write(std::move(line));
}

void flush() {
    programWriter().flush();
}

std::uint64_t dropped() {
    return programWriter().dropped();
}

void replaceSink(Sink sink, std::size_t maxQueuedBytes) {
    programWriter().replaceSink(sink, maxQueuedBytes);
}

} // namespace SystemLog
