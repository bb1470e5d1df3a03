#pragma once
// fontconfig reads its configuration and every font folder's cache the first time a face is asked for: about
// 7 ms on a desktop machine, all of it file reading and XML parsing that needs nothing from Qt. It is started on
// a thread of its own before the application object is made, so that it runs while Qt loads its platform plug-in
// (on another core than the main thread's, where the process has one).
// Once the application object exists, the same thread goes on with the rest of the faces' set-up (the program's
// own font files) while the program opens its database, and the first window or message box waits for it; then,
// if it is given more, with work no window waits for. Where the system has no fontconfig the first step does
// nothing.
#include <functional>

namespace EarlyFonts {

// First thing in main.
void start();
// Once the application object exists: `onThread` runs on the thread start() began, after fontconfig's load, and
// `afterwards` on the thread that calls finish(), after `onThread`. `beside` then runs on the thread start() began
// while the program goes on: finish() does not wait for it, so what it shares with the program must have a lock of
// its own (as Qt's font database has). Without a thread (start() was not called, or this was handed on before) all
// three run now, in that order.
void continueWith(std::function<void()> onThread, std::function<void()> afterwards,
                  std::function<void()> beside = nullptr);
// Before the first font is used: waits for what start() and continueWith() began, `beside` apart, then runs
// `afterwards` (at once when nothing was started). Further calls do nothing.
void finish();
// Before the application object goes: finish(), then waits for `beside` too.
void stop();

} // namespace EarlyFonts
