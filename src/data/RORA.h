#pragma once
// Where the program keeps its own files: the data folder, a child of the user's application-data folder
// ($XDG_DATA_HOME, else ~/.local/share) named by the application identifier.
#include <QString>

namespace RORA {

// The data folder's path, whether or not it exists; empty when there is none (no application-data folder, or
// an identifier that is not a plain folder name). Never creates anything.
QString AppSupport();
// The application identifier (the setting that stands in for the bundle identifier), kept after the first
// non-empty answer.
QString BundleIdentifier();
// The data folder for an application-data root and an identifier: empty when either is unusable; a symbolic
// link of that name is followed.
QString DataFolderPath(const QString& appDataRoot, const QString& identifier);

} // namespace RORA
