#pragma once
// The system log (syslog, which the journal hears) written on a thread of its own. A line costs its caller a copy
// into a queue, not a round trip to the log daemon: a sort that logs every comparison of a large list (140,000
// lines for 10,000 rows) would otherwise wait on the daemon for about a second.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace SystemLog {

// Text waiting for the daemon is bounded; a line beyond this is dropped and counted, and the count is written
// once the queue has room again (the journal drops a flood the same way).
inline constexpr std::size_t kMaxQueuedBytes = std::size_t(32) << 20;

// Queues one line (UTF-8, without its newline) for the system log. Safe from any thread.
void write(QByteArray line);
// Returns once every line queued before the call has been handed to the system log.
void flush();
// Lines dropped since the program started because the queue was full.
std::uint64_t dropped();

// Where the writer hands each line: syslog for the program. Tests put their own sink and a smaller bound in its
// place (flushing first); nullptr and 0 restore the program's.
using Sink = void (*)(const char* line);
void replaceSink(Sink sink, std::size_t maxQueuedBytes);

} // namespace SystemLog
