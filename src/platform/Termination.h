#pragma once
// A termination asked for from outside (Ctrl-C, SIGTERM). The signal handler only notes it here; the event loop
// quits the program once it runs again. Long work that holds the loop up meanwhile (a list import) asks between
// its batches and stops, undoing what it began, so the program still ends promptly.
namespace Termination {

// Safe in a signal handler.
void request() noexcept;
bool requested() noexcept;

} // namespace Termination
