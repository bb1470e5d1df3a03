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
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// While the daemon has no room, the writer looks this often whether the end has come and whether the daemon made
// its socket anew at the path (a restart whose old socket is still open but no longer read).
constexpr std::chrono::milliseconds kWaitSlice{50};

// At the end a daemon that took nothing for this long is not waited for until the grace is over: it stopped
// reading, and the program's quit would only wait on it.
constexpr std::chrono::milliseconds kEndStall{250};

// The longest message sent on a stream, its head included. A daemon that reads a stream splits a longer message
// and reads what follows the split as a message of its own (syslog-ng does so past its 64 KiB), whose priority
// and name would then be text from outside.
constexpr std::size_t kMaxStreamMessage = std::size_t(64) << 10;

// A datagram socket that refuses even this much is not cut any further: the line is lost and counted.
constexpr std::size_t kMinCutMessage = 1024;

std::int64_t nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::string droppedNote(std::uint64_t count) {
    return std::to_string(count) + " debug-log lines were dropped: the system log did not keep up with them";
}

std::string lostNote(std::uint64_t count, const std::string& path) {
    const QByteArray where = escaped(QByteArray::fromStdString(path));
    return std::to_string(count) + " debug-log lines were lost: nothing took them at the system log's socket " +
           std::string(where.constData(), std::size_t(where.size()));
}

// The daemon's socket, as syslog(3) speaks to it. Never destroyed: a writer let go at exit may still be inside
// a send while the program's statics are destroyed.
struct SystemSocket {
    // The path has a lock of its own: naming another socket must not wait on a send.
    std::mutex pathMutex;
    std::string path;
    bool pathSet = false;
    std::uint64_t pathGeneration = 0;

    std::mutex sendMutex;
    int fd = -1; // non-blocking: the writer waits for room itself, so it can look at the end and the path meanwhile
    bool stream = false;
    std::uint64_t fdGeneration = 0; // the path's generation the socket was opened for
    std::string fdPath;
    // The socket file the connection was made to; another one at the path is a restarted daemon's.
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    bool fileKnown = false;
    std::size_t maxMessage = 0; // the longest message the connection takes, head included
    // Lines no daemon took since this count was last told, and where they were sent.
    std::uint64_t lost = 0;
    std::string lostPath;
    // The head of the lines sent in the second `headSecond`: made once a second, not once a line.
    std::time_t headSecond = -1;
    std::string head;
};

SystemSocket& systemSocket() {
    static SystemSocket* const s = new SystemSocket;
    return *s;
}

void closeSocket(SystemSocket& s) {
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.fileKnown = false;
}

// Whether the path still names the socket file the connection was made to. A path that names nothing (the daemon
// removed it and has not made it again) keeps the connection: while the old socket is read the lines still arrive.
bool stillTheSocketFile(const SystemSocket& s) {
    struct stat now {};
    if (!s.fileKnown || ::stat(s.fdPath.c_str(), &now) != 0)
        return true;
    return now.st_dev == s.fileDevice && now.st_ino == s.fileInode;
}

bool openSocket(SystemSocket& s, const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    // Daemons listen for datagrams; a few only on a stream.
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        // Non-blocking, a connect to a stream daemon whose backlog is full fails rather than waits.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            s.fd = fd;
            s.fdPath = path;
            s.stream = type == SOCK_STREAM;
            struct stat file {};
            s.fileKnown = ::stat(path.c_str(), &file) == 0;
            s.fileDevice = file.st_dev;
            s.fileInode = file.st_ino;
            int sendBuffer = 0;
            socklen_t size = sizeof(sendBuffer);
            // The kernel refuses a datagram longer than the send buffer less 32 bytes.
            const bool known = ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size) == 0 && sendBuffer > 64;
            s.maxMessage = s.stream ? kMaxStreamMessage
                                    : (known ? std::size_t(sendBuffer) - 32 : std::numeric_limits<std::size_t>::max());
            return true;
        }
        const int error = errno;
        ::close(fd);
        if (error != EPROTOTYPE)
            return false;
    }
    return false;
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
    const QByteArray name = escaped(QByteArray(program_invocation_short_name));
    s.head.append(name.constData(), std::size_t(name.size()));
    s.head += ": ";
    s.headSecond = now;
    return s.head;
}

// How many bytes of an escaped line stay when it may have at most `room`: never half an escape or half a UTF-8
// character, so the part kept reads as the line did.
std::size_t cutLength(const QByteArray& line, std::size_t room) {
    const auto* const text = reinterpret_cast<const unsigned char*>(line.constData());
    const std::size_t size = std::size_t(line.size());
    std::size_t kept = 0;
    while (kept < size) {
        const unsigned char c = text[kept];
        std::size_t piece = 1;
        if (c == '\\')
            piece = kept + 1 < size && text[kept + 1] == 'x' ? 4 : 2;
        else if (c >= 0xf0)
            piece = 4;
        else if (c >= 0xe0)
            piece = 3;
        else if (c >= 0xc0)
            piece = 2;
        piece = std::min(piece, size - kept);
        if (kept + piece > room)
            break;
        kept += piece;
    }
    return kept;
}

std::string cutMark(std::size_t lineBytes) {
    return " [cut: the line had " + std::to_string(lineBytes) + " bytes, more than the system log takes at once]";
}

// One line as a message: the head, the line (or the part of it that fits) and, for a cut line, the mark.
struct Message {
    std::size_t lineBytes = 0; // of the line that is sent
    std::string mark;          // empty when the line is whole

    // An empty answer when not even a mark fits.
    bool fit(const std::string& head, const QByteArray& line, std::size_t maxMessage) {
        lineBytes = std::size_t(line.size());
        mark.clear();
        if (head.size() + lineBytes <= maxMessage)
            return true;
        mark = cutMark(lineBytes);
        if (head.size() + mark.size() >= maxMessage)
            return false;
        lineBytes = cutLength(line, maxMessage - head.size() - mark.size());
        return true;
    }
};

enum class Stopped {
    Done,    // every line was sent
    Full,    // the daemon has no room now
    TooLong, // the next line does not fit a message even when cut
    Broken,  // the connection failed (the daemon went away); errno says why
};

struct Progress {
    std::size_t sent = 0;
    Stopped why = Stopped::Done;
};

// Datagrams, one a line but many to a system call, each gathered from the head, the line and a cut's mark, so
// no line is copied.
Progress sendDatagrams(SystemSocket& s, const std::string& head, const QByteArray* lines, std::size_t count) {
    constexpr std::size_t kPerCall = 64;
    std::array<std::array<iovec, 3>, kPerCall> parts{};
    std::array<mmsghdr, kPerCall> messages{};
    std::array<Message, kPerCall> fitted{};
    Progress p;
    while (p.sent < count) {
        const std::size_t n = std::min(kPerCall, count - p.sent);
        std::size_t ready = 0;
        for (; ready < n; ++ready) {
            const QByteArray& line = lines[p.sent + ready];
            Message& m = fitted[ready];
            if (!m.fit(head, line, s.maxMessage))
                break;
            // sendmmsg only reads the parts: the casts drop a const the system call's structure cannot carry.
            parts[ready][0] = {const_cast<char*>(head.data()), head.size()};
            parts[ready][1] = {const_cast<char*>(line.constData()), m.lineBytes};
            parts[ready][2] = {m.mark.data(), m.mark.size()};
            messages[ready] = {};
            messages[ready].msg_hdr.msg_iov = parts[ready].data();
            messages[ready].msg_hdr.msg_iovlen = m.mark.empty() ? 2 : 3;
        }
        if (ready == 0) {
            p.why = Stopped::TooLong;
            return p;
        }
        const int taken = ::sendmmsg(s.fd, messages.data(), unsigned(ready), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (taken > 0) {
            p.sent += std::size_t(taken);
            continue;
        }
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            p.why = Stopped::Full;
            return p;
        }
        if (taken < 0 && errno == EMSGSIZE) {
            // Refused for its size though within the send buffer: half as much, down to a floor.
            const std::size_t refused = head.size() + fitted[0].lineBytes + fitted[0].mark.size();
            s.maxMessage = refused / 2;
            if (s.maxMessage < kMinCutMessage) {
                s.maxMessage = kMinCutMessage;
                p.why = Stopped::TooLong;
                return p;
            }
            continue;
        }
        p.why = Stopped::Broken;
        return p;
    }
    return p;
}

// Lines a daemon on a stream takes, each ended by a NUL. `partial` is how much of the first line's message went
// before its stream had no room; it says how much of the line at which this stops went.
Progress sendOnStream(SystemSocket& s, const std::string& head, const QByteArray* lines, std::size_t count,
                      std::size_t& partial) {
    Progress p;
    std::string message;
    Message m;
    for (; p.sent < count; ++p.sent) {
        const QByteArray& line = lines[p.sent];
        if (!m.fit(head, line, s.maxMessage - 1)) { // the NUL that ends it is within the limit too
            p.why = Stopped::TooLong;
            return p;
        }
        message.assign(head);
        message.append(line.constData(), m.lineBytes);
        message += m.mark;
        message += '\0';
        while (partial < message.size()) {
            const ssize_t n =
                ::send(s.fd, message.data() + partial, message.size() - partial, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                partial += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            p.why = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Stopped::Full : Stopped::Broken;
            return p;
        }
        partial = 0;
    }
    return p;
}

// Waits until the socket may have room, for at most a slice: the caller then looks at the path and the end
// again.
void waitForRoom(int fd, Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd room{fd, POLLOUT, 0};
    const int ms = int(std::clamp(left, std::chrono::milliseconds(1), kWaitSlice).count());
    ::poll(&room, 1, ms);
}

// How a call may wait for a daemon that has no room.
struct Patience {
    // Null: no waiting at all (after the end). Otherwise the end's deadline, kNoDeadline until the end comes.
    const std::atomic<std::int64_t>* deadline = nullptr;
};

struct Handed {
    std::size_t done = 0;   // lines sent or lost; fewer than asked only when the end came while the daemon had
                            // no room
    std::uint64_t lost = 0; // of those, the lines no daemon took
};

// The program's sink for many lines at once, in order. Lines it cannot hand to a daemon (none at the path, a
// daemon that went away, no room without patience) are lost, counted and told when a line gets in again.
Handed sendToSystemSocket(const QByteArray* lines, std::size_t count, Patience patience) {
    SystemSocket& s = systemSocket();
    std::unique_lock lock(s.sendMutex, std::defer_lock);
    if (patience.deadline) {
        lock.lock();
    } else if (!lock.try_lock()) {
        // Another writer's thread is inside a send: without patience its turn is not waited for either.
        return Handed{count, count};
    }
    std::uint64_t generation = 0;
    std::string path;
    {
        std::lock_guard pathLock(s.pathMutex);
        if (!s.pathSet) {
            // Before the program named its socket: the default or the environment's (the settings file is not
            // read here, on the writer's thread).
            s.path = Settings::load(QString()).systemLogSocket.toStdString();
            s.pathSet = true;
        }
        generation = s.pathGeneration;
        path = s.path;
    }
    if (s.fd >= 0 && (s.fdGeneration != generation || !stillTheSocketFile(s)))
        closeSocket(s);
    const std::string& head = syslogHead(s);
    Handed h;
    std::size_t partial = 0; // of the line at h.done, on a stream
    int failures = 0;        // of the line at h.done, each on a connection of its own
    bool noteTried = false;
    Clock::time_point progressAt = Clock::now();
    const auto loseLines = [&](std::size_t n) {
        h.done += n;
        h.lost += n;
        s.lost += n;
        s.lostPath = path;
    };
    // A stream that took part of a message is closed before the message is given up: the rest would otherwise
    // join the next message.
    const auto dropPartial = [&] {
        if (partial == 0)
            return;
        closeSocket(s);
        partial = 0;
        loseLines(1);
    };
    while (h.done < count) {
        if (s.fd < 0) {
            if (!openSocket(s, path)) {
                loseLines(count - h.done); // no daemon there: tried once a call, so a flood costs few attempts
                break;
            }
            s.fdGeneration = generation;
        }
        if (s.lost > 0 && !noteTried) {
            // What was lost is told before the next line, once a call.
            noteTried = true;
            const std::uint64_t told = s.lost;
            const QByteArray note = QByteArray::fromStdString(lostNote(told, s.lostPath));
            std::size_t notePartial = 0;
            const Progress p =
                s.stream ? sendOnStream(s, head, &note, 1, notePartial) : sendDatagrams(s, head, &note, 1);
            if (p.sent == 1)
                s.lost -= told;
            else if (notePartial > 0)
                closeSocket(s);
            if (s.fd < 0)
                continue;
        }
        const Progress p = s.stream ? sendOnStream(s, head, lines + h.done, count - h.done, partial)
                                    : sendDatagrams(s, head, lines + h.done, count - h.done);
        if (p.sent > 0) {
            h.done += p.sent;
            progressAt = Clock::now();
            failures = 0;
        }
        if (p.why == Stopped::Done)
            break;
        if (p.why == Stopped::TooLong) {
            loseLines(1);
            continue;
        }
        if (p.why == Stopped::Broken) {
            // The daemon went away (restarted) or would not take this line: once more on a new connection, then
            // the line is given up and the next one tried.
            closeSocket(s);
            partial = 0;
            if (++failures == 2) {
                failures = 0;
                loseLines(1);
            }
            continue;
        }
        // No room. After the end nothing is waited for; before it the daemon is waited for as long as it takes,
        // looking meanwhile whether the end came and whether the daemon made its socket anew.
        if (!patience.deadline) {
            dropPartial();
            loseLines(count - h.done);
            break;
        }
        const std::int64_t deadline = patience.deadline->load(std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (deadline != kNoDeadline && (nanos(now) >= deadline || now - progressAt >= kEndStall)) {
            dropPartial();
            break; // the end: what is left is the writer's to drop and count
        }
        Clock::time_point until = now + kWaitSlice;
        if (deadline != kNoDeadline)
            until = std::min(until, Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::nanoseconds(deadline))));
        waitForRoom(s.fd, until);
        if (!stillTheSocketFile(s)) {
            // A restarted daemon's socket: the line goes there whole.
            closeSocket(s);
            partial = 0;
        }
    }
    return h;
}

} // namespace

QByteArray escaped(QByteArray line) {
    const auto special = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || u == '\\';
    };
    const char* const begin = line.constData();
    const char* const end = begin + line.size();
    const char* first = std::find_if(begin, end, special);
    if (first == end)
        return line;
    static const char kHex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(line.size() + 16);
    out.append(begin, first - begin);
    for (const char* p = first; p < end; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        if (u == '\\') {
            out.append("\\\\", 2);
        } else if (special(*p)) {
            const char escape[4] = {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
            out.append(escape, 4);
        } else {
            out.append(*p);
        }
    }
    return out;
}

void toSystemSocket(const char* line) {
    const QByteArray one = escaped(QByteArray::fromRawData(line, qsizetype(std::strlen(line))));
    sendToSystemSocket(&one, 1, Patience{});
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
            // On the caller's thread: the program's sink takes the line only when the daemon has room at once.
            line = escaped(std::move(line));
            if (s.sink == toSystemSocket)
                s.droppedTotal += sendToSystemSocket(&line, 1, Patience{}).lost;
            else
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
        std::uint64_t lost = 0;
        // The program's sink takes many lines a call and waits for the daemon itself, looking at the end's
        // deadline meanwhile; another sink is handed a line at a time, the deadline looked at between lines.
        const bool program = sink == toSystemSocket;
        const std::size_t perCall = program ? kLinesPerSend : 1;
        while (written < batch.size() && !s.pastDeadline()) {
            const std::size_t n = std::min(perCall, batch.size() - written);
            std::size_t bytes = 0;
            for (std::size_t i = written; i < written + n; ++i) {
                bytes += std::size_t(batch[i].size());
                batch[i] = escaped(std::move(batch[i]));
            }
            std::size_t done = n;
            if (program) {
                const Handed h = sendToSystemSocket(batch.data() + written, n, Patience{&s.deadline});
                done = h.done;
                lost += h.lost;
            } else {
                sink(batch[written].constData());
            }
            written += done;
            if (done < n)
                break; // the end came while the daemon took nothing
            writtenBytes += bytes;
        }
        lock.lock();
        s.droppedTotal += lost;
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
        if (dropped > 0) {
            // A note the daemon does not take is counted by the socket, and told with its lost lines.
            const QByteArray note = QByteArray::fromStdString(droppedNote(dropped));
            if (!program)
                sink(note.constData());
            else if (late) // the daemon took nothing for a while: the note only if it has room at once
                sendToSystemSocket(&note, 1, Patience{});
            else
                sendToSystemSocket(&note, 1, Patience{&s.deadline});
        }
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
