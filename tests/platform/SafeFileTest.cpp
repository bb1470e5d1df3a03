// Replacing a file in one step, and reading what is sound of a damaged JSON text.
#include "platform/Json.h"
#include "platform/SafeFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// An unreadable or missing file gives a marker text instead of empty bytes, so it can't pass for a
// file that is merely empty.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(SafeFile, ReplacesTheFileAndKeepsItsPermissions) {
    const QString path = QDir(TestEnv::tempDir()).filePath("settings.json");
    ASSERT_TRUE(SafeFile::write(path, "old"));
    // Set between the two writes, so the check below shows that the second write took over the old
    // file's permissions.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    std::vector<SafeFile::Stage> stages;
    // Pieces of 4 bytes split the 10 bytes into 4, 4 and 2, which gives three PieceWritten stages
    // before AllWritten and Replaced.
    ASSERT_TRUE(SafeFile::write(
        path, "0123456789", nullptr, [&](SafeFile::Stage s) { stages.push_back(s); }, 4));
    EXPECT_EQ(contents(path), "0123456789");
    // The mask leaves out Qt's separate bits for the current user, which are reported beside the
    // owner's and would break the comparison.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    using S = SafeFile::Stage;
    EXPECT_EQ(stages, (std::vector<S>{S::PieceWritten, S::PieceWritten, S::PieceWritten, S::AllWritten, S::Replaced}));
    EXPECT_EQ(QDir(TestEnv::tempDir()).entryList(QDir::Files), QStringList{"settings.json"});
}

TEST(SafeFile, AFailureNamesItsReasonAndCreatesNothing) {
    QString error;
    // The folder does not exist; the write must fail and not create it.
    EXPECT_FALSE(SafeFile::write(QDir(TestEnv::tempDir()).filePath("missing/settings.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QDir(TestEnv::tempDir()).exists("missing"));
}

TEST(SafeFile, WritingWithoutFollowingReplacesALinkAndNeverWritesThroughIt) {
    const QDir dir(TestEnv::tempDir());
    ASSERT_TRUE(SafeFile::write(dir.filePath("target"), "target"));
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("kept.log")));
    QString error;
    ASSERT_TRUE(SafeFile::writeNoFollow(dir.filePath("kept.log"), "new", &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo(dir.filePath("kept.log")).isSymLink());
    EXPECT_EQ(contents(dir.filePath("kept.log")), "new");
    // Writing through the link would have changed this file instead.
    EXPECT_EQ(contents(dir.filePath("target")), "target");
    // Private to the user, and nothing half-written left beside it.
    EXPECT_EQ(QFile::permissions(dir.filePath("kept.log")) & 0x0077, 0);
    // Hidden and system entries are listed too, so a leftover temporary file with a dotted name or
    // a dangling link would show up.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::System | QDir::Hidden), (QStringList{"kept.log", "target"}));
    // Again over the file it made.
    ASSERT_TRUE(SafeFile::writeNoFollow(dir.filePath("kept.log"), "again"));
    EXPECT_EQ(contents(dir.filePath("kept.log")), "again");

    EXPECT_FALSE(SafeFile::writeNoFollow(dir.filePath("missing/kept.log"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(dir.exists("missing"));
}

TEST(JsonSalvage, KeepsTheMembersThatWereCompleteBeforeTheDamage) {
    struct Case {
        const char* name;
        QByteArray text;
        const char* kept; // the result as compact JSON
        bool damaged;
    };
    // Only an outermost object is salvaged; a damaged array or an empty text gives null. A member
    // cut anywhere inside is dropped whole: with b ending in "[1,2", just a is left. Text after a
    // complete object costs no member but still counts as damage.
    const std::vector<Case> cases{
        {"sound", R"({"a":"1","b":{"c":[1,2]}})", R"({"a":"1","b":{"c":[1,2]}})", false},
        {"sound, not an object", "[1,2]", "[1,2]", false},
        {"cut in a nested value", R"({"a":"1","b":{"c":[1,2)", R"({"a":"1"})", true},
        {"cut after a name", R"({"a":"1","b")", R"({"a":"1"})", true},
        {"cut in the first member", R"({"a":"1)", "{}", true},
        {"text after the object", R"({"a":"1"}})", R"({"a":"1"})", true},
        {"a damaged array", "[1,2", "null", true},
        {"empty", "", "null", true},
        {"nested deeper than the limit", "{\"a\":1,\"b\":" + QByteArray(1000, '['), R"({"a":1})", true},
        {"a repeated name keeps the last value", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString damage;
        const Json j = JsonUtil::parseSalvaging(c.text, &damage);
        // Comparing the dumped text checks member order too: the repeated a keeps its first place,
        // before b, with its last value 3.
        EXPECT_EQ(j.dump(), c.kept);
        EXPECT_EQ(!damage.isEmpty(), c.damaged) << damage.toStdString();
    }
}
