/*
 * Checks how a film type and model id become request folders, and how a JSON reply fills list rows
 * with previews. The folder tests compare the result for three document kinds with literal paths,
 * after storing a user name in the shared settings. The preview tests go through a small row
 * holder that passes its paths to matchPreviews, copies back the previews found and returns the
 * status. An empty status means success; with the others the rows must stay as they were.
 */
#include "support/QtPrint.h"
#include "platform/Settings.h"
#include "service/TemplateData.h"
#include "support/HostileInput.h"

#include <gtest/gtest.h>
#include <vector>

using TemplateData::Document;

TEST(TemplateData, FoldersByFilmTypeAndModelId) {
    Settings s = Settings::get();
    // The custom type's folder is "/Client/" plus this name, so it must be stored before the first
    // folder call.
    s.fileServerUser = QStringLiteral("sorban_tst");
    Settings::set(s);
    // The first two characters of the id each make one level, with their case kept: "ab7" gives
    // "a/b/". A missing character leaves its level empty, so "7" gives "7//". The type is matched
    // ignoring case, custom ignores the id, and an unknown type gives an empty folder.
    struct Case {
        const char* type;
        const char* id;
        const char* list;
        const char* plt;
        const char* preview;
    } cases[] = {
        {"Tint", "AB123", "/Update50/tmplt/t/A/B/", "/Update50/plt/tint/A/B/", "/Update50/preview/tint/A/B/"},
        {"TINT", "AB123", "/Update50/tmplt/t/A/B/", "/Update50/plt/tint/A/B/", "/Update50/preview/tint/A/B/"},
        {"tInt", "ab7", "/Update50/tmplt/t/a/b/", "/Update50/plt/tint/a/b/", "/Update50/preview/tint/a/b/"},
        {"Shield", "AB123", "/Update50/tmplt/s/A/B/", "/Update50/plt/shield/A/B/", "/Update50/preview/shield/A/B/"},
        {"shield", "7", "/Update50/tmplt/s/7//", "/Update50/plt/shield/7//", "/Update50/preview/shield/7//"},
        {"Tint", "", "/Update50/tmplt/t///", "/Update50/plt/tint///", "/Update50/preview/tint///"},
        {"custom", "AB123", "/Client/sorban_tst/", "/Client/sorban_tst/", "/Client/sorban_tst/"},
        {"CUSTOM", "X", "/Client/sorban_tst/", "/Client/sorban_tst/", "/Client/sorban_tst/"},
        {"Universal", "AB123", "", "", ""},
        {"PPF", "AB123", "", "", ""},
        {"", "AB123", "", "", ""},
        // Characters that would change the request's path stay inside the folder.
        {"Tint", "../x", "/Update50/tmplt/t/%2E/%2E/", "/Update50/plt/tint/%2E/%2E/",
         "/Update50/preview/tint/%2E/%2E/"},
        {"Tint", "/?", "/Update50/tmplt/t/%2F/%3F/", "/Update50/plt/tint/%2F/%3F/", "/Update50/preview/tint/%2F/%3F/"},
    };
    for (const Case& c : cases) {
        const QString type = QString::fromUtf8(c.type);
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(TemplateData::folder(Document::TemplateList, type, id), c.list) << c.type << " " << c.id;
        EXPECT_EQ(TemplateData::folder(Document::PlotterData, type, id), c.plt) << c.type << " " << c.id;
        EXPECT_EQ(TemplateData::folder(Document::Previews, type, id), c.preview) << c.type << " " << c.id;
    }
}

TEST(TemplateData, FolderTakesCharactersNotCodeUnits) {
    // This character takes two UTF-16 units in a QString. Splitting by unit would use up both
    // levels on its halves and lose the "Z"; taken whole, it becomes four escaped UTF-8 bytes in
    // the first level.
    const QString car = QString::fromUcs4(U"\U0001F697");
    EXPECT_EQ(TemplateData::folder(Document::TemplateList, "tint", car + "Z"), "/Update50/tmplt/t/%F0%9F%9A%97/Z/");
}

namespace {

struct Rows {
    std::vector<std::pair<QString, QString>> rows; // path, preview
    // Gives the rows what the reply has for them; answers the status.
    QString apply(const QString& reply) {
        // The paths go in row order, because the previews that come back are matched to rows by
        // index.
        QStringList paths;
        for (const auto& r : rows)
            paths << r.first;
        const TemplateData::PreviewRows match = TemplateData::matchPreviews(reply, paths);
        for (size_t r = 0; r < match.previews.size(); ++r) {
            // A row without a match keeps its old preview.
            if (match.previews[r])
                rows[r].second = *match.previews[r];
        }
        return match.status;
    }
    QStringList previews() const {
        QStringList out;
        for (const auto& r : rows)
            out << r.second;
        return out;
    }
};

} // namespace

TEST(TemplateData, PreviewsMatchPathsIgnoringCaseAndTheLaterWins) {
    Rows list{{{"FRONT DOOR", "old1"}, {"Hood", "old2"}, {"front door", "old3"}, {"Roof", "old4"}}};
    const QString reply = QStringLiteral(R"([
        {"Path": "Front Door", "PreviewB64": "first"},
        {"Path": "Hood", "PreviewB64": "<B64>hood</B64>", "Other": 1},
        {"Path": "Trunk", "PreviewB64": "unused"},
        {"Path": "front DOOR", "PreviewB64": "second"},
        {"Path": "Roof"}
    ])");
    // "Roof" matches a row but has no preview: the document is refused whole.
    EXPECT_EQ(list.apply(reply), "error.Format");
    // The first three rows had usable entries, yet none of them was changed.
    EXPECT_EQ(list.previews(), QStringList({"old1", "old2", "old3", "old4"}));

    Rows ok{{{"FRONT DOOR", "old1"}, {"Hood", "old2"}, {"front door", "old3"}, {"Trunk lid", "old4"}}};
    // "Trunk" may lack a preview here because no row has that path; "Trunk lid" does not count as
    // a match.
    const QString good = QStringLiteral(R"([
        {"Path": "Front Door", "PreviewB64": "first"},
        {"Path": "Hood", "PreviewB64": "<B64>hood</B64>", "Other": 1},
        {"Path": "Trunk"},
        {"Path": "front DOOR", "PreviewB64": "second"}
    ])");
    EXPECT_EQ(ok.apply(good), "");
    // Rows 0 and 2 differ only in case, so both take "first" and then "second".
    EXPECT_EQ(ok.previews(), QStringList({"second", "<B64>hood</B64>", "second", "old4"}));
}

TEST(TemplateData, PreviewFailuresLeaveTheRows) {
    struct Case {
        const char* reply;
        const char* result;
    } cases[] = {
        {"[]", ""},
        {"error.NotFound", "no Previews"},
        {"error.Network", "error.Network"},
        {"", "error.Format"},
        {"<html>Internal Server Error</html>", "error.Format"},
        {R"({"Path": "A", "PreviewB64": "x"})", "error.Format"},
        {R"([{"Path": "A", "PreviewB64": "x"}, 5])", "error.Format"},
        {R"([{"Path": "A", "PreviewB64": "x"}, {"path": "B"}])", "error.Format"},
        {R"([{"Path": "A", "PreviewB64": 7}])", "error.Format"},
        {R"([{"Path": "A", "PreviewB64": "x"})", "error.Format"},
    };
    for (const Case& c : cases) {
        // Several bad replies start with a valid entry for "A", so "keep" also shows that nothing
        // was applied before the error.
        Rows list{{{"A", "keep"}, {"B", "keep"}}};
        EXPECT_EQ(list.apply(QString::fromUtf8(c.reply)), c.result) << c.reply;
        EXPECT_EQ(list.previews(), QStringList({"keep", "keep"})) << c.reply;
    }
    // Nesting that would overflow the parser's stack is a malformed document like any other.
    Rows list{{{"A", "keep"}}};
    EXPECT_EQ(list.apply(QString::fromLatin1(HostileInput::deepJson())), "error.Format");
    EXPECT_EQ(list.previews(), QStringList({"keep"}));
}
