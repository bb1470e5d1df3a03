/*
 * Checks the JSON text built from the local cutter table and the splitting of a cutter's name into
 * maker and model. The layout is compared character by character first; then the text is parsed,
 * to show that stored values survive the trip. The name tests set the current cutter, call
 * CleanCutterName and read the parts from the globals in Module1. As those globals outlast a call,
 * the tests put old values there first to see whether they are replaced or kept.
 */
#include "CutterDbFixture.h"
#include "support/QtPrint.h"

#include "data/Module1.h"
#include "platform/Json.h"
#include "support/RecordingUi.h"

#include <gtest/gtest.h>

namespace CU = CutterUtilities;
using CutterDb::Null;

// Lines are joined by a bare carriage return, and a second entry's name has no tab before it. An
// SQL NULL is written as "", while the text NULL stays, which matters to the loaders because only
// the latter keeps a list.
TEST(CutterIndexText, TwoRowsExactLayout) {
    CutterDb::create();
    CutterDb::addRow("A", "m", "h", "f", Null, "0");
    CutterDb::addRow("B", "n", "NULL", "NULL", "NULL", "5");
    const QStringList lines = {
        "{",
        "\t\"A\" : ",
        "\t{",
        "\t\t\"Filter\" : \"f\",",
        "\t\t\"Footer\" : \"\",",
        "\t\t\"Header\" : \"h\",",
        "\t\t\"Model\" : \"m\",",
        "\t\t\"PostFeed\" : \"0\"",
        "\t},",
        "\"B\" : ",
        "\t{",
        "\t\t\"Filter\" : \"NULL\",",
        "\t\t\"Footer\" : \"NULL\",",
        "\t\t\"Header\" : \"NULL\",",
        "\t\t\"Model\" : \"n\",",
        "\t\t\"PostFeed\" : \"5\"",
        "\t}",
        "}",
    };
    EXPECT_EQ(CU::GetCutterIndex_Local(), lines.join('\r'));
}

// The comma belongs between entries, so a single row must close without one.
TEST(CutterIndexText, OneRowClosesWithoutComma) {
    CutterDb::create();
    CutterDb::addRow("Acme", "X", "H", "F", "T", "1");
    EXPECT_EQ(CU::GetCutterIndex_Local(), "{\r\t\"Acme\" : \r\t{\r\t\t\"Filter\" : \"F\",\r\t\t\"Footer\" : \"T\",\r"
                                          "\t\t\"Header\" : \"H\",\r\t\t\"Model\" : \"X\",\r"
                                          "\t\t\"PostFeed\" : \"1\"\r\t}\r}");
}

TEST(CutterIndexText, EveryStoredValueReadsBackAsJson) {
    CutterDb::create();
    // Quotes, the backslash and control characters need JSON escapes, or the text would not parse.
    // <C59> and "|" must come through unchanged, because unescaping and splitting belong to the
    // filling of the rules.
    const QString header = QStringLiteral("say \"hi\"\\ there\r\n\tend\x01\x1f \u00e9 <C59>|x");
    const QString maker = QStringLiteral("Maker \"Q\" \\ Co.");
    CutterDb::addRow(maker, "M~m~a|b|c|usb:1", header, Null, "NULL", "2.5");
    CutterDb::addRow("Second", Null, Null, Null, Null, Null);

    const std::optional<Json> doc = JsonUtil::parse(CU::GetCutterIndex_Local());
    ASSERT_TRUE(doc && doc->is_object());
    ASSERT_EQ(doc->size(), 2u);
    const auto [name, entry] = JsonUtil::memberAt(*doc, 0);
    EXPECT_EQ(name, maker);
    QStringList keys;
    for (auto it = entry->begin(); it != entry->end(); ++it)
        keys << JsonUtil::toQString(it.key());
    EXPECT_EQ(keys, QStringList({"Filter", "Footer", "Header", "Model", "PostFeed"}));
    EXPECT_EQ(JsonUtil::valueText((*entry)["Header"]), header);
    EXPECT_EQ(JsonUtil::valueText((*entry)["Filter"]), "");
    EXPECT_EQ(JsonUtil::valueText((*entry)["Footer"]), "NULL");
    // PostFeed stays a JSON string, and its number is taken from the text later.
    EXPECT_TRUE((*entry)["PostFeed"].is_string());
    const auto [second, secondEntry] = JsonUtil::memberAt(*doc, 1);
    EXPECT_EQ(second, "Second");
    EXPECT_EQ(JsonUtil::valueText((*secondEntry)["Model"]), "");
}

// A first row without a maker makes the whole text empty, even though a complete row follows it.
// No message is shown, as this is not an error of the database.
TEST(CutterIndexText, EmptyWhenNoRowsOrFirstMakerMissing) {
    CutterDb::create();
    EXPECT_EQ(CU::GetCutterIndex_Local(), "");
    CutterDb::addRow(Null, "m", "h", "f", "t", "0");
    CutterDb::addRow("B", "n", "h", "f", "t", "0");
    EXPECT_EQ(CU::GetCutterIndex_Local(), "");
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST(CutterIndexText, NoDatabaseGivesEmptyTextAndKeepsNameParts) {
    Module1::cutterMfg = "OldMfg";
    Module1::cutterModel = "OldModel";
    CutterDb::setCurrentCutter("Acme_X100 (USB)");
    EXPECT_EQ(CU::GetCutterIndex_Local(), "");
    ASSERT_FALSE(testUi().messages.isEmpty());
    EXPECT_EQ(testUi().messages.last(), "Databae Error:  Could not connect to Database");
    EXPECT_EQ(Module1::cutterMfg, "OldMfg");
    EXPECT_EQ(Module1::cutterModel, "OldModel");
}

TEST(CutterIndexText, LocalSettingsChooseTheLocalTable) {
    CutterDb::create();
    CutterDb::addRow("A", "m", "h", "f", "t", "0");
    CU::localsettings = true;
    EXPECT_EQ(CU::GetCutterIndex(), CU::GetCutterIndex_Local());
    // Without this check the comparison above would also pass with two empty texts.
    EXPECT_FALSE(CU::GetCutterIndex().isEmpty());
}

struct NameCase {
    const char* name; // nullptr: no current cutter
    const char* mfg;
    const char* model;
};

// " (USB)" is cut by length, six characters, so without the blank the character before it goes too
// and X100 becomes X10. The maker ends at the first "_", and maker plus "_" is then taken out
// wherever it stands, in any case: Acme_Acme_X100 leaves X100. With an empty maker just "_" is
// taken out, so _X_100 leaves X100.
TEST(CutterNameCleaning, MakerAndModelParts) {
    const NameCase cases[] = {
        {"Acme_X100 (USB)", "Acme", "X100"},
        {"Acme_X100(USB)", "Acme", "X10"},
        {"Acme_X_100", "Acme", "X_100"},
        {"X100", "", "X100"},
        {"_X_100", "", "X100"},
        {"Acme_Acme_X100", "Acme", "X100"},
        {"acme_ACME_X100", "acme", "X100"},
        {"(USB)", "", ""},
        {"A(USB)", "", ""},
        {nullptr, "", ""},
    };
    for (const NameCase& c : cases) {
        // The cutter of the round before must go, or the nullptr case would still see it.
        CU::mycutter.reset();
        if (c.name)
            CutterDb::setCurrentCutter(c.name);
        // An old maker shows that the part is written even when the result is empty.
        Module1::cutterMfg = "stale";
        CU::CleanCutterName();
        EXPECT_EQ(Module1::cutterMfg, c.mfg) << (c.name ? c.name : "no cutter");
        EXPECT_EQ(Module1::cutterModel, c.model) << (c.name ? c.name : "no cutter");
    }
}

// The name is put in upper case to show that it is removed whatever its case.
TEST(CutterNameCleaning, ProgramNameIsRemoved) {
    CutterDb::setCurrentCutter(App::Appname().toUpper() + "Acme_X100 (USB)");
    CU::CleanCutterName();
    EXPECT_EQ(Module1::cutterMfg, "Acme");
    EXPECT_EQ(Module1::cutterModel, "X100");
}
