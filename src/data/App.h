#pragma once
// The application object's data: its properties, version data, data folder and file names, and the local
// database. There is one application object for the whole run, so it is a namespace of functions and properties;
// its start-up and shut-down are in app/AppStartup.h, its update check in updater/AppUpdate.h.
//
// Local database, for every user:
//     if (!App::dbconnect()) { Ui::MsgBox("Databae Error:  Could not connect to Database"); return; }
//     try {
//         RowSet rs = App::db->SelectSQL("SELECT Model FROM Vehicle WHERE Make = ?", {make});
//         for (; !rs.AfterLastRow(); rs.MoveToNextRow()) ... rs.ColumnText("Model") ...
//         App::db->ExecuteSQL("INSERT OR REPLACE INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {path, x, y});
//     } catch (const DatabaseException& e) { Ui::MsgBox("Databae Error: " + e.message()); }
// dbconnect opens a fresh connection each call and never creates the file. Values always go in as bound
// parameters. App::db is per thread: QtSql connections work only on the thread that opened them.
#include "data/SQLiteDatabase.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

namespace Rore {
class UpdateChecker;
class UpdateInitiater;
} // namespace Rore

namespace App {

// --- Properties ---
inline QString Astage; // lowest release stage the updater may offer, as text ("3" when unset)
inline thread_local std::shared_ptr<SQLiteDatabase> db;        // connection opened by the last dbconnect
inline constexpr double dbVersion = 0.008;                     // schema version of this build
inline QString mPrefFolder;                                    // the data folder, set at start (empty until then)
inline std::shared_ptr<Rore::UpdateInitiater> UpdateInitiater; // pending update installation
inline bool upgMenu = false; // an update check was started from the menu and has not found "no update" yet
// Set once a quit has been requested (a quit asked for before the event loop runs is carried out when it does).
inline bool quitRequested = false;

// --- Version data ---
// Written by the build into one source of its own, so a build of another version recompiles that file alone.
extern const int MajorVersion;
extern const int MinorVersion;
extern const int BugVersion;
inline constexpr int NonReleaseVersion = 0;
inline constexpr int StageCode = 3; // 0 development, 1 alpha, 2 beta, 3 final
QString Version();                  // short version text, e.g. "5.0.0"
extern const qint64 BuildInstant;   // when this build was made: seconds since 1970 UTC, written by the build
QDateTime BuildDateTime();          // BuildInstant in local time
QString ExecutableFile();           // path of the running executable

// --- Names and data folder ---
QString ThisAppName();                                     // executable's name without build-kind marks
QString Appname();                                         // = ThisAppName()
QString dn();                                              // database file name: Appname() + "db.sqlite"
QString AppNameFromExecutableName(const QString& exeName); // removes ".exe", ".debug", "Debug" (any case)
QString DatabaseFileName(const QString& appName);          // appName + "db.sqlite"
// The data folder, created when missing. Raises NilObjectException when there is no data folder.
QString AppDataFolderCheck();

// --- Local database ---
// The six CREATE statements, in creation order (GLOBAL, Import, Calibration, Vehicle, Cutter, Scale).
const QStringList& SchemaStatements();
bool dbconnect();
bool dbCreateTables();
bool dbCreateTables(const QStringList& statements); // the same with other statements (tests of failures)
bool dbCheck();
bool dbVerify();
bool dbUpdate();
void dbLoadSettings();

// Requests the program to quit.
void Quit();

// System.DebugLog, unchanged.
void Log(const QString& message);

} // namespace App
