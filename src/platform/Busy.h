#pragma once
// The program's one busy state. A handler that waits in a nested event loop (a send, a synchronous request, a
// modal question or window, a context menu, a drag) marks the wait with a Busy::Wait for as long as the loop
// runs. Such a loop still delivers timers and window-system close requests; the kit's timers and windows check
// this state and put their work off until the program is idle again, so no handler starts inside another
// handler's wait and no window is closed (or deleted on close) under a handler that is still running.
//
//   void WindowMain::PushButtonCut_Action(PushButton&) {
//       QPointer<WindowMain> self(this);
//       const QString status = CutterUtilities::Send_onthread(CutterUtilities::pltData); // waits
//       if (!self)
//           return; // after any wait, make sure the window is still there before touching it
//       ...
//   }
//
// Only the main thread's waits count; a Wait made on another thread changes nothing.
#include <QString>
#include <functional>

class QObject;

namespace Busy {

class Wait {
public:
    // `modal` is the window whose own modal loop this wait is: that window may still close, and its own timers
    // still fire, while it runs.
    explicit Wait(const QObject* modal = nullptr);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

private:
    bool counted_ = false;
};

// True while a wait runs.
bool active();
// True when work of `object` (a timer's, a window's close) must wait: a wait runs and the innermost one is not
// the modal loop of a window that object lies in.
bool holds(const QObject* object);
// Runs work once the program is idle: at once when no wait runs, otherwise from the event loop after the
// outermost wait has ended, in the order it was asked for. Work already pending under the same context and key
// is not queued again; work whose context has been destroyed is dropped (no context: the application). An
// exception leaving it is reported.
void whenIdle(QObject* context, const QString& key, std::function<void()> work);
// Drops work pending under that context and key.
void cancel(const QObject* context, const QString& key);
// Number of works waiting for the program to be idle.
int pending();

} // namespace Busy
