/*
 * Feeds cutter settings as JSON to the importer and reads table Cutter back to see what was
 * stored. An import either replaces the whole table or leaves the old rows and reports one
 * message, so most tests check both rows() and the messages gathered by testUi(). The database is
 * shared through App::db and has to be created before a test imports or adds rows; the test for a
 * missing database leaves that step out on purpose. Where only the reason for a refusal matters,
 * CutterTable::read is called directly, without a database.
 */
#include "CutterDbFixture.h"
#include "support/QtPrint.h"

#include "platform/Json.h"
#include "support/HostileInput.h"
#include "support/RecordingUi.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using CutterDb::rows;

namespace {

// The makers are deliberately not in alphabetical order, so a reader that sorts its keys would be
// noticed. Codes such as <C59> and the word "NULL" are plain text to the import and have to be
// stored as written.
const QString kTwoMakers = QStringLiteral(R"({
  "Zeta Cut": {"Model": "USB~m~Zeta|1|Zeta_Z1|usb:10", "Header": "IN<C59>~esc~IN<C59>", "Filter": "NULL",
               "Footer": "40|PU~esc~IN<C59>", "PostFeed": "2.5"},
  "Alpha": {"Model": "CUPS~m~Alpha|2|Alpha_A1|usb:20", "Header": "NULL", "Filter": "VS~esc~VS20<C59>",
            "Footer": "NULL", "PostFeed": "0"}
})");

// The file as the program has it: the UTF-8 bytes it was downloaded as.
void import(const QString& json) {
    // Nothing is returned: success or failure shows only in the table and in the messages.
    Module1::UPD_DB_UpdateCutterSettings(json.toUtf8());
}

} // namespace

// rows() orders by ID, which makes the order of insertion visible: Zeta Cut has to come before
// Alpha.
TEST(CutterImport, RowsFollowTheFileOrder) {
    CutterDb::create();
    import(kTwoMakers);
    // "NULL" here is the four-letter text; a real SQL NULL would be read back as "<null>".
    const std::vector<QStringList> expected = {
        {"Zeta Cut", "USB~m~Zeta|1|Zeta_Z1|usb:10", "IN<C59>~esc~IN<C59>", "NULL", "40|PU~esc~IN<C59>", "2.5"},
        {"Alpha", "CUPS~m~Alpha|2|Alpha_A1|usb:20", "NULL", "VS~esc~VS20<C59>", "NULL", "0"},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("\n").toStdString();
}

TEST(CutterImport, MembersAreTakenByNameWhateverTheirOrder) {
    CutterDb::create();
    import(R"({
      "A": {"Filter": "f", "Footer": "t", "Header": "h", "Model": "m", "PostFeed": "1"},
      "B": {"postfeed": "2", "MODEL": "n", "header": "h2"},
      "C": {"Model": "o", "Header": "h3", "Filter": "f3", "Footer": "t3", "PostFeed": 7}
    })");
    // Maker B shows that names match whatever their case and that absent members become the text
    // "NULL". In C the number 7 is stored as the text "7".
    const std::vector<QStringList> expected = {
        {"A", "m", "h", "f", "t", "1"},
        {"B", "n", "h2", "NULL", "NULL", "2"},
        {"C", "o", "h3", "f3", "t3", "7"},
    };
    EXPECT_EQ(rows(), expected);
}

// A maker named again keeps its first place and takes its last entry, as a JSON reader's object does: an unusable
// entry replaced by a later one refuses nothing, a good one replaced by an unusable one refuses the file.
TEST(CutterImport, AMakerNamedAgainKeepsItsPlaceAndTakesItsLastEntry) {
    CutterDb::create();
    import(R"({
      "A": {"Model": "first", "Bogus": "x"},
      "B": {"Model": "b"},
      "A": {"Model": "last", "PostFeed": "3"}
    })");
    // The first entry of A has the unknown member Bogus, which would refuse the file if it were
    // judged before being replaced. A stays ahead of B although its final entry comes after it.
    const std::vector<QStringList> expected = {
        {"A", "last", "NULL", "NULL", "NULL", "3"},
        {"B", "b", "NULL", "NULL", "NULL", "NULL"},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("\n").toStdString();

    // The reverse case: A is usable at first, but its last entry is a list. Calling the reader
    // directly gives the bare reason, without the prefix the message box adds.
    const auto refused = CutterTable::read(QStringLiteral(R"({"A": {"Model": "a"}, "B": {"Model": "b"}, "A": []})"));
    // The reason may only be read from a failed result, so the test stops here if the file was
    // accepted.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), QStringLiteral("the entry of \"A\" is not an object."));
}

TEST(CutterImport, ValuesAreStoredExactlyAsDecoded) {
    CutterDb::create();
    // Quotes, a semicolon and SQL words would break a statement built by joining text, and the
    // line feed and backslash need unescaping from JSON. All of them have to come back unchanged.
    const QString header = QStringLiteral("it's \"quoted\", (x); DROP TABLE Cutter; --\nnext\\line");
    // Building the document as an object and dumping it leaves the escaping to the JSON library,
    // so the test can't get it wrong by hand.
    Json doc = Json::object();
    doc["Maker's \"Best\" (Co.); --"] = {
        {"Model", "m"}, {"Header", header.toStdString()}, {"Filter", "a|b"}, {"Footer", "<C58>"}, {"PostFeed", "0"}};
    import(JsonUtil::dump(doc));
    ASSERT_EQ(rows().size(), 1u);
    // The separator in "a|b" and the code <C58> are not interpreted on the way in; whatever reads
    // the table later sees them as they were in the file.
    const QStringList expected = {"Maker's \"Best\" (Co.); --", "m", header, "a|b", "<C58>", "0"};
    EXPECT_EQ(rows()[0], expected);
}

TEST(CutterImport, ImportReplacesTheWholeTable) {
    CutterDb::create();
    // This row must be gone afterwards, and the second import must not add to the first: two rows
    // are expected, not three or four.
    CutterDb::addRow("Old", "o", "h", "f", "t", "0");
    import(kTwoMakers);
    import(kTwoMakers);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0][0], "Zeta Cut");
    EXPECT_EQ(rows()[1][0], "Alpha");
}

TEST(CutterImport, UnusableFilesKeepTheOldRows) {
    // Several files begin with a good maker A and go wrong at B. They show that one bad entry
    // refuses the whole file, with no partial import of A.
    const char* files[] = {
        "not json at all",
        R"({"A": {"Model": "m")",
        R"([{"Model": "m"}])",
        R"({})",
        R"({"A": {"Model": "m"}, "B": "just a string"})",
        R"({"A": {"Model": "m"}, "B": null})",
        R"({"A": ["Model", "m"]})",
        "",
        // A maker object that would leave a rule to chance: the table keeps the rules it has.
        R"({"A": {"Model": "m", "Header": "h", "Filter": "f", "Footer": "t", "PostFeed": "1", "Extra": "x"}})",
        R"({"A": {"Model": "m", "Headr": "IN;~esc~IN;"}})",
        R"({"A": {"Model": "m"}, "B": {"Foo": "x"}})",
        R"({"A": {"Model": "m"}, "B": {}})",
        R"({"A": {"Model": "m", "model": "n"}})",
        R"({"A": {"Model": "m", "Header": ["IN;~esc~IN;"]}})",
        R"({"A": {"Model": "m", "Filter": {"VS": "VS20;"}}})",
    };
    CutterDb::create();
    for (const char* file : files) {
        ASSERT_TRUE(App::dbconnect());
        // Each round starts from the same single row and no messages, so a failure is tied to its
        // own file and isn't carried into the next.
        App::db->ExecuteSQL("DELETE FROM Cutter");
        CutterDb::addRow("Kept", "k", "h", "f", "t", "1");
        testUi().messages.clear();
        import(QString::fromUtf8(file));
        ASSERT_EQ(rows().size(), 1u) << file;
        EXPECT_EQ(rows()[0][0], "Kept") << file;
        // Exactly one message is expected: a refusal is neither silent nor reported twice.
        ASSERT_EQ(testUi().messages.size(), 1) << file;
        EXPECT_TRUE(testUi().messages[0].startsWith("The cutter settings could not be imported: ")) << file;
    }
    // Nesting that would overflow the parser's stack is refused like any broken file.
    testUi().messages.clear();
    // The refusals in the loop may have written to the log as well; without clearing it the count
    // of one below would mean nothing.
    testUi().logLines.clear();
    import(QStringLiteral("{\"A\":{\"Model\":") + QString::fromLatin1(HostileInput::deepJson()) + u'}' + u'}');
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(
        testUi().messages,
        QStringList{"The cutter settings could not be imported: the text is not a cutter table (it is not JSON)."});
    ASSERT_EQ(testUi().logLines.size(), 1);
    // The box calls the text not JSON, as for other broken files, and only the log tells that the
    // depth was the cause.
    EXPECT_TRUE(testUi().logLines[0].contains("nested deeper")) << testUi().logLines[0].toStdString();
}

// What reaches the box is said in words; the JSON reader's own message (its exception's text) only goes to the log.
TEST(CutterImport, TheReadersOwnWordsGoToTheLogNotToTheBox) {
    CutterDb::create();
    // An error reply, a file cut off in the middle and a web page: three kinds of text that can
    // arrive instead of the settings, all answered with the same sentence.
    for (const char* text : {"401 Unauthorized", R"({"A": {"Model": )", "<html><body>Server Error</body></html>"}) {
        testUi().messages.clear();
        testUi().logLines.clear();
        import(QString::fromUtf8(text));
        EXPECT_EQ(testUi().messages, QStringList{"The cutter settings could not be imported: the text is not a cutter "
                                                 "table (it is not JSON)."})
            << text;
        ASSERT_EQ(testUi().logLines.size(), 1) << text;
        // This is the prefix of the JSON library's parse errors, which shows that its full text is
        // kept for diagnosis.
        EXPECT_TRUE(testUi().logLines[0].contains("[json.exception.parse_error")) << testUi().logLines[0].toStdString();
    }
}

TEST(CutterImport, RefusalsSayWhatIsWrong) {
    // Each pair is a file and the exact reason expected. The second file has six members, one of
    // them unknown, and the reason names the number, so the count is judged before the names. For
    // "MODEL" the reason uses the table's spelling, Model.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"A": {"Model": "m", "Headr": "x"}})",
         "the entry of \"A\" has a member \"Headr\", which is none of Model, Header, Filter, Footer, PostFeed."},
        {R"({"A": {"Model": "m", "Header": "h", "Filter": "f", "Footer": "t", "PostFeed": "1", "X": "x"}})",
         "the entry of \"A\" has more than five members."},
        {R"({"A": {}})", "the entry of \"A\" has none of Model, Header, Filter, Footer, PostFeed."},
        {R"({"A": {"Model": "m", "MODEL": "n"}})", "the entry of \"A\" names Model twice."},
        {R"({"A": {"Footer": [40, "PU~esc~IN;"]}})", "the Footer of \"A\" is a list or an object, not a text."},
    };
    for (const auto& [file, why] : cases) {
        const auto makers = CutterTable::read(QString::fromUtf8(file));
        ASSERT_FALSE(makers) << file;
        EXPECT_EQ(makers.error().toStdString(), why) << file;
    }
}

// Text is stored as the file has it, a leading byte-order mark or U+FFFE included.
TEST(CutterImport, TextSurvivesTheDatabaseExactly) {
    CutterDb::create();
    import(QStringLiteral(R"({"\uFEFFMaker": {"Model": "\uFFFEAB", "Header": "\uFEFFIN;~esc~IN;"}})"));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0][0], QStringLiteral("\uFEFFMaker"));
    EXPECT_EQ(rows()[0][1], QStringLiteral("\uFFFEAB"));
    EXPECT_EQ(rows()[0][2], QStringLiteral("\uFEFFIN;~esc~IN;"));
    ASSERT_TRUE(App::dbconnect());
    // hex() shows the stored bytes themselves. Reading the text alone could hide a mark that was
    // lost when writing or restored when reading.
    RowSet hex = App::db->SelectSQL("SELECT hex(Mfg), hex(Model) FROM Cutter");
    // EFBBBF is U+FEFF in UTF-8, followed by the five letters of Maker; below, EFBFBE is U+FFFE,
    // followed by AB.
    EXPECT_EQ(hex.ColumnAtText(0), "EFBBBF4D616B6572");
    EXPECT_EQ(hex.ColumnAtText(1), "EFBFBE4142");
}

TEST(CutterImport, FailedInsertKeepsTheOldRows) {
    CutterDb::create();
    CutterDb::addRow("Kept", "k", "h", "f", "t", "1");
    // A trigger stands in for a database that refuses the second new row.
    ASSERT_TRUE(App::dbconnect());
    // Alpha is the second maker of the file, so the old row has been removed and Zeta Cut inserted
    // by the time this fires if the import works in file order. ABORT undoes only the failing
    // statement; keeping the old row needs the import as a whole to be rolled back.
    App::db->ExecuteSQL("CREATE TRIGGER refuse BEFORE INSERT ON Cutter WHEN NEW.Mfg = 'Alpha' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    import(kTwoMakers);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0][0], "Kept");
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_TRUE(testUi().messages[0].startsWith("Databae Error: ")) << testUi().messages[0].toStdString();
    // The word comes from the trigger, so the database's own reason reaches the user.
    EXPECT_TRUE(testUi().messages[0].contains("refused"));
}

// CutterDb::create() is left out, so there is nothing to connect to.
TEST(CutterImport, NoDatabase) {
    import(kTwoMakers);
    // last() needs a list that isn't empty. Only the final message is checked, which allows for
    // others before it.
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.last(), "Databae Error:  Could not connect to Database");
}

TEST(CutterImport, TextFormGivesBackTheImportedFile) {
    CutterDb::create();
    import(kTwoMakers);
    const std::optional<Json> original = JsonUtil::parse(kTwoMakers);
    const std::optional<Json> index = JsonUtil::parse(CutterUtilities::GetCutterIndex_Local());
    ASSERT_TRUE(original && index);
    // Equal sizes, together with the lookup of each original maker below, mean that no maker was
    // lost or added.
    ASSERT_EQ(index->size(), original->size());
    // Makers and members are looked up by key, so the comparison doesn't depend on the order in
    // which the text form lists them.
    for (auto it = original->begin(); it != original->end(); ++it) {
        ASSERT_TRUE(index->contains(it.key()));
        for (auto m = it.value().begin(); m != it.value().end(); ++m)
            EXPECT_EQ((*index)[it.key()][m.key()], m.value()) << it.key() << "." << m.key();
    }
}

TEST(CutterImport, SampleServerFileImports) {
    QFile file(TestEnv::sourceDir() + "/tools/fakeservice/data/Update50/sprt/cuttersettings_v2.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CutterDb::create();
    import(QString::fromUtf8(file.readAll()));
    EXPECT_TRUE(testUi().messages.isEmpty()) << testUi().messages.join("\n").toStdString();
    // A lower bound rather than an exact number lets makers be added to the sample file without
    // changing this test.
    EXPECT_GE(rows().size(), 3u);
    EXPECT_TRUE(Module1::VerifyFilter());
}
