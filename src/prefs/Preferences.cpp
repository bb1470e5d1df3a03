#include "prefs/Preferences.h"

// The file's format and its keys come with the preferences module; until then nothing is read or written, so
// an existing file is left exactly as it is.
namespace Module1 {

void UTL_WritePrefs() {}

void UTL_ReadPrefs() {}

} // namespace Module1
