/*
 * Runs the application's SQLite storage against real files in a temporary data folder, from
 * working out the folder's path to rebuilding an outdated database. The path follows from
 * XDG_DATA_HOME and the identifier in Settings, and the file name from the executable's name.
 * App::dbconnect puts a new connection into the shared App::db, and later statements and scans go
 * through it. The tests count on starting without a data file and with an empty message list in
 * testUi, which several of them compare as a whole. Tests that loop over cases delete the file
 * themselves between rounds where a case needs a fresh one.
 */
#include "data/App.h"
#include "data/AppRows.h"
#include "data/RORA.h"

#include "support/DbRows.h"
#include "support/QtPrint.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

// Worked out anew at each call, so dbFile and the tests follow a change of XDG_DATA_HOME or of the
// identifier made within a test.
QString dataFolder() {
    return RORA::AppSupport();
}
QString dbFile() {
    return QDir(dataFolder()).filePath(App::dn());
}

// Connects again before each statement, so App::db is another object afterwards and whatever
// belonged to the earlier connection, such as its change count, is not carried over. A failed
// ASSERT here leaves this helper, not the calling test.
void exec(const QString& sql, const QVariantList& values = {}) {
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL(sql, values);
}

// A current database file with one vehicle in it.
void makeDatabaseWithVehicle() {
    // dbCheck makes the file and its tables when they are missing; on a file that is already there
    // the insert would add a second M1, which is why looping tests remove the file first.
    ASSERT_TRUE(App::dbCheck());
    exec("INSERT INTO Vehicle (ModelID, Model, Type, Make, Year_Start, Year_Stop) VALUES (?, ?, ?, ?, ?, ?)",
         {"M1", "Civic", "tint|shield", "Honda", "2016", "2021"});
}

} // namespace

// The mark goes in any letter case, with or without its dot, and also from the middle of a name:
// CutterDebugTool becomes CutterTool. An empty name is allowed and leaves plain db.sqlite as the
// file name.
TEST(AppNames, BuildKindMarksAreRemovedFromTheExecutableName) {
    const struct {
        const char* exe;
        const char* app;
    } cases[] = {
        {"Sorbane", "Sorbane"},
        {"Sorbane.exe", "Sorbane"},
        {"Sorbane.debug", "Sorbane"},
        {"SorbaneDebug", "Sorbane"},
        {"CutterDebugTool", "CutterTool"},
        {"Sorbane.DEBUG", "Sorbane"},
        {"Sorbane.debug.exe", "Sorbane"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(App::AppNameFromExecutableName(c.exe), c.app) << c.exe;
        EXPECT_EQ(App::DatabaseFileName(App::AppNameFromExecutableName(c.exe)), QString(c.app) + "db.sqlite");
    }
    EXPECT_EQ(App::dn(), App::Appname() + "db.sqlite");
    EXPECT_EQ(App::Appname(), App::AppNameFromExecutableName(QFileInfo(App::ExecutableFile()).fileName()));
}

// The identifier has to be a single path component. An empty one or a dot would mean the root
// itself, and the others lead out of it or deeper into it; an empty result stands for refusal.
TEST(DataFolder, IsTheIdentifiersChildOfTheDataHomeAndRefusesOtherPaths) {
    const QString root = TestEnv::tempDir() + "/data";
    EXPECT_EQ(RORA::DataFolderPath(root, "com.example.app"), root + "/com.example.app");
    for (const char* bad : {"", ".", "..", "a/b", "../escape", "/abs"})
        EXPECT_TRUE(RORA::DataFolderPath(root, bad).isEmpty()) << bad;
    EXPECT_TRUE(RORA::DataFolderPath(QString(), "com.example.app").isEmpty());

    // A symbolic link of that name is followed.
    const QString elsewhere = TestEnv::tempDir() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, root + "/linked.app"));
    EXPECT_EQ(RORA::DataFolderPath(root, "linked.app"), elsewhere);
}

// AppSupport just works out the path, so asking for it leaves the disk untouched.
// AppDataFolderCheck creates the folder, and calling it again on an existing folder gives the same
// answer.
TEST(DataFolder, FollowsXdgDataHomeAndTheIdentifierAndIsCreatedOnlyByTheCheck) {
    Settings s = Settings::get();
    s.appIdentifier = "org.test.sorbane";
    Settings::set(s);
    const QString expected = TestEnv::tempDir() + "/data/org.test.sorbane";

    EXPECT_EQ(RORA::AppSupport(), expected);
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(App::AppDataFolderCheck(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(RORA::AppSupport(), expected);
    EXPECT_EQ(App::AppDataFolderCheck(), expected);
}

// Without a usable folder the path is empty, the check throws, and dbconnect answers false without
// a message. That differs from a missing file in a good folder, which is reported to the user.
TEST(DataFolder, AnUnusableIdentifierMeansNoDataFolder) {
    Settings s = Settings::get();
    s.appIdentifier = "../outside";
    Settings::set(s);
    EXPECT_TRUE(RORA::AppSupport().isEmpty());
    EXPECT_THROW(App::AppDataFolderCheck(), NilObjectException);
    EXPECT_FALSE(App::dbconnect());
    EXPECT_TRUE(testUi().messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TestEnv::tempDir() + "/outside"));
}

TEST(Database, FirstCheckCreatesTheFolderTheFileAndTheSixTables) {
    ASSERT_FALSE(QFileInfo::exists(dataFolder()));
    EXPECT_TRUE(App::dbCheck());
    EXPECT_TRUE(QFileInfo(dbFile()).isFile());
    EXPECT_TRUE(testUi().messages.isEmpty());

    EXPECT_EQ(
        DbRows::rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
        QStringList({"GLOBAL", "Import", "Calibration", "Vehicle", "Cutter", "Scale"}));
    // The stored statements are the schema's, word for word.
    QStringList expected;
    // SQLite stores a CREATE statement without its closing semicolon, so the last character is
    // dropped before comparing. A change of spacing in the schema would show here as well.
    for (QString st : App::SchemaStatements())
        expected << st.chopped(1);
    EXPECT_EQ(
        DbRows::rows("SELECT sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
        expected);
    // Nothing else than what SQLite adds for the keys.
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger') OR "
                           "(type = 'index' AND name NOT LIKE 'sqlite_autoindex_%')"),
              QStringList({"0"}));

    QStringList importColumns;
    for (int i = 1; i <= 40; ++i)
        importColumns << QString("f%1").arg(i);
    EXPECT_EQ(DbRows::rows("SELECT name FROM pragma_table_info('Import') ORDER BY cid"), importColumns);
    EXPECT_EQ(DbRows::rows("SELECT DISTINCT type FROM pragma_table_info('Import')"), QStringList({"TEXT"}));

    // The file starts with one GLOBAL row whose ID is 1 and whose version is stored as a real
    // number, not as text.
    EXPECT_EQ(DbRows::rows("SELECT ID || ':' || typeof(dbVersion) FROM GLOBAL"), QStringList({"1:real"}));
    EXPECT_EQ(DbRows::rows("SELECT dbVersion FROM GLOBAL").size(), 1);
    EXPECT_TRUE(App::dbconnect());
    EXPECT_EQ(App::db->SelectSQL("SELECT dbVersion FROM GLOBAL").ColumnAt(0).toDouble(), 0.008);

    // The version is current here, yet the answer is false: dbVerify also wants a vehicle in the
    // table. No message goes with it.
    EXPECT_FALSE(App::dbVerify()); // no vehicles yet
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST(Database, ConnectNeverCreatesTheFile) {
    // The folder is made first, so that the missing file is the one cause of the failure.
    App::AppDataFolderCheck();
    EXPECT_FALSE(App::dbconnect());
    EXPECT_EQ(testUi().messages, QStringList({"unable to open database file"}));
    EXPECT_FALSE(QFileInfo::exists(dbFile()));
    // A failed connect still leaves an object in App::db. Callers have to go by the answer of
    // dbconnect or by IsConnected, not by a null test.
    ASSERT_NE(App::db, nullptr);
    EXPECT_FALSE(App::db->IsConnected());
}

// In an SQLite URI a ? starts the parameters, a # starts the fragment and %20 is read as a space,
// so a path passed on unescaped would name a different file.
TEST(Database, WorksInDataFoldersWhoseNamesNeedEscaping) {
    for (const char* name : {"with space", "hash#and?query", "percent%20sign"}) {
        const QString home = TestEnv::tempDir() + "/" + name;
        qputenv("XDG_DATA_HOME", home.toUtf8());
        // Drops the connection to the previous round's file before the new folder is used.
        App::db.reset();
        EXPECT_FALSE(App::dbconnect()) << name; // still missing: not created by a misread name
        EXPECT_TRUE(App::dbCheck()) << name;
        EXPECT_TRUE(QFileInfo(dbFile()).isFile()) << name;
        EXPECT_TRUE(dbFile().startsWith(home)) << name;
        EXPECT_EQ(DbRows::rows("SELECT count(*) FROM GLOBAL"), QStringList({"1"})) << name;
    }
    EXPECT_EQ(QDir(TestEnv::tempDir()).entryList({"*.sqlite*"}, QDir::Files), QStringList());
}

TEST(Database, EachConnectIsAFreshConnectionAndOpenRowsSurviveIt) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    // The copy keeps the earlier connection object alive, so the comparison below cannot be fooled
    // by a new object at the same address.
    const auto first = App::db;
    RowSet rows = App::db->SelectSQL("SELECT Model FROM Vehicle WHERE Make = ?", {"Honda"});
    ASSERT_TRUE(App::dbconnect());
    EXPECT_NE(App::db, first);
    EXPECT_NE(App::db->connectionName(), first->connectionName());
    EXPECT_TRUE(App::db->IsConnected());
    // The rows were selected before the second connect and must still be readable after it. The
    // column is found although the query spells it Model and the lookup model.
    ASSERT_FALSE(rows.AfterLastRow());
    EXPECT_EQ(rows.ColumnText("model"), "Civic");
    rows.MoveToNextRow();
    EXPECT_TRUE(rows.AfterLastRow());
}

TEST(Database, BoundValuesAreNeverReadAsSql) {
    makeDatabaseWithVehicle();
    // Pasted into a quoted SQL text, this value would end the string at its quote and go on to
    // drop the table. Bound as a parameter it is stored and found again as plain text.
    const QString hostile = "x'); DROP TABLE Vehicle; --";
    exec("INSERT OR REPLACE INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {hostile, "1", "2"});
    EXPECT_EQ(DbRows::rows("SELECT Path FROM Scale WHERE Path = ?", {hostile}), QStringList({hostile}));
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"1"}));
}

// Text is stored exactly as given: a leading byte-order mark is a character like any other, and so is U+FFFE.
TEST(Database, TextIsStoredExactlyAndValuesKeepTheirKind) {
    makeDatabaseWithVehicle();
    const QString bom = QStringLiteral("\uFEFFAB");
    const QString swapped = QStringLiteral("\uFFFEAB");
    exec("INSERT INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {bom, "1", "2"});
    exec("INSERT INTO Scale (Path, X, Y) VALUES (?, ?, ?)", {swapped, "1", "2"});
    // EFBBBF is U+FEFF in UTF-8, EFBFBE is U+FFFE, and 4142 is AB. hex() shows the stored bytes
    // themselves, so a mark lost on writing cannot be hidden by the way the text is read back.
    EXPECT_EQ(DbRows::rows("SELECT hex(Path) FROM Scale ORDER BY rowid"), QStringList({"EFBBBF4142", "EFBFBE4142"}));
    EXPECT_EQ(DbRows::rows("SELECT Path FROM Scale ORDER BY rowid"), QStringList({bom, swapped}));
    EXPECT_EQ(DbRows::rows("SELECT Path FROM Scale WHERE Path = ?", {swapped}), QStringList({swapped}));

    // The columns have no declared type, so SQLite converts nothing and typeof shows the kind that
    // was bound: an int, a double, null for an empty QVariant and a blob for a QByteArray.
    exec("CREATE TABLE Kinds (a, b)");
    exec("INSERT INTO Kinds (a, b) VALUES (?, ?)", {7, 2.5});
    exec("INSERT INTO Kinds (a, b) VALUES (?, ?)", {QVariant(), QByteArray("\x01\x02", 2)});
    EXPECT_EQ(DbRows::rows("SELECT typeof(a) || ',' || typeof(b) FROM Kinds ORDER BY rowid"),
              QStringList({"integer,real", "null,blob"}));
}

TEST(Database, OneStatementWithAllItsValues) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    // Text after the first statement is refused with an exception, and the DROP does not run. The
    // vehicle count below shows it.
    EXPECT_THROW(App::db->ExecuteSQL("DELETE FROM Scale; DROP TABLE Vehicle"), DatabaseException);
    // SQLite itself would take the missing value as NULL and store the row; the wrapper has to
    // count the values and throw.
    EXPECT_THROW(App::db->ExecuteSQL("INSERT INTO Scale (Path, X) VALUES (?, ?)", {"only one"}), DatabaseException);
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"1"}));
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Scale"), QStringList({"0"}));
}

TEST(Database, TransactionRollsBackUnlessCommitted) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    {
        // Leaving the block without commit rolls the delete back, so the vehicle is there again.
        Transaction t(*App::db);
        App::db->ExecuteSQL("DELETE FROM Vehicle");
    }
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"1"}));
    // The delete succeeds and the insert throws, so commit is not reached. Unwinding destroys the
    // Transaction, which undoes the delete too.
    try {
        Transaction t(*App::db);
        App::db->ExecuteSQL("DELETE FROM Vehicle");
        App::db->ExecuteSQL("INSERT INTO NoSuchTable VALUES (1)");
        t.commit();
    } catch (const DatabaseException&) {
    }
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"1"}));
    {
        Transaction t(*App::db);
        App::db->ExecuteSQL("DELETE FROM Vehicle");
        t.commit();
    }
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"0"}));
}

// A scan read through the file's mapping answers what the plain query answers, errors included, and lets the mapping
// go, so later statements read as before.
TEST(Database, AScanAnswersAsAQueryAndLetsItsMappingGo) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    const QString sql = QStringLiteral("SELECT ModelID, Make FROM Vehicle WHERE Type LIKE ?");
    RowSet scanned = App::db->SelectScan(sql, {QStringLiteral("%")});
    RowSet queried = App::db->SelectSQL(sql, {QStringLiteral("%")});
    ASSERT_FALSE(scanned.AfterLastRow());
    EXPECT_EQ(scanned.ColumnAt(0), queried.ColumnAt(0));
    EXPECT_EQ(scanned.ColumnAt(1), queried.ColumnAt(1));
    // A mapping size of 0 after the scan means that it was let go. The same is asked again after a
    // scan that throws, because the failure path has to put it back as well.
    RowSet mapped = App::db->SelectSQL(QStringLiteral("PRAGMA mmap_size"));
    EXPECT_EQ(mapped.ColumnAt(0).toLongLong(), 0);
    EXPECT_THROW(App::db->SelectScan(QStringLiteral("SELECT * FROM NoSuchTable")), DatabaseException);
    RowSet after = App::db->SelectSQL(QStringLiteral("PRAGMA mmap_size"));
    EXPECT_EQ(after.ColumnAt(0).toLongLong(), 0);
}

// A scan begun ahead answers the next scan of its statement, unless this connection may hold changes it could not
// see or the statement differs; "total_changes()" tells the connections apart: the scan's own has changed nothing.
TEST(Database, AScanAheadAnswersOnlyTheSameStatementOutsideATransaction) {
    // total_changes() counts the rows changed through the connection that runs it. Rows read ahead
    // on the scan's own connection say 0, while App::db says at least 1 after the insert below, so
    // the number tells who answered.
    const QString sql = QStringLiteral("SELECT total_changes() AS n");
    const struct {
        const char* name;
        std::function<RowSet()> scan; // what follows ScanAhead; answers its rows
        bool ahead;
    } cases[] = {
        {"the same statement", [&] { return App::db->SelectScan(sql); }, true},
        {"in this connection's open transaction",
         [&] {
             // The scan runs while the delete is uncommitted, which another connection cannot see,
             // so it must go through this one. The rows are handed out before the Transaction
             // rolls back.
             Transaction t(*App::db);
             App::db->ExecuteSQL("DELETE FROM Vehicle");
             return App::db->SelectScan(sql);
         },
         false},
        {"another statement", [&] { return App::db->SelectScan(sql + QStringLiteral(", 1 AS one")); }, false},
        {"a statement with values",
         [&] { return App::db->SelectScan(QStringLiteral("SELECT total_changes() + ?"), {0}); }, false},
    };
    makeDatabaseWithVehicle();
    for (const auto& c : cases) {
        ASSERT_TRUE(App::dbconnect());
        // exec connects again, so App::db is now the very connection that made this insert, and
        // ScanAhead is called on that one.
        exec("INSERT INTO Vehicle (ModelID) VALUES ('M0')"); // this connection's total is not 0
        App::db->ScanAhead(sql);
        RowSet rows = c.scan();
        ASSERT_FALSE(rows.AfterLastRow()) << c.name;
        // Zero means that the rows came from the scan ahead, and this must hold in exactly the
        // cases marked so. The other statements keep the total in their first column, or add 0 to
        // it, so the same test fits them all.
        EXPECT_EQ(rows.ColumnAt(0).toLongLong() == 0, c.ahead) << c.name << ": " << rows.ColumnAt(0).toLongLong();
        // Taken or not, the rows read ahead answer once: the next scan runs the statement.
        EXPECT_NE(App::db->SelectScan(sql).ColumnAt(0).toLongLong(), 0) << c.name;
    }
    // A statement the scan ahead cannot run is reported as the scan's own failure.
    App::db->ScanAhead(QStringLiteral("SELECT * FROM NoSuchTable"));
    // Reading ahead raises nothing at the ScanAhead call; the error comes out here, where the
    // caller asks for the rows.
    EXPECT_THROW(App::db->SelectScan(QStringLiteral("SELECT * FROM NoSuchTable")), DatabaseException);
}

// Whether the scan ahead read before or after a commit, the rows answered are the file's as it is.
TEST(Database, AScanAheadAnswersTheFileAsItIsAfterACommitOrANewFile) {
    // One row lists all the model IDs, so a single text shows which state of the table was read.
    // For an empty table group_concat gives NULL, which reads as empty text.
    const QString sql = QStringLiteral("SELECT group_concat(ModelID) AS ids FROM Vehicle");
    const struct {
        const char* name;
        std::function<void()> between;
        const char* ids;
    } cases[] = {
        {"a row committed", [] { exec("INSERT INTO Vehicle (ModelID) VALUES ('M2')"); }, "M1,M2"},
        {"a row deleted", [] { exec("DELETE FROM Vehicle"); }, ""},
        {"a database made anew",
         [] {
             // The connection is closed before its file is removed. The new file gets N1 instead
             // of M1, so rows left from the old file would be noticed.
             App::db->Close();
             EXPECT_TRUE(QFile::remove(dbFile()));
             EXPECT_TRUE(App::dbCheck());
             exec("INSERT INTO Vehicle (ModelID) VALUES ('N1')");
         },
         "N1"},
    };
    for (const auto& c : cases) {
        makeDatabaseWithVehicle();
        // The change comes after this call, and exec replaces App::db on the way. Rows read too
        // early would say M1 where M1,M2 is expected.
        App::db->ScanAhead(sql);
        c.between();
        ASSERT_TRUE(App::dbconnect());
        EXPECT_EQ(App::db->SelectScan(sql).ColumnText(QStringLiteral("ids")), c.ids) << c.name;
        App::db->Close();
        // Without this the next round would add its M1 to the old table and the expected lists
        // would no longer fit.
        ASSERT_TRUE(QFile::remove(dbFile()));
    }
}

// The scan taken at one start is kept beside the database and answers the next start's scan ahead without reading
// the table, while the file stays as it was; any change, another statement or a kept file that does not read right
// sends the scan to the table. The kept rows are marked so that it shows which one answered.
TEST(Database, AScanTakenIsKeptForTheNextStartWhileTheFileStaysAsItWas) {
    const QString sql = QStringLiteral("SELECT group_concat(ModelID) AS ids FROM Vehicle");
    const QString kept = dbFile() + QStringLiteral(".scan");
    // Swaps the kept rows for one row saying KEPT and leaves the rest of the JSON as it was. An
    // answer of KEPT therefore came from the kept file, and M1 came from the table. The change
    // runs last, so that it can damage the marked rows.
    const auto mark = [&](const std::function<void(nlohmann::json&)>& change) {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing kept";
        nlohmann::json json = nlohmann::json::parse(file.readAll().toStdString());
        file.close();
        json["rows"] = nlohmann::json::array({nlohmann::json::array({"KEPT"})});
        change(json);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(json.dump()));
    };
    const auto nothing = [](nlohmann::json&) {};
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> keptFile;
        std::function<void()> between; // from one start to the next
        QString scanned;               // the next start's statement
        const char* ids;
    } cases[] = {
        {"the file as it was", nothing, [] {}, sql, "KEPT"},
        {"a row committed", nothing, [] { exec("INSERT INTO Vehicle (ModelID) VALUES ('M2')"); }, sql, "M1,M2"},
        {"a database made anew", nothing,
         [] {
             App::db->Close();
             ASSERT_TRUE(QFile::remove(dbFile()));
             makeDatabaseWithVehicle();
         },
         sql, "M1"},
        {"another statement", nothing, [] {}, sql + QStringLiteral(" WHERE ModelID IS NOT NULL"), "M1"},
        {"a row of the wrong width", [](nlohmann::json& j) { j["rows"][0].push_back(1); }, [] {}, sql, "M1"},
        {"a state missing", [](nlohmann::json& j) { j.erase("state"); }, [] {}, sql, "M1"},
        {"a cell of another kind", [](nlohmann::json& j) { j["rows"][0][0] = nlohmann::json::object(); }, [] {}, sql,
         "M1"},
    };
    for (const auto& c : cases) {
        makeDatabaseWithVehicle();
        // This pair plays the first start: the scan that is answered leaves the kept file behind,
        // and mark fails with "nothing kept" if it did not.
        App::db->ScanAhead(sql);
        ASSERT_EQ(App::db->SelectScan(sql).ColumnText(QStringLiteral("ids")), "M1") << c.name;
        mark(c.keptFile);
        c.between();
        // The new connection stands for the next start, which asks for its scan ahead before
        // anything else.
        ASSERT_TRUE(App::dbconnect());
        App::db->ScanAhead(c.scanned);
        EXPECT_EQ(App::db->SelectScan(c.scanned).ColumnText(QStringLiteral("ids")), c.ids) << c.name;
        App::db->Close();
        // The kept file stays behind. The next round still expects M1 from its new database, so
        // rows kept for a deleted file must not answer for the new one.
        ASSERT_TRUE(QFile::remove(dbFile()));
    }
    // A file that is not JSON at all.
    makeDatabaseWithVehicle();
    App::db->ScanAhead(sql);
    ASSERT_EQ(App::db->SelectScan(sql).ColumnText(QStringLiteral("ids")), "M1");
    QFile garbled(kept);
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cut off in the middle of an array, so parsing fails as a whole. The scan has to go to the
    // table without an error reaching the caller.
    garbled.write("{\"rows\": [[");
    garbled.close();
    App::db->ScanAhead(sql);
    EXPECT_EQ(App::db->SelectScan(sql).ColumnText(QStringLiteral("ids")), "M1");
    // The scan that answered is kept again, whole.
    QFile rewritten(kept);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    // The garbled text is not valid JSON, so passing this check means that the scan has written
    // the file again.
    EXPECT_TRUE(nlohmann::json::accept(rewritten.readAll().toStdString()));
}

// The start's years read ahead: a vehicle stored meanwhile is among them.
TEST(Database, YearsReadAheadTakeInAVehicleStoredMeanwhile) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    AppRows::readAllYearsAhead();
    exec("INSERT INTO Vehicle (ModelID, Type, Year_Start, Year_Stop) VALUES ('M2', 'Tint', '2014', '2022')");
    // M1 covers 2016 to 2021 and M2 covers 2014 to 2022. Years taken before the insert would run
    // from 2021 to 2016; 2022, 2015 and 2014 come from M2 alone.
    EXPECT_EQ(AppRows::years(QString()).rows.join(u','), "2022,2021,2020,2019,2018,2017,2016,2015,2014");
    AppRows::readAllYearsAhead();
    EXPECT_EQ(AppRows::years(QString()).rows.join(u','), "2022,2021,2020,2019,2018,2017,2016,2015,2014");
}

TEST(Database, ARowLimitReadsOnlyTheFirstRows) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    App::db->ExecuteSQL("INSERT INTO Vehicle (ModelID, Model) VALUES ('M2', 'Accord'), ('M3', 'Jazz')");
    // The last argument is the row limit. Three vehicles match, and after the first the set is at
    // its end.
    RowSet first = App::db->SelectSQL("SELECT Model FROM Vehicle ORDER BY rowid", {}, 1);
    ASSERT_FALSE(first.AfterLastRow());
    EXPECT_EQ(first.ColumnText("Model"), "Civic");
    first.MoveToNextRow();
    EXPECT_TRUE(first.AfterLastRow());
    // Rows past the limit are never stepped to: a fault there does not reach the reader.
    RowSet guarded = App::db->SelectSQL("SELECT CASE WHEN rowid > 1 THEN abs(-9223372036854775807 - 1) ELSE "
                                        "ModelID END FROM Vehicle ORDER BY rowid",
                                        {}, 1);
    EXPECT_EQ(guarded.ColumnAt(0).toString(), "M1");
    EXPECT_NO_THROW(guarded.MoveToNextRow());
    EXPECT_TRUE(guarded.AfterLastRow());
    EXPECT_EQ(DbRows::rows("SELECT Model FROM Vehicle ORDER BY rowid"), QStringList({"Civic", "Accord", "Jazz"}));
    // The first row decides whether the table holds vehicles, whatever follows it.
    App::db->ExecuteSQL("UPDATE Vehicle SET ModelID = NULL WHERE ModelID = 'M1'");
    EXPECT_FALSE(App::dbVerify());
}

TEST(Database, StatementErrorsRaiseWithSqlitesMessage) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    try {
        // The error is raised by SelectSQL itself, not later when rows are read, and carries
        // SQLite's text unchanged.
        App::db->SelectSQL("SELECT x FROM NoSuchTable");
        FAIL() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.message(), "no such table: NoSuchTable");
    }
    EXPECT_THROW(App::db->ExecuteSQL("INSERT INTO Scale (Path) VALUES (NULL)"), DatabaseException);
}

// The version test at start: what dbVerify answers and whether the file is rebuilt.
TEST(Database, VersionTestRebuildsOnlyAnOutdatedFile) {
    // The version is tested for being equal, not for being older: 0.009 is rebuilt just like
    // 0.007. A missing row or a null version passes as current. A missing GLOBAL table is reported
    // and the vehicles stay, and a null first ModelID answers false without a rebuild.
    const struct {
        const char* name;
        const char* prepare; // run on a current file holding one vehicle
        bool verify;
        bool vehicleKept;
        const char* message;
    } cases[] = {
        {"current", "", true, true, nullptr},
        {"outdated", "UPDATE GLOBAL SET dbVersion = 0.007", false, false, nullptr},
        {"newer", "UPDATE GLOBAL SET dbVersion = 0.009", false, false, nullptr},
        {"no version row", "DELETE FROM GLOBAL", true, true, nullptr},
        {"null version", "UPDATE GLOBAL SET dbVersion = NULL", true, true, nullptr},
        {"no GLOBAL table", "DROP TABLE GLOBAL", false, true, "Databae Error: no such table: GLOBAL"},
        {"first ModelID null",
         "INSERT INTO Vehicle (ModelID) VALUES ('M2'); UPDATE Vehicle SET ModelID = NULL "
         "WHERE rowid = 1",
         false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a new file and an empty message list, because both are compared as a
        // whole. The connection is dropped before the file is removed.
        App::db.reset();
        QFile::remove(dbFile());
        testUi().messages.clear();
        makeDatabaseWithVehicle();
        exec("INSERT INTO Scale (Path, X, Y) VALUES ('p', '1', '1')");
        // ExecuteSQL takes one statement at a time, so the text is split at its semicolons. The
        // empty text of the first case gives no statement at all.
        for (const QString& st : QString(c.prepare).split(';', Qt::SkipEmptyParts))
            exec(st);

        EXPECT_EQ(App::dbVerify(), c.verify);
        EXPECT_EQ(testUi().messages, c.message ? QStringList({c.message}) : QStringList());
        // Compares with zero instead of one, because the last case holds two vehicles.
        EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle") == QStringList({"0"}), !c.vehicleKept);
        // A rebuild clears the whole file, not just the vehicles: the Scale row is gone too, and
        // GLOBAL is back to one row with version 0.008.
        if (!c.vehicleKept) {
            EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Scale"), QStringList({"0"}));
            EXPECT_EQ(DbRows::rows("SELECT ID || ':' || dbVersion FROM GLOBAL"), QStringList({"1:0.008"}));
        }
    }
}

TEST(Database, LoadSettingsRunsTheSameVersionTest) {
    makeDatabaseWithVehicle();
    exec("UPDATE GLOBAL SET dbVersion = 0.007");
    App::dbLoadSettings();
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"0"}));
    exec("DROP TABLE GLOBAL");
    // Cleared so that the comparison below sees just what the second call reports.
    testUi().messages.clear();
    App::dbLoadSettings();
    EXPECT_EQ(testUi().messages, QStringList({"Databae Error: no such table: GLOBAL"}));
}

// The connect reports SQLite's reason first, then dbVerify adds its own message. Verifying does
// not create the missing file.
TEST(Database, VerifyWithoutAFileReportsTheConnectFailureTwice) {
    App::AppDataFolderCheck();
    EXPECT_FALSE(App::dbVerify());
    EXPECT_EQ(testUi().messages,
              QStringList({"unable to open database file", "Databae Error:  Could not connect to Database"}));
    EXPECT_FALSE(QFileInfo::exists(dbFile()));
}

// The answer is false even after a successful rebuild, so it says nothing about success; the
// counts below do. Without a file the call creates nothing.
TEST(Database, UpdateAlwaysAnswersFalse) {
    EXPECT_FALSE(App::dbUpdate()); // no file: nothing happens
    EXPECT_FALSE(QFileInfo::exists(dbFile()));

    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    EXPECT_FALSE(App::dbUpdate());
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM Vehicle"), QStringList({"0"}));
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM GLOBAL"), QStringList({"1"}));
}

TEST(Database, AFailingTableDeletesTheFileAndStops) {
    QStringList statements = App::SchemaStatements();
    // Index 3 is Vehicle in the schema's order, after GLOBAL, Import and Calibration. Three tables
    // have therefore been made by the time the error comes.
    statements[3] = "CREATE TABLE Vehicle (ModelID TEXT,);"; // a syntax error in the Vehicle statement
    statements[4] = "CREATE TABLE Marker (x);";              // would show if the list went on
    // Opened and created by hand instead of through dbCheck, so that dbCreateTables can be given
    // the altered list.
    App::db = SQLiteDatabase::create(QDir(App::AppDataFolderCheck()).filePath(App::dn()));
    ASSERT_TRUE(App::db->CreateDatabase());

    EXPECT_FALSE(App::dbCreateTables(statements));
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_TRUE(testUi().messages[0].startsWith("Error: near \")\": syntax error"))
        << testUi().messages[0].toStdString();
    // The whole file goes, including the tables already made, so a later start finds no half-built
    // database.
    EXPECT_FALSE(QFileInfo::exists(dbFile()));
}

TEST(Database, AMissingVersionRowKeepsTheTables) {
    QStringList statements = App::SchemaStatements();
    // The tables can all be made, but the version row cannot be written. That is reported, yet the
    // answer stays true and all six tables are kept, unlike after a failing CREATE.
    statements[0] = "CREATE TABLE GLOBAL (ID INTEGER);"; // no dbVersion column to write into
    App::db = SQLiteDatabase::create(QDir(App::AppDataFolderCheck()).filePath(App::dn()));
    ASSERT_TRUE(App::db->CreateDatabase());

    EXPECT_TRUE(App::dbCreateTables(statements));
    EXPECT_EQ(testUi().messages, QStringList({"DB Error: table GLOBAL has no column named dbVersion"}));
    EXPECT_EQ(DbRows::rows("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
              QStringList({"6"}));
}

TEST(Database, AFileThatCannotBeCreatedAsksToQuitOnce) {
    // The file's name leads through a link into a folder that does not exist.
    const QString folder = App::AppDataFolderCheck();
    // The folder itself is fine, but SQLite follows the link to a place where no file can be made,
    // so creating the database fails.
    ASSERT_TRUE(QFile::link(TestEnv::tempDir() + "/missing/folder/x.sqlite", QDir(folder).filePath(App::dn())));

    EXPECT_FALSE(App::dbCheck());
    // The failure raises the quit flag for the application and is told to the user in a single
    // message that names the executable.
    EXPECT_TRUE(App::quitRequested);
    EXPECT_EQ(testUi().messages, QStringList({"Error: unable to open database file. " +
                                              QFileInfo(App::ExecutableFile()).fileName() + " will QUIT."}));
}

TEST(Database, EachThreadHasItsOwnConnection) {
    makeDatabaseWithVehicle();
    ASSERT_TRUE(App::dbconnect());
    const auto mainConnection = App::db;
    QString model;
    bool connected = false;
    // App::db in the worker is the worker's own: its dbconnect must not replace the main thread's
    // connection. The results go into locals that are read after join, so they need no lock.
    std::thread worker([&] {
        connected = App::dbconnect();
        if (connected)
            model = App::db->SelectSQL("SELECT Model FROM Vehicle").ColumnAtText(0);
    });
    worker.join();
    EXPECT_TRUE(connected);
    EXPECT_EQ(model, "Civic");
    EXPECT_EQ(App::db, mainConnection);
    EXPECT_TRUE(App::db->IsConnected());
}
