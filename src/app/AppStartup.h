#pragma once
// The application object's start-up and shut-down: the order in which the program starts and ends, and the
// menu commands it handles itself. This layer only starts and stops the program.
#include "data/App.h"

#include <exception>

namespace App {

// --- Start-up and shut-down ---
void _EarlyStartup();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
// Binds a handler to the menu item of that name; a later binding replaces an earlier one.
void _AddMenuHandler(const QString& itemName, bool (*handler)());
void Event_Open();
void HTTP_OS_Setup();
void Initialize();
void _LateStartup();
// Tells the user once when passwords in the settings file were not used because other users may read it: the
// file, the passwords' keys and the command that mends it. Otherwise the servers' refusal would be all they see.
void tellPasswordsNotUsed();
void Event_Close();
bool Event_UnhandledException(const std::exception& error);
// Runs one start-up or shut-down step; an exception leaving it is reported through Event_UnhandledException.
// False when one was caught.
bool RunReported(void (*step)());
// The whole start: early start-up, Open, the main window, then, for a start by the updater's install script
// ("--rore-fail" or "--rore-success" among the arguments), how the install ended. False when the program is to
// end at once.
bool Start(const QStringList& arguments = {});

// --- Menu handlers ---
bool _FileAbout_Action();
bool _SetupCutterMenu_Action();
bool _UpgradeMenu_Action();

} // namespace App
