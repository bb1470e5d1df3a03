/*
 * Runs list imports against a database set up by ScratchDb and checks what is stored, which lists
 * are refused with which words, and that a refused, failed or stopped import leaves the old rows
 * in place. importInto and importBytes turn the outcome into one string, empty on success, so that
 * a single comparison covers success and each kind of failure. The tests at the end go through
 * Module1 instead, where a failure shows up as a message recorded by the test user interface.
 * Those calls take no connection, so a ScratchDb has to be made first wherever tables are needed.
 */
#include "support/DbRows.h"
#include "support/QtPrint.h"
#include "data/App.h"
#include "platform/Termination.h"
#include "service/MerImport.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The program's own database, created for the test, and a connection to it of the test's own.
class ScratchDb {
public:
    // The connection is taken from App::db after the connect step. Failures are noted with EXPECT,
    // because the ASSERT macros return from the function and cannot be used in a constructor.
    ScratchDb() {
        EXPECT_TRUE(App::dbCheck());
        EXPECT_TRUE(App::dbconnect());
        conn = App::db;
        db = conn->connection();
    }
    // ASSERT_TRUE leaves only this function when a statement fails; the calling test is marked as
    // failed but goes on.
    void run(const QString& sql) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Rows as "a|b|c", SQL NULL shown as <null>, on this connection.
    QStringList rows(const QString& sql) { return DbRows::rows(*conn, sql); }

    // Shares ownership of the object App::db holds. It is declared before db, so the handle is
    // destroyed first and the object it came from after it.
    std::shared_ptr<SQLiteDatabase> conn;
    QSqlDatabase db;
};

// The prefix tells a fault in the list ("parse: ") from a failure of the database ("store: ").
// Success is a null QString, which compares equal to an empty one.
QString importBytes(ScratchDb& s, QByteArrayView utf8, const MerImport::Destination& dest) {
    const MerImport::Outcome outcome = MerImport::import(s.db, utf8, dest);
    switch (outcome.kind) {
    case MerImport::Outcome::Done:
        return QString();
    case MerImport::Outcome::Refused:
        return QStringLiteral("parse: ") + outcome.why;
    case MerImport::Outcome::DatabaseError:
        return QStringLiteral("store: ") + outcome.why;
    // Leaves the switch for the return below it, so that all paths give a value. With no default
    // label a compiler can warn when Outcome gains a kind that is not handled here.
    case MerImport::Outcome::Stopped:
        break;
    }
    return QStringLiteral("stopped");
}

// toUtf8 writes only well-formed UTF-8, so lists with faulty sequences have to go to importBytes
// directly.
QString importInto(ScratchDb& s, const QString& text, const MerImport::Destination& dest) {
    return importBytes(s, text.toUtf8(), dest);
}

// Every row of a destination, each cell as its type and the hex of its bytes ("text:4142", "null:"), in order.
QStringList dump(ScratchDb& s, const MerImport::Destination& dest) {
    QStringList cells;
    // SQLite's hex gives an empty string for NULL rather than NULL, so the joined cell is never
    // NULL itself: a column that was not set reads "null:" and an empty text "text:".
    for (const QString& c : dest.columns)
        cells << QStringLiteral("typeof(%1) || ':' || hex(%1)").arg(c);
    // Ordering by rowid gives the rows in the order they were stored, which lets the expectations
    // be written in the order of the list.
    return s.rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cells.join(u','), dest.table));
}

// A well-formed list with the awkward parts of the format: blanks after the commas of the header,
// a comma and an apostrophe inside values, and an empty last value. Rows end in CR alone, and the
// final CR is the trailer. Many tests below import it first and use AB123 and CD9 as the old rows
// that must survive.
const QString kVehicles = QStringLiteral("ModelID, Model, Type, Make, Year_Start, Year_Stop\r"
                                         "\"AB123\",\"Civic, 4 door\",\"Tint\",\"Honda\",\"2016\",\"\"\r"
                                         "\"CD9\",\"Driver's cab\",\"Shield\",\"Ford\",\"1999\",\"2004\"\r");

} // namespace

TEST(MerImport, VehicleListStoresEveryValueAsText) {
    ScratchDb s;
    // Read before the import, since the value to compare with is whatever this connection had, not
    // a fixed number.
    const QStringList cacheSize = s.rows("PRAGMA cache_size");
    ASSERT_EQ(importInto(s, kVehicles, MerImport::vehicleList()), QString());
    // The import's own page cache is not left on the connection.
    EXPECT_EQ(s.rows("PRAGMA cache_size"), cacheSize);
    EXPECT_EQ(s.rows("SELECT * FROM Vehicle"),
              QStringList({"AB123|Civic, 4 door|Tint|Honda|2016|", "CD9|Driver's cab|Shield|Ford|1999|2004"}));
    // NULL = '' is not true in SQL, so the count of 1 shows that the empty stop year of AB123 was
    // stored as empty text and not as NULL.
    EXPECT_EQ(s.rows("SELECT count(*) FROM Vehicle WHERE Year_Stop = '' AND typeof(Year_Stop) = 'text'"),
              QStringList({"1"}));
    // The rows go straight into the destination: the staging table stays empty.
    EXPECT_EQ(s.rows("SELECT count(*) FROM Import"), QStringList({"0"}));
}

TEST(MerImport, CalibrationKeepsItsLastValueWhole) {
    ScratchDb s;
    // In a calibration list the trailer is two characters, here CR LF. Dropping exactly these
    // leaves the closing quote after SU47UFU= in place, so the last value keeps its padding.
    const QString text = QStringLiteral("Width,Length,CodeBuffer\r"
                                        "\"24\",\"36\",\"SU47UFUwLDA7<C13><C10>UEQxMDAsMDs=\"\r"
                                        "\"15\",\"20\",\"SU47UFU=\"\r\n");
    ASSERT_EQ(importInto(s, text, MerImport::calibrationList()), QString());
    EXPECT_EQ(s.rows("SELECT Width, Length, CodeBuffer FROM Calibration"),
              QStringList({"24|36|SU47UFUwLDA7<C13><C10>UEQxMDAsMDs=", "15|20|SU47UFU="}));
}

// Values follow the names in the header and not the order of the table's columns: Kia comes first
// in the list and lands in the fourth column, Make. Letter case, quotes around a name and blanks
// even within it make no difference. Columns the header leaves out are NULL.
TEST(MerImport, HeaderNamesMatchColumnsByName) {
    struct Case {
        const char* header;
        const char* expected;
    } cases[] = {
        {"Make,ModelID", "X1|<null>|<null>|Kia|<null>|<null>"},
        {"make, modelid", "X1|<null>|<null>|Kia|<null>|<null>"},
        {"\"MAKE\", \"ModelId\"", "X1|<null>|<null>|Kia|<null>|<null>"},
        {" M a k e ,Model ID", "X1|<null>|<null>|Kia|<null>|<null>"},
    };
    for (const Case& c : cases) {
        ScratchDb s;
        const QString text = QString::fromUtf8(c.header) + QStringLiteral("\r\"Kia\",\"X1\"\r");
        ASSERT_EQ(importInto(s, text, MerImport::vehicleList()), QString()) << c.header;
        EXPECT_EQ(s.rows("SELECT * FROM Vehicle"), QStringList({c.expected})) << c.header;
    }
}

TEST(MerImport, RefusesTextsOutsideTheFormat) {
    // Several of these turn on the trailer, the last character, which is dropped unread. The text
    // "a followed by CR then ends in the letter a where a quote is needed, and "a" with no trailer
    // loses its closing quote in the same way.
    struct Case {
        const char* why;
        QString text;
    } cases[] = {
        {"empty", ""},
        {"only the trailer", "\r"},
        {"no header line", "\"a\",\"b\"\r"},
        {"header only", "ModelID\r\r"},
        {"no closing quote before the trailer", "ModelID\r\"a\r"},
        {"missing trailer", "ModelID\r\"a\""},
        {"unknown column", "ModelID,Colour\r\"a\",\"b\"\r"},
        {"SQL in a header name", "ModelID,Model\") SELECT 1;--\r\"a\",\"b\"\r"},
        {"rowid is no column of the list", "rowid,ModelID\r\"1\",\"b\"\r"},
        {"column named twice", "Model,model\r\"a\",\"b\"\r"},
        {"empty name", "Model,,Make\r\"a\",\"b\",\"c\"\r"},
        {"value missing", "Model,Make\r\"a\",\"b\"\r\"c\"\r"},
        {"value too many", "Model,Make\r\"a\",\"b\"\r\"c\",\"d\",\"e\"\r"},
        {"empty line", "Model\r\"a\"\r\r\"b\"\r"},
        {"blank after a value", "Model,Make\r\"a\" ,\"b\"\r"},
        {"quote inside a value", "Model\r\"a\"b\"\r"},
        {"CR LF lines", "Model,Make\r\n\"a\",\"b\"\r"},
        {"error page", "<html><body>Internal Server Error</body></html>\r"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(MerImport::check(c.text, MerImport::vehicleList()).isEmpty()) << c.why;
        // The import finds the same fault and stores nothing.
        ScratchDb s;
        // Leaves 'old' as the single row, whatever the table held before, including the row from
        // the previous case.
        s.run("DELETE FROM Vehicle");
        s.run("INSERT INTO Vehicle (ModelID) VALUES ('old')");
        // Only the kind of failure is compared here; the exact words are the subject of the next
        // test.
        EXPECT_TRUE(importInto(s, c.text, MerImport::vehicleList()).startsWith("parse: ")) << c.why;
        EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"old"})) << c.why;
    }

    // 41 names are more than the staging table holds.
    QStringList names;
    QStringList values;
    // The 41 names are all the same, which is a fault as well, yet the message has to be the one
    // about the number of columns.
    for (int i = 0; i < 41; ++i) {
        names << QStringLiteral("Model");
        values << QStringLiteral("\"v\"");
    }
    EXPECT_TRUE(MerImport::check(names.join(u',') + u'\r' + values.join(u',') + u'\r', MerImport::vehicleList())
                    .contains("at most 40"));
}

TEST(MerImport, MessagesSayWhatIsWrong) {
    // Checks a list without any database. The view is made from a plain C string and ends at its
    // first NUL, so lists with NUL bytes cannot be tested through this helper.
    const auto check = [](const char* list, MerImport::Check what = MerImport::Check::Whole) {
        return MerImport::check(QByteArrayView(list), MerImport::vehicleList(), what);
    };
    EXPECT_EQ(check("ModelID,Colour\r\"a\",\"b\"\r"), "table Vehicle has no column named Colour");
    EXPECT_EQ(check("Model,Make\r\"a\",\"b\"\r\"c\"\r"), "row 2 has 1 values, the header names 2");
    EXPECT_EQ(check("Model,Make\r\"a\",\"b\"\r\"c\",\"d\",\"e\"\r"), "row 2 has 3 values, the header names 2");
    // Rows are counted from 1 after the header line, so the value "b"x" is in row 2.
    EXPECT_EQ(check("Model\r\"a\"\r\"b\"x\"\r"), "row 2 has a double quote out of place");
    // The header alone: a fault in a row is not looked for.
    EXPECT_EQ(check("Model,Make\r\"a\"\r", MerImport::Check::Header), "");
}

TEST(MerImport, SingleColumnAndEmptyValues) {
    ScratchDb s;
    // With one column, a row can be nothing but a pair of quotes. Such rows stand first and last
    // here, next to the header and to the trailer, where they are most easily lost.
    ASSERT_EQ(importInto(s, "Model\r\"\"\r\"x\"\r\"\"\r", MerImport::vehicleList()), QString());
    // quote() writes an empty text as '' and a missing value as NULL, two things that would look
    // alike if the bare value were read.
    EXPECT_EQ(s.rows("SELECT quote(Model) FROM Vehicle"), QStringList({"''", "'x'", "''"}));
}

TEST(MerImport, CharactersNotBytes) {
    ScratchDb s;
    // A value with non-Latin letters, and a trailer that is one character outside the basic plane.
    const QString text = QStringLiteral("Model,Make\r\"Ünïcødé – 車\",\"Škoda\"") + QString::fromUcs4(U"\U0001F697");
    // The trailer is one character but two UTF-16 units and four bytes of UTF-8. It has to go as a
    // whole; any part left behind would follow the closing quote of the last value.
    ASSERT_EQ(importInto(s, text, MerImport::vehicleList()), QString());
    EXPECT_EQ(s.rows("SELECT Model, Make FROM Vehicle"), QStringList({QStringLiteral("Ünïcødé – 車|Škoda")}));
}

// Lists at the edges of the format and of UTF-8 store exactly these bytes. The expectations were made by the
// import that read the list as text (QString::fromUtf8: each faulty sequence one U+FFFD): reading its bytes
// must not change a single stored byte or message.
TEST(MerImport, EdgesOfTheFormatAndOfUtf8StoreTheseBytes) {
    // A case either stores rows or is refused: refusal is null when the list is imported, and rows
    // is empty when it is not. The vehicles flag picks the destination and with it a trailer of
    // one character or, for calibration, of two.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool vehicles;
        QStringList rows;    // dump(): each cell as type and hex
        const char* refusal; // or why the list is refused
    };
// Takes the length from the literal, so NUL bytes inside it are kept and only the closing one is
// left out: B("a\0b") is three bytes. It works on string literals only, as sizeof of a pointer
// would give the size of the pointer.
#define B(s) QByteArray(s, sizeof(s) - 1)
    // Cells are listed in the order of the table, not of the header: with Model,Make,Type the
    // third value appears before the second. Each byte of a faulty sequence counts as one
    // character U+FFFD, stored as EF BF BD, so ED A0 80 becomes three of them. The same count
    // applies to the trailer: a lone FF is one character and is dropped, while E2 82 is two, of
    // which one stays behind the closing quote and the list is refused.
    const Case cases[] = {
        {"commas, apostrophes, blanks, CR and LF inside values, empty values",
         B("ModelID, Model, Type, Make, Year_Start, Year_Stop\r\"AB123\",\"Civic, 4 "
           "door\",\"Tint\",\"Honda\",\"2016\",\"\"\r"
           "\"CD9\",\"Driver's cab\",\"\",\"line\nfeed\",\"cr\rinside\",\"crlf\r\nend\"\r"),
         true,
         QStringList(
             {"text:4142313233|text:43697669632C203420646F6F72|text:54696E74|text:486F6E6461|text:32303136|text:",
              "text:434439|text:447269766572277320636162|text:|text:6C696E650A66656564|text:63720D696E73696465|text:"
              "63726C660D0A656E64"}),
         nullptr},
        {"byte-order marks inside values",
         B("ModelID,Model,Make\r\"\xEF\xBB\xBF"
           "AB\",\"\xEF\xBF\xBE"
           "AB\",\"x\xEF\xBB\xBF\"\r"),
         true, QStringList({"text:EFBBBF4142|text:EFBFBE4142|null:|text:78EFBBBF|null:|null:"}), nullptr},
        {"invalid UTF-8 in values",
         B("Model,Make,Type\r\"\xFF\xFE\",\"\xC3\",\"\xED\xA0\x80\"\r\"\xE2\x82\",\"\xC0\xAF\xC0\x80\","
           "\"\x80\x80\x80\"\r"
           "\"\xF4\x90\x80\x80\",\"\xF8\x88\x80\x80\x80\",\"ok\xF0\x9F\x9A\"\r"),
         true,
         QStringList({"null:|text:EFBFBDEFBFBD|text:EFBFBDEFBFBDEFBFBD|text:EFBFBD|null:|null:",
                      "null:|text:EFBFBDEFBFBD|text:EFBFBDEFBFBDEFBFBD|text:EFBFBDEFBFBDEFBFBDEFBFBD|null:|null:",
                      "null:|text:EFBFBDEFBFBDEFBFBDEFBFBD|text:6F6BEFBFBDEFBFBDEFBFBD|text:"
                      "EFBFBDEFBFBDEFBFBDEFBFBDEFBFBD|null:|null:"}),
         nullptr},
        {"an invalid byte as the trailer", B("Model\r\"a\"\r\"b\"\xFF"), true,
         QStringList({"null:|text:61|null:|null:|null:|null:", "null:|text:62|null:|null:|null:|null:"}), nullptr},
        {"a cut sequence as the trailer", B("Model\r\"a\"\xE2\x82"), true, QStringList(),
         "parse: the list has no rows in quotes after its header line"},
        {"NUL bytes inside values", B("Model,Make\r\"a\0b\",\"\0\"\r"), true,
         QStringList({"null:|text:610062|null:|text:00|null:|null:"}), nullptr},
        {"letters outside the basic plane, one as the trailer",
         B("Model,Make\r\"\xF0\x9F\x9A\x97 \xC3\xA9\",\"\xE8\xBB\x8A\"\xF0\x9F\x9A\x97"), true,
         QStringList({"null:|text:F09F9A9720C3A9|null:|text:E8BB8A|null:|null:"}), nullptr},
        {"LF as the trailer, CR LF in the last value", B("Model\r\"a\r\nb\"\n"), true,
         QStringList({"null:|text:610D0A62|null:|null:|null:|null:"}), nullptr},
        {"header names quoted, in another order and case", B("\"make\" , \"MODELID\"\r\"Kia\",\"X1\"\r"), true,
         QStringList({"text:5831|null:|null:|text:4B6961|null:|null:"}), nullptr},
        {"one empty value", B("Model\r\"\"\r"), true, QStringList({"null:|text:|null:|null:|null:|null:"}), nullptr},
        {"an invalid byte in a header name", B("Model\xFF,Make\r\"a\",\"b\"\r"), true, QStringList(),
         "parse: table Vehicle has no column named Model\uFFFD"},
        {"a quote before a letter of two bytes", B("Model\r\"a\"\xC3\xA9\"\r"), true, QStringList(),
         "parse: row 1 has a double quote out of place"},
        {"CR LF row ends", B("Model,Make\r\n\"a\",\"b\"\r\n"), true, QStringList(),
         "parse: the list has no rows in quotes after its header line"},
        {"rows of white space outside ASCII", B("Model\r \xC2\xA0\xE2\x80\xA8\t\r"), true, QStringList(),
         "parse: the list is empty: it has a header line and no rows"},
        {"a no-break space before the rows", B("Model\r\xC2\xA0\"x\"\r"), true, QStringList(),
         "parse: the list has no rows in quotes after its header line"},
        {"a short row after letters of two bytes", B("Model,Make\r\"\xC3\xA9\",\"b\"\r\"c\"\r"), true, QStringList(),
         "parse: row 2 has 1 values, the header names 2"},
        {"calibration: CR LF trailer",
         B("Width,Length,CodeBuffer\r\"24\",\"36\",\"SU47<C13><C10>UA==\"\r\"15\",\"20\",\"SU47\"\r\n"), false,
         QStringList(
             {"text:3234|text:3336|text:535534373C4331333E3C4331303E55413D3D", "text:3135|text:3230|text:53553437"}),
         nullptr},
        {"calibration: two multi-byte characters as the trailer",
         B("Width,Length,CodeBuffer\r\"24\",\"36\",\"QUJD\"\xC3\xA9\xE2\x82\xAC"), false,
         QStringList({"text:3234|text:3336|text:51554A44"}), nullptr},
        {"calibration: a letter outside the basic plane and an invalid byte as the trailer",
         B("Width,Length,CodeBuffer\r\"1\",\"2\",\"3\"\xF0\x9F\x9A\x97\xFF"), false,
         QStringList({"text:31|text:32|text:33"}), nullptr},
        {"calibration: the trailer takes the closing quote", B("Width\r\"1\"\n"), false, QStringList(),
         "parse: the list has no rows in quotes after its header line"},
    };
#undef B
    for (const Case& c : cases) {
        // Adds the name of the case to any failure in this round, including those reported from
        // inside the helpers.
        SCOPED_TRACE(c.name);
        ScratchDb s;
        // A refused import leaves the tables as they are, so rows from an earlier case would show
        // up in the dump of a refused one, which is expected to be empty.
        s.run("DELETE FROM Vehicle");
        s.run("DELETE FROM Calibration");
        const MerImport::Destination& dest = c.vehicles ? MerImport::vehicleList() : MerImport::calibrationList();
        EXPECT_EQ(importBytes(s, c.bytes, dest), c.refusal ? QString::fromUtf8(c.refusal) : QString());
        EXPECT_EQ(dump(s, dest), c.rows);
        // The refusals in the table all begin with "parse: ", seven characters that importBytes
        // adds. Without them the words must be the same as those of the check made without a
        // database.
        EXPECT_EQ(MerImport::check(c.bytes, dest), c.refusal ? QString::fromUtf8(c.refusal).mid(7) : QString());
    }
}

// The largest number of columns that is accepted; 41 are refused above. No table of the program is
// used, so the destination and its table are made here with matching names c1 to c40.
TEST(MerImport, FortyColumnsImport) {
    ScratchDb s;
    MerImport::Destination wide{QStringLiteral("Wide"), {}, 1, QStringLiteral("wide.mer")};
    QStringList defs;
    QStringList values;
    for (int i = 1; i <= 40; ++i) {
        wide.columns << QStringLiteral("c%1").arg(i);
        defs << QStringLiteral("c%1 TEXT").arg(i);
        values << QStringLiteral("\"v%1\"").arg(i);
    }
    s.run("CREATE TABLE Wide (" + defs.join(u',') + ");");
    ASSERT_EQ(importInto(s, wide.columns.join(u',') + u'\r' + values.join(u',') + u'\r', wide), QString());
    // The first, a middle and the last column are enough to show that no value slipped to a
    // neighbour: c20 has to hold v20.
    EXPECT_EQ(s.rows("SELECT c1, c20, c40 FROM Wide"), QStringList({"v1|v20|v40"}));
}

TEST(MerImport, ReplacesTheOldRows) {
    ScratchDb s;
    ASSERT_EQ(importInto(s, kVehicles, MerImport::vehicleList()), QString());
    ASSERT_EQ(importInto(s, "ModelID\r\"ZZ1\"\r", MerImport::vehicleList()), QString());
    // Both old rows are gone, and Model is NULL because the second list does not name it. Nothing
    // is carried over from the rows that were replaced.
    EXPECT_EQ(s.rows("SELECT ModelID, Model FROM Vehicle"), QStringList({"ZZ1|<null>"}));
    // Rows an older import left in the staging table are cleared: the file holds the list once.
    s.run("INSERT INTO Import (f1) VALUES ('staged')");
    ASSERT_EQ(importInto(s, "ModelID\r\"ZZ2\"\r", MerImport::vehicleList()), QString());
    EXPECT_EQ(s.rows("SELECT count(*) FROM Import"), QStringList({"0"}));
}

TEST(MerImport, DatabaseFailureRollsEverythingBack) {
    ScratchDb s;
    ASSERT_EQ(importInto(s, kVehicles, MerImport::vehicleList()), QString());
    // A marker in the staging table. A successful import clears that table, so finding the marker
    // afterwards shows that the clearing was undone too.
    s.run("INSERT INTO Import (f1) VALUES ('staged')");
    // A trigger that refuses one value makes an insert fail after the tables were cleared and rows were stored.
    s.run("CREATE TRIGGER refuse BEFORE INSERT ON Vehicle WHEN NEW.ModelID = 'BAD' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The good row comes first on purpose: ok1 is already stored when BAD is refused, and it has
    // to disappear together with the failed row.
    const QString err = importInto(s, "ModelID\r\"ok1\"\r\"BAD\"\r", MerImport::vehicleList());
    // The words are those of the trigger's RAISE, passed on from the database unchanged.
    EXPECT_EQ(err, "store: refused");
    EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"AB123", "CD9"}));
    EXPECT_EQ(s.rows("SELECT f1 FROM Import"), QStringList({"staged"}));
    // The same when the fault is in the text, found after rows were stored.
    EXPECT_EQ(importInto(s, "ModelID\r\"ok1\"\r\"ok2\"\r\"bad\"x\"\r", MerImport::vehicleList()),
              "parse: row 3 has a double quote out of place");
    // ok1 and ok2 came before the faulty row 3, so finding just the two old rows means that the
    // stored ones were taken back.
    EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"AB123", "CD9"}));
    EXPECT_EQ(s.rows("SELECT f1 FROM Import"), QStringList({"staged"}));
    // The connection is usable again afterwards.
    ASSERT_EQ(importInto(s, "ModelID\r\"ok2\"\r", MerImport::vehicleList()), QString());
    // The trigger is still there but lets this value pass. That the import succeeds shows that the
    // failed ones left no transaction open.
    EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"ok2"}));
}

namespace {

// Ctrl-C or SIGTERM arriving while the import runs: a trigger calls this on every insert; at the 100th it notes the
// termination as the program's signal handler does. The count stays when the import is rolled back.
int g_inserts = 0;
// Has the signature SQLite asks of a scalar function. It is registered without user data, so it
// counts in a global variable.
void countInsert(sqlite3_context* context, int, sqlite3_value**) {
    // Tests for equality, so the termination is requested once per count and not again at each
    // later insert.
    if (++g_inserts == 100)
        Termination::request();
    sqlite3_result_null(context);
}

// Rows end in CR and the last one in LF, which serves as the trailer. Two rows give the header,
// then "M0","Kia" with CR and "M1","Kia" with LF.
QString longList(int rows) {
    QString text = QStringLiteral("ModelID,Make\r");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("\"M%1\",\"Kia\"").arg(i) + (i + 1 < rows ? u'\r' : u'\n');
    return text;
}

} // namespace

TEST(MerImport, ATerminationStopsTheImportAtItsNextBatchAndKeepsTheOldRows) {
    ScratchDb s;
    ASSERT_EQ(importInto(s, kVehicles, MerImport::vehicleList()), QString());
    sqlite3* handle = sqliteHandle(s.db);
    ASSERT_NE(handle, nullptr);
    // An SQL function exists only on the connection it is registered on, so this has to be the
    // connection the import is given. It must also be there before an insert fires the trigger
    // that calls it.
    ASSERT_EQ(sqlite3_create_function(handle, "count_insert", 0, SQLITE_UTF8, nullptr, &countInsert, nullptr, nullptr),
              SQLITE_OK);
    // A TEMP trigger belongs to this connection and is not written to the database file, so no
    // other connection meets a trigger whose function it does not know.
    s.run("CREATE TEMP TRIGGER counting AFTER INSERT ON main.Vehicle BEGIN SELECT count_insert(); END;");
    // Far more than the 4196 inserts allowed below, so an import that ran to the end of the list
    // could not pass.
    const int rows = 50000;

    // The count has to start at zero here, because the termination is requested when it reaches
    // exactly 100.
    g_inserts = 0;
    EXPECT_EQ(importInto(s, longList(rows), MerImport::vehicleList()), "stopped");
    // Stopped within a batch of the signal, far from the list's end; nothing of it stays.
    EXPECT_GE(g_inserts, 100);
    // The request comes with insert 100, and the batch in progress may still be finished, which
    // allows up to 4096 inserts more.
    EXPECT_LE(g_inserts, 100 + 4096);
    EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"AB123", "CD9"}));

    // Through the module: no message box, and the program is asked to quit.
    g_inserts = 0;
    // Noted before the import begins this time, so at most one batch may be stored before it is
    // seen.
    Termination::request();
    Module1::UPD_DB_ImportVehiclesSQLNew(longList(rows));
    EXPECT_LE(g_inserts, 4096);
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_TRUE(App::quitRequested);
    EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"AB123", "CD9"}));
}

TEST(MerImport, SampleListsOfTheStandInServer) {
    ScratchDb s;
    // The lambda returns a value, which rules out ASSERT_TRUE inside it. If the file cannot be
    // opened the failure is recorded and the import gets an empty text.
    auto read = [](const char* name) {
        QFile f(TestEnv::sourceDir() + "/tools/fakeservice/data/Update50/sprt/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(f.readAll());
    };
    ASSERT_EQ(importInto(s, read("Vehicles.mer"), MerImport::vehicleList()), QString());
    const QStringList vehicles = s.rows("SELECT quote(ModelID), quote(Model), quote(Type), quote(Make), "
                                        "quote(Year_Start), quote(Year_Stop) FROM Vehicle");
    // Must stop the test when it fails, since the rows up to index 8 are read next.
    ASSERT_EQ(vehicles.size(), 9);
    EXPECT_EQ(vehicles[0], "'HC2016'|'Civic 4 Door Sedan, LX'|'Tint'|'Honda'|'2016'|'2021'");
    // quote() doubles the apostrophe in its output; the stored value has a single one. The empty
    // stop year appears as ''.
    EXPECT_EQ(vehicles[5], "'TM3'|'Model 3 Driver''s Side'|'Shield'|'Tesla'|'2017'|''");
    EXPECT_EQ(vehicles[8], "'TV003'|'Universal Headlight Film'|'Custom'|'Talvery'|'1990'|'2030'");

    ASSERT_EQ(importInto(s, read("calibration.mer"), MerImport::calibrationList()), QString());
    const QStringList patterns = s.rows("SELECT Width, Length, CodeBuffer FROM Calibration");
    ASSERT_EQ(patterns.size(), 4);
    // Neither the sizes nor Base64 text with its markers contain a bar, so the split gives the
    // three columns.
    const QStringList first = patterns[0].split(u'|');
    EXPECT_EQ(first[0], "15");
    // The pattern is Base64 with line-break markers, whole to its padding.
    const QByteArray job = QByteArray::fromBase64(QString(first[2]).remove("<C13><C10>").toLatin1());
    // The markers had to be removed before decoding: fromBase64 skips the angle brackets, but C,
    // 1, 3 and 0 are Base64 characters and would be decoded as data. Checking both ends of the
    // result shows that the value was cut at neither.
    EXPECT_TRUE(job.startsWith("IN;PU")) << job.toStdString();
    EXPECT_TRUE(job.endsWith(";PU;")) << job.toStdString();
}

// What is stored is exactly what the list holds, byte-order marks at the start of a value included.
TEST(MerImport, ValuesAreStoredExactly) {
    ScratchDb s;
    // A UTF-8 decoder may take a leading U+FEFF for a byte-order mark and drop it, so the first
    // value begins with one. The second begins with U+FFFE, the same mark with its bytes swapped.
    const QString list = QStringLiteral("ModelID,Model,Make\r\"\uFEFFAB\",\"\uFFFEAB\",\"\U0001F697 \u00e9\"\r");
    ASSERT_EQ(importInto(s, list, MerImport::vehicleList()), QString());
    // Compared as hex because the marks are invisible in print: U+FEFF is EF BB BF in UTF-8,
    // followed by 41 42 for AB.
    EXPECT_EQ(s.rows("SELECT hex(ModelID), hex(Model), hex(Make) FROM Vehicle"),
              QStringList({"EFBBBF4142|EFBFBE4142|F09F9A9720C3A9"}));
    // Read back through the program's own connection, which takes the stored UTF-8 as it is.
    RowSet rs = s.conn->SelectSQL("SELECT ModelID, Model FROM Vehicle");
    // Stops the test if there is no row, before columns are read from it.
    ASSERT_FALSE(rs.AfterLastRow());
    EXPECT_EQ(rs.ColumnAtText(0), QStringLiteral("\uFEFFAB"));
    EXPECT_EQ(rs.ColumnAtText(1), QStringLiteral("\uFFFEAB"));
}

TEST(MerImportModule, ImportsIntoTheProgramsTables) {
    ScratchDb s;
    Module1::UPD_DB_ImportVehiclesSQLNew(kVehicles);
    Module1::UPD_DB_ImportCalibration(QByteArrayLiteral("Width,Length,CodeBuffer\r\"24\",\"36\",\"QUJD\"\r\n"));
    // The module's functions are called here without a result to look at, so an empty list of
    // messages is the sign that both imports went well.
    EXPECT_EQ(testUi().messages, QStringList());
    EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"AB123", "CD9"}));
    EXPECT_EQ(s.rows("SELECT * FROM Calibration"), QStringList({"24|36|QUJD"}));
}

TEST(MerImportModule, ABadDownloadKeepsTheOldRowsAndSaysWhy) {
    // The error page has a CR, so its markup is taken for a header line. Blanks are removed from
    // the name, which is then shown only up to its 40th character, followed by three dots.
    struct Case {
        const char* why;
        QString text;
        const char* message;
    } cases[] = {
        {"empty reply", "", "Databae Error: Vehicles.mer: the list is empty"},
        {"error page", "<html><head><title>502 Bad Gateway</title></head></html>\r\n",
         "Databae Error: Vehicles.mer: table Vehicle has no column named <html><head><title>502BadGateway</title>..."},
        {"reply without a line end", "Service Unavailable", "Databae Error: Vehicles.mer: the list has no header line"},
        {"header without rows", "ModelID, Model, Make\r\n",
         "Databae Error: Vehicles.mer: the list is empty: it has a header line and no rows"},
        {"header without rows or trailer", "ModelID\r",
         "Databae Error: Vehicles.mer: the list is empty: it has a header line and no rows"},
        {"unknown column", "ModelID,Colour\r\"a\",\"b\"\r",
         "Databae Error: Vehicles.mer: table Vehicle has no column named Colour"},
        {"short row", "ModelID,Make\r\"a\",\"b\"\r\"c\"\r",
         "Databae Error: Vehicles.mer: row 2 has 1 values, the header names 2"},
    };
    for (const Case& c : cases) {
        ScratchDb s;
        // A good import first, so that there are old rows to keep. Its messages are cleared before
        // the bad list, so exactly one message is expected from that one.
        Module1::UPD_DB_ImportVehiclesSQLNew(kVehicles);
        testUi().messages.clear();
        Module1::UPD_DB_ImportVehiclesSQLNew(c.text);
        EXPECT_EQ(testUi().messages, QStringList({c.message})) << c.why;
        EXPECT_EQ(s.rows("SELECT ModelID FROM Vehicle"), QStringList({"AB123", "CD9"})) << c.why;
        EXPECT_EQ(s.rows("SELECT count(*) FROM Import"), QStringList({"0"})) << c.why;
    }
}

// Lists written by other programs (tests/service/mer/README.md): one laid out as the server's lists are imports
// value for value; CSV files with values left bare are refused with the reason, and the old rows stay.
TEST(MerImportModule, ListsWrittenByOtherPrograms) {
    // Returns the bytes as they are in the file, so that decoding them is left to the import.
    const auto read = [](const char* name) {
        QFile f(TestEnv::sourceDir() + "/tests/service/mer/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    ScratchDb s;
    Module1::UPD_DB_ImportVehiclesSQLNew(read("python-quote-all-cr.mer"));
    EXPECT_EQ(testUi().messages, QStringList());
    // The last row shows that a line feed inside quotes belongs to the value; only a CR between
    // quoted values ends a row here.
    EXPECT_EQ(s.rows("SELECT * FROM Vehicle"),
              QStringList({"HC2016|Civic 4 Door Sedan, LX|Tint|Honda|2016|2021",
                           "TM3|Model 3 Driver's Side|Shield|Tesla|2017|",
                           QStringLiteral("SK01|Octavia Combi – Škoda 車|Tint|Škoda|2020|2024"),
                           "LF01|Two\nlines|Custom|Acme|1990|2030"}));

    for (const char* csv : {"python-default.csv", "sqlite3-csv.csv"}) {
        // Drops the message of the file before, so that each one has to report its own refusal.
        testUi().messages.clear();
        Module1::UPD_DB_ImportVehiclesSQLNew(read(csv));
        EXPECT_EQ(testUi().messages,
                  QStringList({"Databae Error: Vehicles.mer: the list has no rows in quotes after its header line"}))
            << csv;
        // The four rows are those of the first list, still there after each refused file.
        EXPECT_EQ(s.rows("SELECT count(*) FROM Vehicle"), QStringList({"4"})) << csv;
    }
}

// No ScratchDb is made here, so the program has neither database file nor connection when the
// import is called.
TEST(MerImportModule, WithoutADatabaseNothingIsCreated) {
    Module1::UPD_DB_ImportVehiclesSQLNew(kVehicles);
    // Has to hold before the second message is read by its index. The last check then makes sure
    // that the attempt itself did not leave an empty database file behind.
    ASSERT_EQ(testUi().messages.size(), 2);
    EXPECT_EQ(testUi().messages[1], "Databae Error:  Could not connect to Database");
    EXPECT_FALSE(QFile::exists(App::AppDataFolderCheck() + u'/' + App::dn()));
}

TEST(MerImportModule, DeleteTableEmptiesOnlyTheProgramsOwnTables) {
    ScratchDb s;
    Module1::UPD_DB_ImportVehiclesSQLNew(kVehicles);
    s.run("INSERT INTO Import (f1) VALUES ('staged 1'), ('staged 2')"); // an import cut short would leave rows
    // The file name given is not that of the program's database, yet the program's own Vehicle
    // table is emptied; the table name matches in any letter case.
    Module1::UTL_DB_DeleteTable("whatever.sqlite", "vehicle");
    EXPECT_EQ(s.rows("SELECT count(*) FROM Vehicle"), QStringList({"0"}));
    // The staging table still holds both rows, so emptying one table does not touch the other.
    EXPECT_EQ(s.rows("SELECT count(*) FROM Import"), QStringList({"2"}));
    EXPECT_EQ(testUi().messages, QStringList());

    // The whole string is treated as one table name, as the message shows by repeating it. Nothing
    // after the semicolon is run: Import keeps its two rows and Scale still exists.
    Module1::UTL_DB_DeleteTable(App::dn(), "Import; DROP TABLE Scale");
    EXPECT_EQ(testUi().messages, QStringList({"Databae Error: no such table: Import; DROP TABLE Scale"}));
    EXPECT_EQ(s.rows("SELECT count(*) FROM Import"), QStringList({"2"}));
    EXPECT_EQ(s.rows("SELECT count(*) FROM sqlite_master WHERE name = 'Scale'"), QStringList({"1"}));
}
