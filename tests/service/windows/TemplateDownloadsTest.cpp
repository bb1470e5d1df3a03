// A vehicle's template documents from the stand-in file server's samples, by film type.
#include "support/QtPrint.h"

#include "data/Module1.h"
#include "platform/Json.h"
#include "platform/widgets/Listbox.h"
#include "service/HTTP.h"
#include "service/TemplateData.h"
#include "service/windows/TemplatePreviews.h"
#include "support/FakeServiceFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class TemplateDownloads : public FakeServiceFixture {
protected:
    void SetUp() override {
        FakeServiceFixture::SetUp();
        HTTP::CreateConnections();
        // Six empty entries give selectType an index 0 to write to, and clear the type a previous
        // test left in this static list.
        Module1::currentValue = QStringList(6, QString());
    }
    void selectType(const QString& type) { Module1::currentValue[0] = type; }
    // With no request recorded this gives an empty string, so the comparison fails with a message
    // instead of calling back() on an empty list.
    std::string lastTarget() {
        const auto r = service().requests();
        return r.empty() ? std::string() : r.back().target;
    }
    // The "Path" members of a document, in order.
    static QStringList paths(const QString& reply) {
        QStringList out;
        const auto doc = JsonUtil::parse(reply);
        // A reply that is no JSON array, such as an error text, becomes a single entry holding its
        // first 60 characters, so a failed comparison prints what came back.
        if (!doc || !doc->is_array())
            return {QStringLiteral("<not an array: ") + reply.left(60) + u'>'};
        for (const Json& e : *doc)
            out << JsonUtil::valueText(e.value("Path", Json()));
        return out;
    }
};

} // namespace

TEST_F(TemplateDownloads, FoldersByFilmType) {
    // The folders come from the id's first two characters: HC2016 lies in H/C. The list uses a
    // one-letter type folder (t, s), the PLT document the whole word (tint, shield). "TINT" and
    // "shield" show that case does not matter. Custom has no such folders, and both calls ask for
    // the same document.
    struct Case {
        const char* type;
        const char* id;
        const char* listTarget;
        const char* pltTarget;
        QStringList paths;
    } cases[] = {
        {"Tint",
         "HC2016",
         "/Update50/tmplt/t/H/C/HC2016.json",
         "/Update50/plt/tint/H/C/HC2016.json",
         {"HC2016_T_FrontDoorL", "HC2016_T_FrontDoorR", "HC2016_T_RearWindow"}},
        {"TINT",
         "FF150",
         "/Update50/tmplt/t/F/F/FF150.json",
         "/Update50/plt/tint/F/F/FF150.json",
         {"FF150_T_Windshield", "FF150_T_RearSlider"}},
        {"shield",
         "HC2016",
         "/Update50/tmplt/s/H/C/HC2016.json",
         "/Update50/plt/shield/H/C/HC2016.json",
         {"HC2016_S_Hood", "HC2016_S_MirrorL"}},
        {"Custom", "TV003", "/Client/sorban_tst/TV003.json", "/Client/sorban_tst/TV003.json", {"TV003_C_Headlight"}},
    };
    for (const Case& c : cases) {
        selectType(c.type);
        const QString list = Module1::getTemplateInfo(c.id);
        // Must come before getPLTInfo, whose request then becomes the last one.
        EXPECT_EQ(lastTarget(), c.listTarget) << c.type;
        EXPECT_EQ(paths(list), c.paths) << c.type;
        const QString plt = Module1::getPLTInfo(c.id);
        EXPECT_EQ(lastTarget(), c.pltTarget) << c.type;
        EXPECT_EQ(paths(plt), c.paths) << c.type;
        const auto doc = JsonUtil::parse(plt);
        // An ASSERT, because the next line indexes element 0, which an empty or unparsed document
        // does not have.
        ASSERT_TRUE(doc && doc->is_array() && !doc->empty()) << c.type;
        EXPECT_TRUE(JsonUtil::valueText((*doc)[0]["hpgl"]).startsWith("IN;PU")) << c.type;
    }
}

TEST_F(TemplateDownloads, TypesWithoutAFolderAskNothing) {
    // These types give the same error text as a dropped connection, so the empty request log after
    // the loop is what shows that nothing was sent.
    for (const char* type : {"Universal", "PPF", ""}) {
        selectType(type);
        EXPECT_EQ(Module1::getTemplateInfo("HC2016"), "error.Network") << type;
        EXPECT_EQ(Module1::getPLTInfo("HC2016"), "error.Network") << type;
    }
    EXPECT_TRUE(service().requests().empty());
}

TEST_F(TemplateDownloads, FailuresPassThrough) {
    selectType("Tint");
    EXPECT_EQ(Module1::getTemplateInfo("ZZ404"), "error.NotFound");
    // The target shows that the error followed a real request, unlike the types without a folder.
    EXPECT_EQ(lastTarget(), "/Update50/tmplt/t/Z/Z/ZZ404.json");
    // From here the pattern matches every target. HC2016 has a Tint PLT document, so the error
    // below comes from the lost connection and not from a missing file.
    service().dropConnection(".*");
    EXPECT_EQ(Module1::getPLTInfo("HC2016"), "error.Network");
}

TEST_F(TemplateDownloads, AModelIdCannotLeaveItsFolder) {
    selectType("Tint");
    // Sent raw, the ".." parts would climb out of the type's folder, and a trailing "?" would turn
    // an appended ".json" into a query.
    for (const char* id : {"X/../../sprt/Vehicles.mer?", "./../../sprt/Vehicles.mer", "..", "H#C"}) {
        service().clearRequests();
        EXPECT_TRUE(Module1::getTemplateInfo(id).startsWith("error")) << id;
        // An id refused without a request passes too; a request that is sent must stay below the
        // type's folder.
        for (const auto& r : service().requests()) {
            // rfind with position 0 can match at the start alone, so this tests for a prefix.
            EXPECT_EQ(r.target.rfind("/Update50/tmplt/t/", 0), 0u) << id << " " << r.target;
            EXPECT_EQ(r.target.find("/sprt/"), std::string::npos) << id << " " << r.target;
        }
    }
}

// Characters that would end the path or start a query or fragment stay characters of the file's name.
TEST_F(TemplateDownloads, AModelIdIsOneEncodedFileName) {
    selectType("Tint");
    // The two folder characters are encoded one by one: "a?b" gives the folders a and %3F, then
    // the file a%3Fb.json. The slash in "AB 1/2" becomes %2F and so adds no folder level.
    const std::pair<const char*, const char*> cases[] = {
        {"a?b", "/Update50/tmplt/t/a/%3F/a%3Fb.json"},
        {"H#C", "/Update50/tmplt/t/H/%23/H%23C.json"},
        {"50%", "/Update50/tmplt/t/5/0/50%25.json"},
        {"AB 1/2", "/Update50/tmplt/t/A/B/AB%201%2F2.json"},
    };
    for (const auto& [id, target] : cases) {
        service().clearRequests();
        Module1::getTemplateInfo(id);
        EXPECT_EQ(lastTarget(), target) << id;
    }
}

TEST_F(TemplateDownloads, PreviewsFromTheServerReachTheirRows) {
    selectType("tint");
    // The second path differs from the server's spelling in case, and the third has no preview
    // there; "old" shows whether a row was written.
    std::vector<std::pair<QString, QString>> rows{
        {"HC2016_T_RearWindow", "old"}, {"hc2016_t_frontdoorl", "old"}, {"Other", "old"}};
    const QStringList paths{rows[0].first, rows[1].first, rows[2].first};
    const TemplateData::PreviewRows match =
        TemplateData::matchPreviews(TemplateData::fetch(TemplateData::Document::Previews, "HC2016"), paths);
    EXPECT_EQ(match.status, "");
    // The result holds one entry per path in the order given, and the loop below relies on that
    // size.
    ASSERT_EQ(match.previews.size(), 3u);
    for (size_t r = 0; r < 3; ++r) {
        // An entry without a value means no preview was found, and the row keeps its text.
        if (match.previews[r])
            rows[r].second = *match.previews[r];
    }
    EXPECT_EQ(lastTarget(), "/Update50/preview/tint/H/C/HC2016.json");
    // Each preview is a PNG picture in Base64.
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(QByteArray::fromBase64(rows[size_t(r)].second.toLatin1()).startsWith("\x89PNG")) << r;
    EXPECT_EQ(rows[2].second, "old");

    EXPECT_EQ(TemplateData::matchPreviews(TemplateData::fetch(TemplateData::Document::Previews, "KS714"), paths).status,
              "no Previews");
}

TEST_F(TemplateDownloads, PreviewsGoIntoColumnFourOfTheTemplateList) {
    selectType("Shield");
    Listbox list;
    list.setColumnCount(9);
    // Rows 0 and 3 name one template in different case, row 1 names none, and the hood comes after
    // the mirror. "before" marks a cell that was not written.
    for (const char* path : {"HC2016_S_MirrorL", "Unlisted", "hc2016_s_hood", "HC2016_S_MIRRORL"}) {
        list.AddRow(QString::fromUtf8(path));
        list.setCellValueAt(list.LastAddedRowIndex(), 4, "before");
    }
    EXPECT_EQ(Module1::PopulateListBoxBase64JSON(list, "HC2016"), "");
    EXPECT_EQ(lastTarget(), "/Update50/preview/shield/H/C/HC2016.json");
    const QString mirror = list.CellValueAt(0, 4);
    EXPECT_TRUE(QByteArray::fromBase64(mirror.toLatin1()).startsWith("\x89PNG"));
    EXPECT_EQ(list.CellValueAt(1, 4), "before");
    EXPECT_NE(list.CellValueAt(2, 4), "before");
    // Two different pictures show that rows are matched by path, not all given the same one.
    EXPECT_NE(list.CellValueAt(2, 4), mirror);
    EXPECT_EQ(list.CellValueAt(3, 4), mirror);

    // A later element for the same path wins; a missing document leaves every row.
    service().failWith(
        "/Update50/preview/shield/H/C/HC2016.json", 200,
        R"([{"Path":"hc2016_s_mirrorl","PreviewB64":"one"},{"Path":"HC2016_S_MirrorL","PreviewB64":"two"}])");
    // The 200 reply set above replaces the sample document. Its two elements differ in the case of
    // the path alone, so both count for rows 0 and 3.
    EXPECT_EQ(Module1::PopulateListBoxBase64JSON(list, "HC2016"), "");
    EXPECT_EQ(list.CellValueAt(0, 4), "two");
    EXPECT_EQ(list.CellValueAt(3, 4), "two");
    EXPECT_EQ(Module1::PopulateListBoxBase64JSON(list, "ZZ9"), "no Previews");
    EXPECT_EQ(list.CellValueAt(0, 4), "two");
    EXPECT_EQ(list.CellValueAt(1, 4), "before");
}
