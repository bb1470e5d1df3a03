#pragma once
// Waiting on the event loop for what matters instead of for a while.
#include <functional>

class QObject;

namespace EventLoop {

// Delivers what is ready now: posted events and deferred deletions (a window deleted as it closes).
void settle();

// For a check that something did not happen: once the event that would have set it off has come (the late reply
// sent, the request abandoned, the script ended), runs the event loop a short moment, so that what that event
// would have started on other threads or with short timers has arrived.
void quiet();

// From another thread (a route handler of the stand-in server, whose client waits in the main thread's event
// loop): runs work on the main thread, within the lifetime of context, and returns once it has run, and what it
// posted has been delivered too. False when it did not run within thirty seconds (the test then fails on what it
// checks, instead of hanging).
bool onMainThread(QObject* context, std::function<void()> work);

} // namespace EventLoop
