#pragma once
// fontconfig reads its configuration and every font folder's cache the first time a face is asked for: about
// 7 ms on a desktop machine, all of it file reading and XML parsing that needs nothing from Qt. It is started on
// a thread of its own before the application object is made, so that it runs while Qt loads its platform plug-in,
// and the first face is asked for once it has finished. Where the system has no fontconfig this does nothing.
namespace EarlyFonts {

// First thing in main.
void start();
// Before the first font is used; waits for what start began (at once when nothing was started).
void finish();

} // namespace EarlyFonts
