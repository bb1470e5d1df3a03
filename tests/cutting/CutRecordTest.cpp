// The cut record: its exact lines, escaping of every value, and what it takes from the program's state.
#include "support/QtPrint.h"

#include "data/App.h"
#include "data/Module1.h"
#include "cutting/CutRecord.h"
#include "platform/Json.h"
#include "service/JSONFormatter.h"

#include <gtest/gtest.h>

namespace {

// A complete set of values for the layout tests. Scale_flag, Scale_X, Scale_Y and Software are not
// assigned here, so what the expected text shows for them ("1", two empty strings and "Sorbane")
// comes from the code under test.
Cutting::CutRecordFields sampleFields() {
    Cutting::CutRecordFields f;
    f.Path = QStringLiteral("FF150_T_Windshield");
    f.Date = QStringLiteral("12/16/26");
    f.Template = QStringLiteral("Windshield Strip");
    f.Length = QStringLiteral("58.0");
    f.Width = QStringLiteral("6.0");
    f.f1 = QStringLiteral("Simple");
    f.MainFile_Version = QStringLiteral("5.0.1 (0)");
    f.Extfile1_Version = QStringLiteral("0.008");
    f.Type = QStringLiteral("Tint");
    f.Year = QStringLiteral("2019");
    f.Make = QStringLiteral("Ford");
    f.Model = QStringLiteral("FF150");
    return f;
}

// The count is three opening lines, sixteen fields, the closing brace of the field block, the
// script line and the last brace: 3 + 16 + 3 = 22. The comparison covers field order, indentation
// and the final line feed, so a harmless-looking change of layout fails here.
TEST(CutRecord, IsLaidOutInTwentyTwoLinesExactly) {
    // The spacing is part of what is checked: the fields have blanks around the colon, while the
    // script line has none.
    const QString expected = QStringLiteral("{\n"
                                            "    \"fieldData\" :\n"
                                            "    {\n"
                                            "        \"Path\" : \"FF150_T_Windshield\",\n"
                                            "        \"Date\" : \"12/16/26\",\n"
                                            "        \"Template\" : \"Windshield Strip\",\n"
                                            "        \"Length\" : \"58.0\",\n"
                                            "        \"Width\" : \"6.0\",\n"
                                            "        \"Scale_flag\" : \"1\",\n"
                                            "        \"Scale_X\" : \"\",\n"
                                            "        \"Scale_Y\" : \"\",\n"
                                            "        \"f1\" : \"Simple\",\n"
                                            "        \"MainFile_Version\" : \"5.0.1 (0)\",\n"
                                            "        \"Extfile1_Version\" : \"0.008\",\n"
                                            "        \"Type\" : \"Tint\",\n"
                                            "        \"Year\" : \"2019\",\n"
                                            "        \"Make\" : \"Ford\",\n"
                                            "        \"Model\" : \"FF150\",\n"
                                            "        \"Software\" : \"Sorbane\"\n"
                                            "    },\n"
                                            "    \"script\":\"UploadCutData\"\n"
                                            "}\n");
    const QString text = Cutting::cutRecordText(sampleFields());
    EXPECT_EQ(text, expected);
    // What the exchange posts (laid out once more) is the same bytes.
    EXPECT_EQ(JSONFormatter(text).Format(), text);
}

// One awkward value and its expected written form. The value is what a caller passes in; the
// written form is the text after JSON escaping, given as UTF-8.
struct ValueCase {
    const char* name;
    QString value;
    const char* written; // how the value stands between the quotation marks
};
// GoogleTest finds this overload through the argument's type and prints the case by its name when
// a test fails, instead of a dump of the object's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries no state of its own; it exists so that the cases below can be bound to the test as
// parameters.
class CutRecordValues : public ::testing::TestWithParam<ValueCase> {};

// Whatever a description holds, the record stays 22 lines of valid JSON and the value comes back unchanged.
TEST_P(CutRecordValues, StayInsideTheirStringEscaped) {
    // The same value goes into two fields, so escaping is checked at the first field of the block
    // and at one further down.
    Cutting::CutRecordFields f = sampleFields();
    f.Template = GetParam().value;
    f.Path = GetParam().value;
    const QString text = Cutting::cutRecordText(f);

    const QStringList lines = text.split(u'\n');
    // Splitting at the line feeds gives one part more than there are lines, the last one empty. A
    // raw line feed inside a value would raise the count, and the assertion stops the test before
    // lines are picked by index.
    ASSERT_EQ(lines.size(), 23); // 22 lines, each ended by LF
    EXPECT_TRUE(lines.last().isEmpty());
    // Indexes 0 to 2 are the opening lines, so Path is at 3, Date at 4 and Template at 5.
    EXPECT_EQ(lines[3],
              QStringLiteral("        \"Path\" : \"") + QString::fromUtf8(GetParam().written) + QStringLiteral("\","));
    EXPECT_EQ(lines[5], QStringLiteral("        \"Template\" : \"") + QString::fromUtf8(GetParam().written) +
                            QStringLiteral("\","));
    // Carriage returns and tabs must appear as escapes only; the layout itself indents with blanks
    // and ends its lines with a plain line feed.
    EXPECT_FALSE(text.contains(u'\r'));
    EXPECT_FALSE(text.contains(u'\t'));

    const auto json = JsonUtil::parse(text);
    ASSERT_TRUE(json) << text.toStdString();
    // Escaping is checked in both directions: the written form above, and here the parsed value
    // against the original.
    EXPECT_EQ(JsonUtil::valueText((*json)["fieldData"]["Template"]), GetParam().value);
    // A quotation mark that got out unescaped could end its string early and add or swallow
    // fields, so the field count has to stay at sixteen.
    EXPECT_EQ((*json)["fieldData"].size(), 16u);
    EXPECT_EQ((*json)["script"], "UploadCutData");
    EXPECT_EQ(JSONFormatter(text).Format(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, CutRecordValues,
    ::testing::Values(ValueCase{"plain", QStringLiteral("Hood"), "Hood"}, ValueCase{"empty", QString(), ""},
                      ValueCase{"punctuation", QStringLiteral("Door, {front} [L]: 2"), "Door, {front} [L]: 2"},
                      ValueCase{"quote", QStringLiteral("12\" strip"), "12\\\" strip"},
                      ValueCase{"backslash", QStringLiteral("A\\B\\"), "A\\\\B\\\\"},
                      ValueCase{"backslashBeforeQuote", QStringLiteral("x\\\"},{"), "x\\\\\\\"},{"},
                      ValueCase{"controls", QStringLiteral("a\tb\r\nc") + QChar(0x01), "a\\tb\\r\\nc\\u0001"},
                      ValueCase{"blanksKept", QStringLiteral("  padded  "), "  padded  "},
                      ValueCase{"unicode", QStringLiteral("Türgriff – 日本 🚗"), "Türgriff – 日本 🚗"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutRecord, DateIsTheShortDateWithoutTheTime) {
    const QDateTime at(QDate(2026, 12, 16), QTime(13, 5, 22));
    EXPECT_EQ(Cutting::cutRecordDate(at, QLocale(QLocale::English, QLocale::UnitedStates)), u"12/16/26");
    EXPECT_EQ(Cutting::cutRecordDate(at, QLocale(QLocale::German, QLocale::Germany)), u"16.12.26");
    const QString date = Cutting::cutRecordDate(at, QLocale(QLocale::French, QLocale::France));
    EXPECT_TRUE(date.contains(u"16")) << date.toStdString();
    EXPECT_FALSE(date.contains(u',') || date.contains(u"13:05"));
}

// Reading the record back, field by field.
QString field(const QString& record, const char* key) {
    // Text that is not JSON gives a marker string instead of reading from an empty result, so the
    // comparison fails with a message that explains itself.
    const auto json = JsonUtil::parse(record);
    return json ? JsonUtil::valueText((*json)["fieldData"][key]) : QStringLiteral("<not JSON>");
}

// The record draws on two sources: path, description, length, width and the two scale values come
// from the arguments, while the mode, vehicle and versions come from program state. Leading blanks
// and quotation marks in the arguments have to survive unchanged, so nothing is trimmed on the
// way.
TEST(CutRecord, BuildCutDataTakesTheArgumentsAndTheProgramsStateAsTheyAre) {
    Module1::setting = QStringLiteral("Advanced");
    // Read by position: the first four entries turn up as Type, Year, Make and Model. The two
    // empty ones at the end have no field in the record.
    Module1::currentValue = {QStringLiteral("Shield"),
                             QStringLiteral("2016"),
                             QStringLiteral("Honda"),
                             QStringLiteral("HC2016"),
                             QString(),
                             QString()};
    // Taken before the record is built, because midnight may pass between the call and the check.
    const QDate before = QDate::currentDate();

    const QStringList result =
        Cutting::BuildCutData(QStringLiteral("HC2016_S_Hood"), QStringLiteral(" Hood \"full\" "),
                              QStringLiteral("60.0"), QStringLiteral(" 20.0"), QStringLiteral("-.10"), QString());

    // The list holds the record first and an empty string second. The size is asserted because
    // both places are read by index.
    ASSERT_EQ(result.size(), 2);
    EXPECT_TRUE(result[1].isEmpty());
    const QString& r = result[0];
    // The quotation marks in the description are escaped within their line, so the number of lines
    // does not change.
    EXPECT_EQ(r.count(u'\n'), 22);
    EXPECT_EQ(field(r, "Path"), u"HC2016_S_Hood");
    EXPECT_EQ(field(r, "Template"), u" Hood \"full\" ");
    EXPECT_EQ(field(r, "Length"), u"60.0");
    EXPECT_EQ(field(r, "Width"), u" 20.0");
    EXPECT_EQ(field(r, "Scale_flag"), u"1");
    EXPECT_EQ(field(r, "Scale_X"), u"-.10");
    EXPECT_EQ(field(r, "Scale_Y"), u"");
    EXPECT_EQ(field(r, "f1"), u"Advanced");
    // Built from the program's own version numbers, so this check still holds after they are
    // raised. The form is that of the sample above, "5.0.1 (0)".
    EXPECT_EQ(field(r, "MainFile_Version"), QStringLiteral("%1.%2.%3 (%4)")
                                                .arg(App::MajorVersion)
                                                .arg(App::MinorVersion)
                                                .arg(App::BugVersion)
                                                .arg(App::NonReleaseVersion));
    EXPECT_EQ(field(r, "Extfile1_Version"), u"0.008");
    EXPECT_EQ(field(r, "Type"), u"Shield");
    EXPECT_EQ(field(r, "Year"), u"2016");
    EXPECT_EQ(field(r, "Make"), u"Honda");
    EXPECT_EQ(field(r, "Model"), u"HC2016");
    EXPECT_EQ(field(r, "Software"), u"Sorbane");
    const QString date = field(r, "Date");
    // Either date is accepted: the day before the call or the day now. They differ only when the
    // test runs across midnight.
    EXPECT_TRUE(date == Cutting::cutRecordDate(before.startOfDay()) ||
                date == Cutting::cutRecordDate(QDateTime::currentDateTime()))
        << date.toStdString();
}

// With the vehicle list empty there are no entries to read for Type, Year, Make and Model. The
// record must still have its sixteen fields, with empty strings for those without a value, instead
// of failing or leaving them out.
TEST(CutRecord, EmptyStateStillGivesTheWholeRecord) {
    Module1::setting.clear();
    Module1::currentValue.clear();

    const QString r = Cutting::BuildCutData(QString(), QString(), QString(), QString(), QString(), QString())[0];

    const auto json = JsonUtil::parse(r);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["fieldData"].size(), 16u);
    for (const char* key : {"Path", "Template", "f1", "Type", "Year", "Make", "Model", "Scale_X", "Scale_Y"})
        EXPECT_EQ((*json)["fieldData"][key], "") << key;
    EXPECT_EQ(r.count(u'\n'), 22);
}

} // namespace
