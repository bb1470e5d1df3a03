#pragma once
// The database users' messages, as the program has always shown them (spelling included), in one place.
#include <QString>

namespace DbMessages {
// After a failed App::dbconnect (which has shown the database's own message first).
inline const QString NoConnection = QStringLiteral("Databae Error:  Could not connect to Database");
inline const QString NoConnectionToSaveScaling =
    QStringLiteral("Databae Error:  Could not connect to Database to save scaling");
// Before the database's message of a failed statement.
inline const QString Error = QStringLiteral("Databae Error: ");
// A popup builder given no result set.
inline const QString NoResult = QStringLiteral("RS Connection Error: not opening");
} // namespace DbMessages
