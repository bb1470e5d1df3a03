// The application object's data folder, file names and local database: creation, connection, check, rebuild.
#include "data/App.h"
#include "data/RORA.h"
#include "data/DbMessages.h"

#include "platform/Text.h"
#include "platform/Ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace App {

// --- Names and data folder ---

QString AppNameFromExecutableName(const QString& exeName) {
    QString name = Text::replaceAllCI(exeName, QStringLiteral(".exe"), QString());
    name = Text::replaceAllCI(name, QStringLiteral(".debug"), QString());
    return Text::replaceAllCI(name, QStringLiteral("Debug"), QString());
}

QString DatabaseFileName(const QString& appName) {
    return appName + QStringLiteral("db.sqlite");
}

QString ExecutableFile() {
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString ThisAppName() {
    return AppNameFromExecutableName(QFileInfo(ExecutableFile()).fileName());
}

QString Appname() {
    return ThisAppName();
}

QString dn() {
    return DatabaseFileName(Appname());
}

QString AppDataFolderCheck() {
    QString folder = RORA::AppSupport(); // not const, so returning it moves it
    if (folder.isEmpty())
        throw NilObjectException(QStringLiteral("There is no application-data folder."));
    if (QFileInfo(folder).isDir())
        return folder;
    if (!QDir().mkpath(folder))
        throw IOException(QStringLiteral("The data folder could not be created: ") + folder);
    return folder;
}

// --- Local database ---

namespace {

QString databaseFile(const QString& folder) {
    return QDir(folder).filePath(dn());
}

void removeFileIfPresent(const QString& path) {
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

// Compares the schema version stored in the file with this build's and rebuilds the file when they differ.
// A missing table raises DatabaseException to the caller; no row or a null value counts as no version.
void versionTest() {
    std::optional<double> stored;
    {
        RowSet rs = db->SelectSQL(QStringLiteral("Select dbVersion from GLOBAL"));
        if (!rs.AfterLastRow()) {
            const QVariant v = rs.ColumnAt(0);
            if (!v.isNull())
                stored = v.toDouble();
        }
    }
    if (stored && *stored != dbVersion)
        dbUpdate();
}

} // namespace

const QStringList& SchemaStatements() {
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE GLOBAL (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,dbVersion REAL);"),
        QStringLiteral("CREATE TABLE Import (f1 TEXT,f2 TEXT,f3 TEXT,f4 TEXT,f5 TEXT,f6 TEXT,f7 TEXT,f8 TEXT,f9 TEXT,"
                       "f10 TEXT,f11 TEXT,f12 TEXT,f13 TEXT,f14 TEXT,f15 TEXT,f16 TEXT,f17 TEXT,f18 TEXT,f19 TEXT,"
                       "f20 TEXT,f21 TEXT,f22 TEXT,f23 TEXT,f24 TEXT,f25 TEXT,f26 TEXT,f27 TEXT,f28 TEXT,f29 TEXT,"
                       "f30 TEXT,f31 TEXT,f32 TEXT,f33 TEXT,f34 TEXT,f35 TEXT,f36 TEXT,f37 TEXT,f38 TEXT,f39 TEXT,"
                       "f40 TEXT);"),
        QStringLiteral("CREATE TABLE Calibration (Width TEXT, Length TEXT, CodeBuffer TEXT);"),
        QStringLiteral("CREATE TABLE Vehicle (ModelID TEXT,Model TEXT,Type TEXT,Make TEXT,Year_Start TEXT,Year_Stop "
                       "TEXT);"),
        QStringLiteral("CREATE TABLE Cutter (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,Mfg TEXT,Model "
                       "TEXT,Header TEXT,Filter TEXT,Footer TEXT,PostFeed TEXT);"),
        QStringLiteral("CREATE TABLE Scale (Path NOT NULL PRIMARY KEY,X TEXT,Y TEXT);"),
    };
    return statements;
}

bool dbconnect() {
    const QString folder = RORA::AppSupport();
    if (folder.isEmpty())
        return false;
    db = SQLiteDatabase::create(databaseFile(folder));
    if (db->Connect())
        return true;
    Ui::MsgBox(db->ErrorMessage());
    return false;
}

bool dbCreateTables() {
    return dbCreateTables(SchemaStatements());
}

bool dbCreateTables(const QStringList& statements) {
    const QString file = databaseFile(AppDataFolderCheck());
    for (const QString& statement : statements) {
        if (!db || !(db->IsConnected() || db->Connect())) {
            if (db)
                db->Close();
            removeFileIfPresent(file);
            Ui::MsgBox(QStringLiteral("Error: Database ") + dn() +
                       QStringLiteral(" is not connected and could not be created."));
            return false;
        }
        try {
            db->ExecuteSQL(statement);
        } catch (const DatabaseException& e) {
            Ui::MsgBox(QStringLiteral("Error: ") + e.message());
            db->Close();
            removeFileIfPresent(file);
            return false;
        }
    }
    // Each statement stands on its own (no transaction): a missing version row leaves a usable file that the
    // start-up check treats as current.
    try {
        db->ExecuteSQL(QStringLiteral("INSERT INTO GLOBAL (dbVersion) VALUES (?)"), {dbVersion});
    } catch (const DatabaseException& e) {
        Ui::MsgBox(QStringLiteral("DB Error: ") + e.message());
    }
    return true;
}

bool dbCheck() {
    const QString file = databaseFile(AppDataFolderCheck());
    if (QFileInfo::exists(file))
        return true;
    db = SQLiteDatabase::create(file);
    if (!db->CreateDatabase()) {
        Ui::MsgBox(QStringLiteral("Error: ") + db->ErrorMessage() + QStringLiteral(". ") +
                   QFileInfo(ExecutableFile()).fileName() + QStringLiteral(" will QUIT."));
        Quit();
        // Nothing can be built on a file that could not be created; going on would only add a second error.
        removeFileIfPresent(file);
        return false;
    }
    if (dbCreateTables())
        return true;
    Quit();
    return false;
}

bool dbUpdate() {
    const QString file = databaseFile(AppDataFolderCheck());
    if (!QFileInfo::exists(file))
        return false;
    if (db)
        db->Close();
    removeFileIfPresent(file);
    dbCheck();
    return false;
}

bool dbVerify() {
    if (!dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return false;
    }
    try {
        versionTest();
        // Only the first row counts: the table holds tens of thousands, read at every start.
        RowSet rs = db->SelectSQL(QStringLiteral("Select ModelID from Vehicle"), {}, 1);
        return !rs.AfterLastRow() && !rs.ColumnAt(0).isNull();
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
        return false;
    }
}

void dbLoadSettings() {
    if (!dbconnect()) {
        Ui::MsgBox(DbMessages::NoConnection);
        return;
    }
    try {
        versionTest();
    } catch (const DatabaseException& e) {
        Ui::MsgBox(DbMessages::Error + e.message());
    }
}

} // namespace App
