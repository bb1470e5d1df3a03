#pragma once
// The preferences file: the application name followed by ".json", in the data folder.
namespace Module1 {

// Writes the preferences file from the current state; reports its own failures and raises nothing.
void UTL_WritePrefs();
// Reads the preferences file at the main window's start and sets the state it carries.
void UTL_ReadPrefs();

} // namespace Module1
