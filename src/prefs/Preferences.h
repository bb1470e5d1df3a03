#pragma once
// The preferences file: one compact JSON object in the data folder, named App::Appname() + ".json", carrying
// the current cutter, the Simple/Advanced mode, the licence-agreement state, the refresh dates, the allowed
// update stage and the stored scales from one run to the next. Every value is a string, except "Scaling"
// (an object). A file of the older name, App::Appname() + ".plist", in the same format, is read in preference
// while it exists and removed by the first write that succeeds.
#include "platform/SafeFile.h"

#include <QString>
#include <functional>

namespace Module1 {

// Writes the whole file anew from the current state (bringing Module1::setting in line with
// Module1::Advanced and reloading Module1::ScaledPaths from table Scale on the way). The file is replaced
// in one step: the new text goes to a temporary file beside it, which is flushed to disk and renamed over
// the old one, so a failed or interrupted write leaves the previous file as it was. A failure is shown to
// the user ("Error writing prefences to file:  " and the reason); nothing is raised.
void UTL_WritePrefs();

// Reads the file once, when the main window opens, and sets the state it carries. Never raises: an
// unreadable file is reported and read as empty; a damaged file gives what is sound of it (members
// complete before the damage); a member of the wrong type counts as missing and the others still apply.
void UTL_ReadPrefs();

} // namespace Module1

namespace Preferences {

// Whether UTL_ReadPrefs has run this run; the write at quit is skipped until it has, so a run that ended
// before the main window opened cannot replace the user's file with empty settings.
bool wereRead();

// The main window's mode switch (WindowMain::ShowAdvancedSimple) comes through its host (data/WindowMainHost.h); a
// test's observer of the file's writes through the seams (SeamSet::prefsWriteObserver).

// A larger file is not a preferences file of ours: it is not read.
inline constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

} // namespace Preferences
