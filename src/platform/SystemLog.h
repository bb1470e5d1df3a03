#pragma once
// The system log (syslog, which the journal hears) written on a thread of its own. A line costs its caller a copy
// into a queue, not a round trip to the log daemon: a sort that logs every comparison of a large list (140,000
// lines for 10,000 rows) would otherwise wait on the daemon for about a second.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace SystemLog {

// Text waiting for the daemon is bounded; a line beyond this is dropped and counted, and the count is written
// once the queue has room again (the journal drops a flood the same way).
inline constexpr std::size_t kMaxQueuedBytes = std::size_t(32) << 20;

// How long the program's end waits for the queue to reach the log. A full queue takes a daemon that needs a
// millisecond a line minutes to take; what is left at the end is dropped and counted as a flood is.
inline constexpr std::chrono::milliseconds kExitGrace{1000};

// Where the writer hands each line.
using Sink = void (*)(const char* line);

// The program's sink: a syslog message to the socket `useSocket` names (the "systemLogSocket" setting), a datagram
// or, for a daemon that listens on a stream, a message ended by a NUL. A writer's thread waits for a daemon that
// has no room (until the end); anywhere else, and after the end, it never waits. A line that finds no daemon there,
// or no room when it may not wait, is lost and counted, and the count is told once a line gets in again. A line
// longer than the socket takes in one message is cut to fit and ends with a mark saying so.
void toSystemSocket(const char* line);
// The socket the program's lines go to from now on. A daemon that makes its socket again at the same path (a
// restart) is followed there.
void useSocket(const QString& path);

// The line as the log gets it: each control character (C0 and DEL) written as \xHH (two lower-case hex digits)
// and a backslash as \\, so one line is one message whatever text from outside it holds (a NUL or a newline
// would end the message on a stream, and what follows would be read as a message of its own, with a priority and
// a name of the sender's choosing). Other bytes, UTF-8 text among them, are kept; the form is reversible.
QByteArray escaped(QByteArray line);

// A bounded queue of lines and the thread that empties it into a sink. The program has one, behind the free
// functions below; tests make their own.
class Writer {
public:
    // nullptr and 0 stand for the program's sink and bound.
    explicit Writer(Sink sink = nullptr, std::size_t maxQueuedBytes = 0);
    // Stops within kExitGrace, as stop() does.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Queues one line (UTF-8, without its newline; the sink gets it escaped()). Safe from any thread. After stop()
    // a line is written at once when the writer ended with its queue written, and dropped and counted otherwise;
    // the program's sink then takes it only when the socket has room at once, so the caller never waits.
    void write(QByteArray line);
    // Returns once every line queued before the call has been handed to the sink (or the writer was stopped).
    void flush();
    // Lines dropped since the writer started: those of a flood, those left at stop(), and those the program's sink
    // could not hand to a daemon (none at the socket, or no room after the end).
    std::uint64_t dropped() const;
    // Flushes, then puts a sink and bound in place.
    void replaceSink(Sink sink, std::size_t maxQueuedBytes);

    enum class Stop {
        Joined,      // the thread ended and was joined
        LeftBlocked, // the thread is inside a write that did not return; it was let go and ends on its own
    };
    // Ends the writer within about `grace`: lines still queued are written until then, the rest are dropped and
    // counted, and the count is written as a flood's is. The program's sink gives up sooner on a daemon that took
    // nothing for a quarter of a second (it stopped reading); another sink that does not return is not waited for.
    // Later calls answer as the first did.
    Stop stop(std::chrono::milliseconds grace);

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    // Shared with the thread, which may outlive the writer when it was left blocked.
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The program's writer, stopped within kExitGrace when the program exits.
// Queues one line for the system log. Safe from any thread.
void write(QByteArray line);
// Returns once every line queued before the call has been handed to the system log.
void flush();
// Lines dropped since the program started because the queue was full or the program was ending.
std::uint64_t dropped();

// Tests put their own sink and a smaller bound in the program writer's place (flushing first); nullptr and 0
// restore the program's.
void replaceSink(Sink sink, std::size_t maxQueuedBytes);

} // namespace SystemLog
