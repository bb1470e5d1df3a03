#pragma once
// Messages of the cutter model table's database users, as the program has always shown them.
#include <QString>

namespace CutterUtilities::Messages {
inline const QString NoConnection = QStringLiteral("Databae Error:  Could not connect to Database");
inline const QString DbError = QStringLiteral("Databae Error: ");
} // namespace CutterUtilities::Messages
