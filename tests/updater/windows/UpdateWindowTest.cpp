// The update window: built from its form, offered versions by the checker (through the host it registers),
// showing notices, notes and pictures, downloading, verifying and unpacking against the stand-in update host,
// and skipping, cancelling and errors. Each stage is rendered to screenshots/update-window-*.png.
#include "updater/windows/RoreUpdateWindow.h"

#include "updater/ScriptedServer.h"
#include "updater/UpdaterFixture.h"
#include "data/App.h"
#include "platform/Localization.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/HTMLViewer.h"
#include "platform/widgets/PopupMenu.h"
#include "service/URLConnection.h"
#include "updater/HTTPSocketAsync.h"
#include "updater/RoreLocale.h"
#include "updater/windows/UpdateWindowControls.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

using namespace UpdaterTest;
using FakeService::ArchiveEntry;
using Rore::UpdateChecker;
using Stage = RoreUpdateWindow::Stage;
using Type = FakeService::ArchiveEntry::Type;

namespace {

std::string png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont("Sans", 40, QFont::Bold));
    p.drawText(image.rect(), Qt::AlignCenter, "Sorbane");
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string program() {
    return FakeService::makeZip(UpdaterFixture::programEntries("new"));
}

class WindowTest : public UpdaterFixture {
public:
    void SetUp() override {
        UpdaterFixture::SetUp();
        // The real window, not the fixture's recording one.
        Rore::setUpdateWindowHost(previousHost);
        Seams::active().showURL = [this](const QUrl& url) { browser << url.toString(); };
    }
    void TearDown() override {
        // A window left ready to install would install when it is let go after the test.
        if (RoreUpdateWindow::exists()) {
            if (const Rore::UpdateInitiaterPtr installer = RoreUpdateWindow::instance()->Initiater())
                installer->Cancel();
        }
        UpdaterFixture::TearDown();
    }

    std::string url(const std::string& kind, const std::string& name) {
        return service().baseUrl() + "/upgrade/sorbane/v1/" + kind + "/" + name;
    }
    // A manifest entry offering the package of that name (with its real digest unless one is given).
    std::string offer(const std::string& version, const std::string& package, const std::string& more = {},
                      std::optional<std::string> hash = std::nullopt) {
        std::string bytes;
        {
            std::lock_guard lock(host().mutex);
            const auto kind = host().files.find("packages");
            if (kind != host().files.end() && kind->second.count(package))
                bytes = kind->second.at(package).body;
        }
        return R"({"Version": ")" + version + R"(", "AppName": "Sorbane", "ReleaseNotes": "<h2>)" + version +
               R"(</h2><p>Faster cuts.</p>", )" + (more.empty() ? "" : more + ", ") +
               R"("LinuxBinary64bit": {"URL": ")" + url("packages", package) + R"(", "Hash": ")" +
               hash.value_or(FakeService::md5Hex(bytes)) + R"(", "ExecutableName": "sorbane"}})";
    }
    // Runs a check of this manifest; the checker opens the window.
    RoreUpdateWindow* open(const std::vector<std::string>& entries) {
        serveSigned(list(entries));
        checker = makeChecker();
        check(checker);
        EXPECT_TRUE(RoreUpdateWindow::exists());
        return RoreUpdateWindow::exists() ? RoreUpdateWindow::instance() : nullptr;
    }
    struct NotesPage {
        const char* name;
        std::string page;
    };
    // Opens the window offering one version per page, the newest first, each with its notes at its page's URL.
    RoreUpdateWindow* openWithNotes(const std::vector<NotesPage>& pages) {
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            host().addNotes(pages[i].name, pages[i].page);
            entries.push_back(R"({"Version": "5.)" + std::to_string(pages.size() - i) +
                              R"(", "AppName": "Sorbane", "ReleaseNotes": ")" + url("notes", pages[i].name) +
                              R"(\n<p>Stored</p>", "LinuxBinary64bit": {"URL": "https://h/p.zip", "Hash": "0", )"
                              R"("ExecutableName": "s"}})");
        }
        return open(entries);
    }
    // Selects a row and waits until the notes page it names is shown.
    static bool showNotesOf(RoreUpdateWindow* w, int row) {
        w->pumUpdates().setSelectedRowIndex(row);
        const Rore::UpdateInformationPtr shown = w->CurrentUpdate();
        return shown != nullptr && waitFor([&] {
                   return !shown->ReleaseNotesFromURL().isEmpty() &&
                          w->hvNotes().PageSource() == shown->ReleaseNotesFromURL();
               });
    }
    // Presses the install button and waits for the stage to leave Downloading.
    void install(RoreUpdateWindow* w) {
        w->btnOK().Press();
        EXPECT_TRUE(waitFor([&] { return w->CurrentStage() != Stage::Downloading; }, 20000));
    }
    static QStringList versions(RoreUpdateWindow* w) {
        QStringList v;
        for (int i = 0; i < w->pumUpdates().RowCount(); ++i)
            v << w->pumUpdates().RowValueAt(i);
        return v;
    }
    static QStringList temporaryFolders() { return QDir(tmpDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    static void closeAndSettle() {
        Module1::CloseWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<UpdateChecker> checker;
    QStringList browser;
};

} // namespace

// --- The window and its form ---

TEST_F(WindowTest, ABuiltWindowShowsItsFormAndRunsNoHandler) {
    Localization::setCurrentLanguage("en");
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(RoreUpdateWindow::instance(), w);
    EXPECT_EQ(w->Title(), "Update Available");
    EXPECT_EQ(w->Width(), 800);
    EXPECT_EQ(w->Height(), 600);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()); // not resizeable
    EXPECT_FALSE(w->isModal());

    EXPECT_EQ(w->CurrentStage(), Stage::ChoosingUpdate);
    EXPECT_TRUE(w->DeleteOnCancel().isEmpty());
    EXPECT_TRUE(w->DeleteOnClose().isEmpty());
    EXPECT_FALSE(w->Loading());
    EXPECT_EQ(w->Checker(), nullptr);
    EXPECT_EQ(w->CurrentUpdate(), nullptr);
    EXPECT_EQ(w->SelectedUpdate(), nullptr);
    EXPECT_EQ(w->Initiater(), nullptr);
    EXPECT_EQ(w->BackgroundImage(), nullptr);

    // Controls in creation order, with their places, captions and first states.
    const struct {
        const char* name;
        QRect place;
        const char* text;
        bool visible;
        int tab;
    } controls[] = {
        {"btnOK", {630, 555, 150, 20}, "Install Update", true, 2},
        {"btnCancel", {468, 555, 150, 20}, "Remind Me Later", true, 3},
        {"btnSkipVersion", {149, 555, 150, 20}, "Skip Version", true, 4},
        {"lblMain", {149, 14, 631, 20}, "Untitled", true, 5},
        {"lblSecondary", {149, 39, 631, 25}, "Untitled", true, 6},
        {"Label1", {149, 64, 631, 20}, "Release Notes:", true, 7},
        {"lblInstallMessage", {149, 555, 294, 30}, "Downloading...", false, 8},
        {"pbProgress", {20, 555, 117, 20}, "", false, 8},
        {"shZipper", {}, "", false, 0},
        {"hvNewWindow", {-345, 119, 300, 200}, "", false, 9},
        {"lblVersions", {20, 64, 117, 20}, "Available Versions:", true, 10},
        {"pumUpdates", {36, 87, 101, 20}, "updates", true, 11},
        {"tmrTimeout", {}, "", false, 0},
        {"hsSocket", {}, "", false, 0},
        {"hvNotes", {149, 84, 631, 445}, "", true, 1},
    };
    ASSERT_EQ(w->Controls().size(), std::size(controls));
    for (size_t i = 0; i < std::size(controls); ++i) {
        Control* c = w->Controls()[i];
        EXPECT_EQ(c->Name(), controls[i].name);
        if (!c->widget())
            continue;
        EXPECT_EQ(c->Bounds(), controls[i].place) << controls[i].name;
        EXPECT_EQ(c->widget()->isVisibleTo(w), controls[i].visible) << controls[i].name;
        EXPECT_EQ(c->TabIndex(), controls[i].tab) << controls[i].name;
        if (auto* b = dynamic_cast<PushButton*>(c)) {
            EXPECT_EQ(b->Caption(), controls[i].text);
        }
        if (auto* l = dynamic_cast<Label*>(c)) {
            EXPECT_EQ(l->Text(), controls[i].text);
        }
    }
    EXPECT_TRUE(w->btnOK().Default());
    EXPECT_TRUE(w->btnCancel().Cancel());
    EXPECT_EQ(w->pumUpdates().SelectedRowValue(), "updates");
    EXPECT_EQ(w->tmrTimeout().Period(), 5000);
    EXPECT_EQ(w->tmrTimeout().RunMode(), 0);
    EXPECT_EQ(w->shZipper().Mode, 1);
    EXPECT_EQ(w->pbProgress().MaximumValue(), 100);
    TestEnv::renderToPng(w, "update-window-new");

    closeAndSettle();
    EXPECT_FALSE(RoreUpdateWindow::exists());
    EXPECT_NE(RoreUpdateWindow::instance(), nullptr); // a new one
    EXPECT_EQ(RoreUpdateWindow::instance()->CurrentStage(), Stage::ChoosingUpdate);
}

TEST_F(WindowTest, TheWindowSpeaksTheUsersLanguageWhereATranslationExists) {
    Localization::addTranslations(
        "de", {{"RoreLocale.kWindowTitle", "Aktualisierung"}, {"RoreLocale.kInstallButton", "Installieren"}});
    Localization::setCurrentLanguage("de_DE");
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    EXPECT_EQ(w->Title(), "Aktualisierung");
    EXPECT_EQ(w->btnOK().Caption(), "Installieren");
    EXPECT_EQ(w->btnCancel().Caption(), "Remind Me Later");
}

TEST_F(WindowTest, AppNameReadsThisApplicationUntilSet) {
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    EXPECT_EQ(w->AppName(), "this application");
    w->setAppName("Sorbane");
    EXPECT_EQ(w->AppName(), "Sorbane");
    w->setAppName("");
    EXPECT_EQ(w->AppName(), "this application");
}

// --- Choosing a version and showing it ---

TEST_F(WindowTest, SeveralVersionsAreListedFromTheHighestByNumber) {
    RoreUpdateWindow* w = open({offer("5.4", "a.zip"), offer("5.10", "b.zip"), offer("5.5b1", "c.zip")});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Checker(), checker);
    EXPECT_TRUE(checker->UpdateWindowIsOpen());
    EXPECT_EQ(versions(w), QStringList({"5.10", "5.5b1", "5.4"}));
    EXPECT_EQ(w->pumUpdates().SelectedRowIndex(), 0);
    ASSERT_NE(w->CurrentUpdate(), nullptr);
    EXPECT_EQ(w->CurrentUpdate()->Version, "5.10");
    EXPECT_TRUE(w->pumUpdates().isVisibleTo(w));
    EXPECT_TRUE(w->lblVersions().isVisibleTo(w));
    EXPECT_EQ(w->lblMain().Text(), "A new version of Sorbane is available!");
    EXPECT_EQ(w->lblSecondary().Text(), "You have version " + Rore::AppVersionString() +
                                            " and there are multiple updates available. Install one?");
    EXPECT_TRUE(w->hvNotes().PlainText().contains("5.10"));
    EXPECT_FALSE(w->Loading()); // the notes page went ahead
    TestEnv::renderToPng(w, "update-window-choosing");

    // Another row shows that version.
    w->pumUpdates().setSelectedRowIndex(2);
    EXPECT_EQ(w->CurrentUpdate()->Version, "5.4");
    EXPECT_TRUE(w->hvNotes().PlainText().contains("5.4"));
    // A popup that loses its selection shows row 0 again.
    w->pumUpdates().setSelectedRowIndex(-1);
    EXPECT_EQ(w->pumUpdates().SelectedRowIndex(), 0);
    EXPECT_EQ(w->CurrentUpdate()->Version, "5.10");

    // While it is open a new check stops at once and never reaches it.
    auto second = makeChecker();
    second->ExecuteAsync();
    EXPECT_EQ(second->Result(), UpdateChecker::UpdateInProgress);
    EXPECT_EQ(w->Checker(), checker);
}

TEST_F(WindowTest, OneVersionHidesTheListAndNamesBothVersions) {
    RoreUpdateWindow* w =
        open({R"({"Version": "5.1", "AppName": "", "ReleaseNotes": "", )"
              R"("LinuxBinary64bit": {"URL": "https://h/p.zip", "Hash": "0", "ExecutableName": "s"}})"});
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->pumUpdates().isVisibleTo(w));
    EXPECT_FALSE(w->lblVersions().isVisibleTo(w));
    EXPECT_EQ(w->lblMain().Text(), "A new version of this application is available!");
    EXPECT_EQ(w->lblSecondary().Text(),
              "You have version " + Rore::AppVersionString() + ". Would you like to install version 5.1?");
    EXPECT_EQ(w->hvNotes().PlainText(), "NO UPDATE INFORMATION");
    TestEnv::renderToPng(w, "update-window-one-version");
}

TEST_F(WindowTest, NamesInTheUpdateAreShownAsTextNeverAsMarkup) {
    RoreUpdateWindow* w =
        open({R"({"Version": "5.1", "AppName": "<img src='x.png'><b>Sorbane</b>", "ReleaseNotes": "<p>n</p>", )"
              R"("LinuxBinary64bit": {"URL": "https://h/p.zip", "Hash": "0", "ExecutableName": "s"}})"});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lblMain().textFormat(), Qt::PlainText);
    EXPECT_EQ(w->lblMain().Text(), "A new version of <img src='x.png'><b>Sorbane</b> is available!");
}

TEST_F(WindowTest, PicturesArriveLaterFadedUnlessTheVersionSaysOtherwiseAndOnlyForTheVersionShown) {
    host().addPicture("faded.png", png(400, 300, QColor(0, 0, 200)));
    host().addPicture("full.png", png(400, 300, QColor(200, 0, 0)));
    RoreUpdateWindow* w = open(
        {offer("5.2", "a.zip", R"("ImageURL": ")" + url("pictures", "faded.png") + "\""),
         offer("5.1", "b.zip", R"("ImageURL": ")" + url("pictures", "full.png") + R"(", "UseTransparency": false)"),
         offer("5.0.5", "c.zip")});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->BackgroundImage(), nullptr); // asked for, not there yet
    ASSERT_TRUE(waitFor([&] { return w->BackgroundImage() != nullptr; }));
    EXPECT_NEAR(w->BackgroundImage()->bitmap.pixelColor(5, 5).alpha(), 128, 1); // half opacity
    EXPECT_EQ(w->Backdrop(), w->BackgroundImage()->bitmap);
    // Stretched over the whole window, behind the transparent labels.
    const QImage shot = w->surface()->grab().toImage();
    EXPECT_LT(shot.pixelColor(790, 590).red(), 200);
    EXPECT_GT(shot.pixelColor(790, 590).blue(), shot.pixelColor(790, 590).red());
    TestEnv::renderToPng(w, "update-window-picture");

    // The other picture arrives while its version is not shown: nothing changes...
    const Rore::PicturePtr blue = w->BackgroundImage();
    w->pumUpdates().setSelectedRowIndex(1);
    EXPECT_EQ(w->BackgroundImage(), nullptr); // 5.1's picture is not there yet
    w->pumUpdates().setSelectedRowIndex(0);
    // Its version's entry has taken it in.
    const auto hidden = w->pumUpdates().RowTagAt(1).value<Rore::UpdateInformationPtr>();
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(waitFor([&] { return hidden->GetByName("mImage").value<Rore::PicturePtr>() != nullptr; }));
    EXPECT_EQ(host().served("pictures", "full.png"), 1);
    EXPECT_EQ(w->BackgroundImage()->bitmap.pixelColor(5, 5).blue(), blue->bitmap.pixelColor(5, 5).blue());
    // ... and it is shown at once, at full opacity, when its version is chosen again.
    w->pumUpdates().setSelectedRowIndex(1);
    EXPECT_EQ(w->BackgroundImage()->bitmap.pixelColor(5, 5), QColor(200, 0, 0));
    EXPECT_EQ(host().served("pictures", "full.png"), 1);
    // A version without a picture takes the checker's default, faded as the checker says; none without one.
    auto fallback = std::make_shared<Rore::Picture>();
    fallback->bitmap = QImage(10, 10, QImage::Format_ARGB32);
    fallback->bitmap.fill(Qt::green);
    checker->DefaultImage = fallback;
    w->pumUpdates().setSelectedRowIndex(2);
    ASSERT_NE(w->BackgroundImage(), nullptr);
    EXPECT_NEAR(w->BackgroundImage()->bitmap.pixelColor(1, 1).alpha(), 128, 1);
    checker->DefaultImage.reset();
    w->pumUpdates().setSelectedRowIndex(1);
    w->pumUpdates().setSelectedRowIndex(2);
    EXPECT_EQ(w->BackgroundImage(), nullptr);
    EXPECT_TRUE(w->Backdrop().isNull());
}

TEST_F(WindowTest, NotesFromTheirPageReplaceTheStoredNotes) {
    host().addNotes("5.1.html", "<h1>Fetched notes</h1>");
    RoreUpdateWindow* w =
        open({R"({"Version": "5.1", "AppName": "Sorbane", "ReleaseNotes": ")" + url("notes", "5.1.html") +
              R"(\n<p>Stored</p>", )"
              R"("LinuxBinary64bit": {"URL": "https://h/p.zip", "Hash": "0", "ExecutableName": "s"}})"});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(waitFor([&] { return w->hvNotes().PlainText().contains("Fetched notes"); }));
    EXPECT_FALSE(w->Loading());
}

TEST_F(WindowTest, ANewWindowLinkOpensTheBrowserAndNoLinkLeavesTheNotes) {
    RoreUpdateWindow* w =
        open({R"({"Version": "5.1", "AppName": "Sorbane", "ReleaseNotes": )"
              R"("<p><a href='https://example.com/same'>same</a> )"
              R"(<a target='_blank' href='https://example.com/more'>more</a></p>", )"
              R"("LinuxBinary64bit": {"URL": "https://h/p.zip", "Hash": "0", "ExecutableName": "s"}})"});
    ASSERT_NE(w, nullptr);
    const QString page = w->hvNotes().PageSource();
    w->hvNotes().FollowLink("https://example.com/same");
    EXPECT_TRUE(browser.isEmpty());
    EXPECT_EQ(w->hvNotes().PageSource(), page);
    w->hvNotes().FollowLink("https://example.com/more", true);
    EXPECT_EQ(browser, QStringList({"https://example.com/more"}));
    EXPECT_EQ(w->hvNotes().PageSource(), page);
    // A page that a link would put into the notes viewer is refused too.
    w->hvNotes().LoadPage("<p>elsewhere</p>");
    EXPECT_EQ(w->hvNotes().PageSource(), page);
}

namespace {

int frameDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, frameDepth(child));
    return deepest + 1;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST_F(WindowTest, NotesPagesOfAnyShapeAreShownAndNeverCrashTheWindow) {
    // Notes pages (unsigned) that overflowed the viewer's stack, 3,000 nested tables in 45 KB, or held the program
    // for over ten minutes, 30,000 nested tables or 200,000 nested lists. Each is shown, its nesting bounded.
    const std::vector<NotesPage> pages = {
        {"tables-3000.html", repeated("<table><tr><td>", 3000) + "deep"},
        {"tables-30000.html", repeated("<table><tr><td>", 30000) + "deeper"},
        {"lists-200000.html", repeated("<ul><li>", 200000) + "deepest"},
    };
    RoreUpdateWindow* w = openWithNotes(pages);
    ASSERT_NE(w, nullptr);
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(showNotesOf(w, row)) << pages[row].name;
        QTextDocument* document = w->hvNotes().document();
        EXPECT_LE(frameDepth(document->rootFrame()), 5) << pages[row].name; // the page and four tables
        EXPECT_LE(document->blockCount(), 5000) << pages[row].name;
        EXPECT_TRUE(w->isVisible());
        TestEnv::renderToPng(w, QString("update-window-notes-%1").arg(row + 1));
    }
}

namespace {

// The cells of the document's tables: rows times columns of each table's grid.
qint64 tableCells(const QTextFrame* frame) {
    qint64 cells = 0;
    for (const QTextFrame* child : frame->childFrames()) {
        if (const auto* table = qobject_cast<const QTextTable*>(child))
            cells += qint64(table->rows()) * table->columns();
        cells += tableCells(child);
    }
    return cells;
}

const QString kTableShortened = "The notes were shortened here: the table is longer than this window shows.";
const QString kPageShortened = "The notes were shortened here: they are longer than this window shows.";

} // namespace

TEST_F(WindowTest, NotesOfOneTableOf50000CellsAreShownToTheCellsAPageKeeps) {
    // Notes pages (unsigned) that held the window for most of a second, or for seconds: one table of 50,000 cells,
    // and one of a wide row and 50,000 narrow rows, which the document lays out as 50,000 wide rows. Each table's
    // markup is longer than a page may be, and the paragraph after it, which the user must read, was lost with the
    // rest of the page: what a table leaves out does not count towards the page's length, so it is shown.
    const std::string paragraph = "Please back up your database before installing this version.";
    std::string oneRow = "<table border=1><tr>", rowsOf50 = "<table border=1>";
    for (int cell = 0; cell < 50000; ++cell) {
        oneRow += "<td>" + std::to_string(cell) + "</td>";
        rowsOf50 += (cell % 50 == 0 ? "<tr><td>" : "<td>") + std::to_string(cell);
    }
    const std::string after = "</table><p>" + paragraph + "</p>";
    const std::vector<NotesPage> pages = {
        {"table-one-row.html", oneRow + after},
        {"table-rows-of-50.html", rowsOf50 + after},
        {"table-wide-then-narrow.html",
         "<table border=1><tr><td colspan=64>wide" + repeated("<tr><td>x", 50000) + after},
    };
    RoreUpdateWindow* w = openWithNotes(pages);
    ASSERT_NE(w, nullptr);
    for (int row = 0; row < 3; ++row) {
        ASSERT_GT(pages[row].page.size(), 128u * 1024) << pages[row].name;
        ASSERT_TRUE(showNotesOf(w, row)) << pages[row].name;
        const qint64 cells = tableCells(w->hvNotes().document()->rootFrame());
        EXPECT_GT(cells, 0) << pages[row].name;
        EXPECT_LE(cells, 1024) << pages[row].name;
        // One line says where the table was shortened, and the paragraph follows it.
        const QString text = w->hvNotes().PlainText();
        EXPECT_EQ(text.count(kTableShortened), 1) << pages[row].name;
        EXPECT_EQ(text.count(kPageShortened), 0) << pages[row].name;
        EXPECT_TRUE(text.endsWith(kTableShortened + "\n" + QString::fromStdString(paragraph)))
            << pages[row].name << text.right(200).toStdString();
        // Scrolled to their end, the notes show the line and the paragraph.
        QScrollBar* scroll = w->hvNotes().verticalScrollBar();
        scroll->setValue(scroll->maximum());
        TestEnv::renderToPng(w, QString("update-window-notes-%1").arg(pages[row].name).remove(".html"));
        scroll->setValue(0);
    }
}

TEST_F(WindowTest, NotesOfALargeTableShowItsFirstRowsSayTheyWereShortenedAndGoOnAfterIt) {
    // Release notes of a 40 x 50 table and then a paragraph once showed the table to its 1,000th cell and nothing
    // after it, without a word. The table ends at the page's cells with whole rows, a line says the notes were
    // shortened, and the paragraph after the table is shown.
    std::string notes = "<h2>Sorbane 5.1</h2><p>Film widths by vehicle:</p><table border=1>";
    for (int r = 0; r < 40; ++r) {
        notes += "<tr>";
        for (int c = 0; c < 50; ++c)
            notes += "<td>r" + std::to_string(r) + "c" + std::to_string(c) + "</td>";
        notes += "</tr>";
    }
    notes += "</table><p>Please back up your database before installing this version.</p>";
    RoreUpdateWindow* w = openWithNotes({{"table-then-paragraph.html", notes}});
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(showNotesOf(w, 0));
    HTMLViewer& viewer = w->hvNotes();
    const QList<QTextFrame*> frames = viewer.document()->rootFrame()->childFrames();
    ASSERT_EQ(frames.size(), 1);
    const auto* table = qobject_cast<QTextTable*>(frames[0]);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 20);
    EXPECT_EQ(table->columns(), 50);
    const QString text = viewer.PlainText();
    EXPECT_TRUE(text.contains("r19c49"));
    EXPECT_FALSE(text.contains("r20c0"));
    EXPECT_EQ(text.count(kTableShortened), 1);
    EXPECT_TRUE(text.endsWith(kTableShortened + "\nPlease back up your database before installing this version."))
        << text.right(200).toStdString();
    // Scrolled to its end, the notes show the line and the paragraph.
    viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->maximum());
    TestEnv::renderToPng(w, "update-window-notes-table-then-paragraph");
}

TEST_F(WindowTest, NotesOfOneUnbrokenWordAreShownInLinesOfTheNotesWidthAndOrdinaryNotesAsTheyCame) {
    // Notes pages (unsigned) that held the window for seconds at every layout: one word of 120,000 letters of
    // Hebrew, Latin and Arabic in turn, and a 6 MB word; beside them ordinary notes in two directions.
    const QString alphabets[] = {QString::fromUtf8("אבגדהוזחטיכלמנסעפצקרשת"),
                                 QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
                                 QString::fromUtf8("ابتثجحخدذرزسشصضطظعغفقكلمنهوي")};
    QString mixed;
    for (int i = 0; mixed.size() < 120000; ++i)
        mixed += alphabets[i % 3][(i / 3) % 22];
    const std::string ordinary =
        "<h2>Sorbane 5.1</h2><p>Faster <b>cuts</b> on rolls of 1,520 mm, and a new plotter list. See the "
        "<a href=\"https://example.com/notes\" target=\"_blank\">full notes</a>.</p><ul><li>Nesting keeps the "
        "film's edge free</li><li>Calibration cuts for every film width</li></ul><p dir=\"rtl\">גרסה 5.1: חיתוך "
        "מהיר יותר ב-20% ותמיכה בפלוטרים של Graphtec.</p><p>الإصدار ٥٫١: قص أسرع ودعم طابعات جديدة.</p>";
    const std::vector<NotesPage> pages = {
        {"mixed-word.html", mixed.toStdString()},
        {"long-word.html", repeated("abcdefghijklmnopqrstuvwxyz", 6 * 1024 * 1024 / 26)},
        {"ordinary.html", ordinary},
    };
    RoreUpdateWindow* w = openWithNotes(pages);
    ASSERT_NE(w, nullptr);
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(showNotesOf(w, row)) << pages[row].name;
        HTMLViewer& notes = w->hvNotes();
        EXPECT_LE(notes.document()->size().width(), notes.viewport()->width() + 1) << pages[row].name;
        if (row < 2) {
            // The page's own letters, cut where its bounds say, with breaks put in, and a line that says so.
            const QString text = notes.PlainText();
            ASSERT_TRUE(text.endsWith("\n" + kPageShortened)) << pages[row].name;
            EXPECT_TRUE(QString::fromStdString(pages[row].page)
                            .startsWith(text.chopped(kPageShortened.size() + 1).remove(QChar(0x200B))))
                << pages[row].name;
        } else {
            EXPECT_FALSE(notes.PlainText().contains(QChar(0x200B)));
            EXPECT_TRUE(notes.PlainText().contains(QString::fromUtf8("חיתוך מהיר יותר ב-20% ותמיכה בפלוטרים")));
            EXPECT_EQ(notes.Links().size(), 1);
        }
        TestEnv::renderToPng(w, QString("update-window-notes-%1").arg(pages[row].name).remove(".html"));
    }
}

TEST_F(WindowTest, TheNotesAreFramedInBlack) {
    RoreUpdateWindow* w = open({offer("5.1", "a.zip")});
    ASSERT_NE(w, nullptr);
    const QImage shot = w->surface()->grab().toImage();
    for (const QPoint p : {QPoint(148, 83), QPoint(148, 300), QPoint(780, 529), QPoint(400, 529), QPoint(780, 83)})
        EXPECT_EQ(shot.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
    EXPECT_NE(shot.pixelColor(147, 300), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(781, 300), QColor(Qt::black));
}

// --- Download, verification and unpacking ---

TEST_F(WindowTest, InstallDownloadsVerifiesAndUnpacksUntilReadyToInstall) {
    host().addPackage("Sorbane-5.1.zip", program());
    RoreUpdateWindow* w = open({offer("5.1", "Sorbane-5.1.zip")});
    ASSERT_NE(w, nullptr);
    // Held until the progress view has been seen.
    const int held = service().hold("/upgrade/sorbane/v1/packages/.*");
    w->btnOK().Press();
    EXPECT_EQ(w->CurrentStage(), Stage::Downloading);
    EXPECT_FALSE(w->btnOK().isEnabled());
    EXPECT_EQ(w->btnCancel().Caption(), "Stop");
    EXPECT_FALSE(w->btnSkipVersion().isVisibleTo(w));
    EXPECT_TRUE(w->pbProgress().isVisibleTo(w));
    EXPECT_TRUE(w->lblInstallMessage().isVisibleTo(w));
    EXPECT_EQ(w->lblInstallMessage().Text(), "Downloading...");
    EXPECT_FALSE(w->pumUpdates().isEnabled());
    EXPECT_EQ(w->tmrTimeout().RunMode(), 1);
    ASSERT_EQ(w->DeleteOnCancel().size(), 1);
    EXPECT_TRUE(w->DeleteOnCancel()[0].startsWith(tmpDir()));
    EXPECT_EQ(w->DownloadFile(), w->DeleteOnCancel()[0] + "/Sorbane-5.1.zip");
    EXPECT_EQ(w->DeleteOnClose(), QStringList({w->DownloadFile()}));
    EXPECT_EQ(w->SelectedUpdate()->Version, "5.1");
    TestEnv::renderToPng(w, "update-window-downloading");

    // Nothing more happens on a second press.
    w->btnOK().Press();
    service().release(held);
    EXPECT_TRUE(waitFor([&] { return w->CurrentStage() != Stage::Downloading; }, 20000));
    EXPECT_EQ(w->CurrentStage(), Stage::ReadyToInstall) << w->lblInstallMessage().Text().toStdString();
    EXPECT_EQ(host().served("packages", "Sorbane-5.1.zip"), 1);
    EXPECT_TRUE(w->btnOK().isEnabled());
    EXPECT_EQ(w->btnOK().Caption(), "Quit && Install");
    EXPECT_EQ(w->btnCancel().Caption(), "&Cancel");
    EXPECT_FALSE(w->pbProgress().isVisibleTo(w));
    EXPECT_EQ(w->lblInstallMessage().Text(), "Ready to install");
    EXPECT_EQ(w->tmrTimeout().RunMode(), 0);
    ASSERT_NE(w->Initiater(), nullptr);
    EXPECT_EQ(w->Initiater()->ReplacementAppFolder, w->DeleteOnCancel()[0] + "/decompressed/Sorbane");
    EXPECT_EQ(w->Initiater()->ReplacementExecutableName, "sorbane");
    EXPECT_EQ(w->DeleteOnCancel(), QStringList({w->DeleteOnCancel()[0], w->DeleteOnCancel()[0] + "/decompressed"}));
    EXPECT_FALSE(QFile::exists(w->DownloadFile())); // the archive goes once unpacked
    TestEnv::renderToPng(w, "update-window-ready");

    // Quit && Install: the application holds the installer, the program quits, the unpacked update stays.
    const QString folder = w->DeleteOnCancel()[0];
    const Rore::UpdateInitiaterPtr installer = w->Initiater();
    w->btnOK().Press();
    EXPECT_EQ(App::UpdateInitiater, installer);
    EXPECT_EQ(w->Initiater(), nullptr);
    EXPECT_TRUE(App::quitRequested);
    closeAndSettle();
    EXPECT_TRUE(QFileInfo::exists(folder + "/decompressed/Sorbane/sorbane"));
    App::UpdateInitiater->Cancel(); // no install in this test
    App::UpdateInitiater.reset();
}

TEST_F(WindowTest, ProgressIsScaledToABarOfAtMost1999) {
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    const struct {
        qint64 received, total;
        int value, maximum;
    } cases[] = {{1250000, 2500000, 500, 1000},
                 {0, 1999999, 0, 1000},
                 {1999, 1999, 1999, 1999},
                 {500, 1001, 500, 1001},
                 {700, 1000, 700, 1000},
                 {5, 0, 0, 0},
                 {42, -1, 0, -1},
                 {3000000000, 4000000000, 750, 1000}};
    for (const auto& c : cases) {
        w->hsSocket_ReceivingProgressed(w->hsSocket(), c.received, c.total);
        EXPECT_EQ(w->pbProgress().MaximumValue(), c.maximum) << c.total;
        if (c.maximum > 0) {
            EXPECT_EQ(w->pbProgress().Value(), c.value) << c.total;
        }
    }
}

namespace {
// A failure of the install path: how it is arranged and what the window then says.
struct Failure {
    const char* name;
    std::function<void(WindowTest&)> arrange;
    QString shown;
};
} // namespace

TEST_F(WindowTest, EveryFailureOfTheDownloadIsShownInTheWindowAndOnlyTryLaterIsLeft) {
    const Failure failures[] = {
        {"NotFound",
         [](WindowTest& t) { t.serveSigned(list({t.offer("5.1", "missing.zip", {}, std::string(32, 'a'))})); },
         "The update could not be downloaded. The server answered with status 404 instead of sending the package."},
        {"PartialContent",
         [](WindowTest& t) {
             t.host().setAnswer("packages", "p.zip", {program(), "application/zip", 206, {}});
             t.serveSigned(list({t.offer("5.1", "p.zip", {}, FakeService::md5Hex(program()))}));
         },
         "The update could not be downloaded. The server answered with status 206 instead of sending the package."},
        {"WrongDigest",
         [](WindowTest& t) {
             t.host().addPackage("p.zip", program());
             t.serveSigned(list({t.offer("5.1", "p.zip", {}, std::string(32, 'b'))}));
         },
         "The downloaded file appears to be corrupted."},
        {"EmptyDigest",
         [](WindowTest& t) {
             t.host().addPackage("p.zip", "");
             t.serveSigned(list({t.offer("5.1", "p.zip", {}, "")}));
         },
         "The downloaded file appears to be corrupted."},
        {"NotAnArchive",
         [](WindowTest& t) {
             t.host().addPackage("p.zip", "this is no archive");
             t.serveSigned(list({t.offer("5.1", "p.zip")}));
         },
         "The update could not be unpacked. The package is no archive the updater can read."},
        {"OnlyFiles",
         [](WindowTest& t) {
             t.host().addPackage("p.zip", FakeService::makeZip({{"readme.txt", Type::File, "x", 0644, {}}}));
             t.serveSigned(list({t.offer("5.1", "p.zip")}));
         },
         "The update cannot be installed. The package holds no program folder."},
        {"NotTheProgramsFolder",
         [](WindowTest& t) {
             t.host().addPackage("p.zip", FakeService::makeZip({{"Other/", Type::Folder, {}, 0755, {}},
                                                                {"Other/sorbane", Type::File, "x", 0755, {}}}));
             t.serveSigned(list({t.offer("5.1", "p.zip")}));
         },
         ""},
        {"ConnectionDropped",
         [](WindowTest& t) {
             t.host().addPackage("p.zip", program());
             t.serveSigned(list({t.offer("5.1", "p.zip")}));
             t.service().dropConnection("/upgrade/sorbane/v1/packages/.*");
         },
         ""},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        f.arrange(*this);
        checker = makeChecker();
        check(checker);
        ASSERT_TRUE(RoreUpdateWindow::exists());
        RoreUpdateWindow* w = RoreUpdateWindow::instance();
        install(w);
        EXPECT_EQ(w->CurrentStage(), Stage::ShowingError);
        if (!f.shown.isEmpty())
            EXPECT_EQ(w->lblInstallMessage().Text(), f.shown);
        else
            EXPECT_FALSE(w->lblInstallMessage().Text().trimmed().isEmpty());
        EXPECT_TRUE(w->lblInstallMessage().isVisibleTo(w));
        EXPECT_FALSE(w->pbProgress().isVisibleTo(w));
        EXPECT_FALSE(w->btnOK().isEnabled());
        EXPECT_FALSE(w->btnSkipVersion().isVisibleTo(w));
        EXPECT_EQ(w->btnCancel().Caption(), "Try Later");
        EXPECT_EQ(w->tmrTimeout().RunMode(), 0);
        EXPECT_EQ(w->Initiater(), nullptr);
        if (std::string(f.name) == "WrongDigest")
            TestEnv::renderToPng(w, "update-window-error");
        // The install button does nothing now; Try Later cancels and leaves no temporary folder.
        w->btnOK().Press();
        EXPECT_EQ(w->CurrentStage(), Stage::ShowingError);
        w->btnCancel().Press();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(RoreUpdateWindow::exists());
        EXPECT_EQ(temporaryFolders(), QStringList());
        service().clearFailures();
    }
    EXPECT_TRUE(testUi().messages.isEmpty());
}

TEST_F(WindowTest, TheCapitalsOfTheDigestDoNotMatter) {
    host().addPackage("p.zip", program());
    RoreUpdateWindow* w = open(
        {offer("5.1", "p.zip", {}, QString::fromStdString(FakeService::md5Hex(program())).toUpper().toStdString())});
    ASSERT_NE(w, nullptr);
    install(w);
    EXPECT_EQ(w->CurrentStage(), Stage::ReadyToInstall);
}

TEST_F(WindowTest, FiveSecondsWithoutProgressStopTheDownloadWithTheirCause) {
    // The form's 5000 milliseconds stand at 300 here; the message names the limit in force.
    const QByteArray zip = QByteArray::fromStdString(program());
    ScriptedServer pausing;
    pausing.paceBody(2, 3000, "Content-Type: application/zip\r\n", zip);
    host().addPackage("slow.zip", program());
    service().delay("/upgrade/sorbane/v1/packages/.*", std::chrono::milliseconds(3000));
    const struct {
        const char* name;
        std::string url;
        QString shown;
    } cases[] = {
        {"never-answering", url("packages", "slow.zip"),
         "The update could not be downloaded. The server did not answer within 0.3 seconds."},
        {"stopped-sending", pausing.url("/Sorbane-5.1.zip").toStdString(),
         "The update could not be downloaded. The server stopped sending for 0.3 seconds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoreUpdateWindow* w =
            open({R"({"Version": "5.1", "AppName": "Sorbane", "LinuxBinary64bit": {"URL": ")" + c.url +
                  R"(", "Hash": ")" + FakeService::md5Hex(program()) + R"(", "ExecutableName": "sorbane"}})"});
        ASSERT_NE(w, nullptr);
        w->tmrTimeout().setPeriod(300);
        install(w);
        EXPECT_EQ(w->CurrentStage(), Stage::ShowingError);
        EXPECT_EQ(w->lblInstallMessage().Text(), c.shown);
        EXPECT_EQ(w->btnCancel().Caption(), "Try Later");
        EXPECT_FALSE(w->hsSocket().IsRunning());
        EXPECT_TRUE(testUi().logLines.join("\n").contains(QString::fromStdString(c.url)));
        TestEnv::renderToPng(w, QString("update-window-%1").arg(c.name));
        w->btnCancel().Press();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(RoreUpdateWindow::exists());
    }
}

TEST_F(WindowTest, APackageThatKeepsComingIsDownloadedHoweverLongItTakes) {
    // The request limit stands at 400 ms here for its 60 s, the window's 5 s without progress at 600 ms: the
    // package arrives in twelve pieces 150 ms apart, well over the request limit in all. The limit is shortened
    // only once the window is open: the check before it is a request too, and on a busy machine its TLS
    // exchange alone can take longer than 400 ms.
    ScriptedServer server;
    server.paceBody(12, 150, "Content-Type: application/zip\r\n", QByteArray::fromStdString(program()));
    RoreUpdateWindow* w = open({R"({"Version": "5.1", "AppName": "Sorbane", "LinuxBinary64bit": {"URL": ")" +
                                server.url("/Sorbane-5.1.zip").toStdString() + R"(", "Hash": ")" +
                                FakeService::md5Hex(program()) + R"(", "ExecutableName": "sorbane"}})"});
    ASSERT_NE(w, nullptr);
    Rore::HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(400);
    w->tmrTimeout().setPeriod(600);
    install(w);
    EXPECT_EQ(w->CurrentStage(), Stage::ReadyToInstall) << w->lblInstallMessage().Text().toStdString();
}

TEST_F(WindowTest, TheProgramFolderIsTheFirstFolderNotOfTheArchiversOwn) {
    host().addPackage("p.zip",
                      FakeService::makeZip({{"_MACOSX/", Type::Folder, {}, 0755, {}},
                                            {".hidden/", Type::Folder, {}, 0755, {}},
                                            {".DS_Store", Type::File, "x", 0644, {}},
                                            {"B-Sorbane/", Type::Folder, {}, 0755, {}},
                                            {"B-Sorbane/sorbane", Type::File, fakeProgram().toStdString(), 0755, {}},
                                            {"B-Sorbane/.sorbane-app", Type::File, "", 0644, {}},
                                            {"C-Other/", Type::Folder, {}, 0755, {}}}));
    RoreUpdateWindow* w = open({offer("5.1", "p.zip")});
    ASSERT_NE(w, nullptr);
    install(w);
    ASSERT_EQ(w->CurrentStage(), Stage::ReadyToInstall) << w->lblInstallMessage().Text().toStdString();
    EXPECT_TRUE(w->Initiater()->ReplacementAppFolder.endsWith("/decompressed/B-Sorbane"));
}

TEST_F(WindowTest, APaidVersionIsDownloadedOnlyAfterTheUserProceeds) {
    host().addPackage("paid.zip", program());
    RoreUpdateWindow* w = open({offer("5.1", "paid.zip", R"("RequiresPayment": true)")});
    ASSERT_NE(w, nullptr);
    testUi().answers = {Ui::Answer::Cancel};
    w->btnOK().Press();
    ASSERT_EQ(testUi().questions.size(), 1u);
    EXPECT_EQ(testUi().questions[0].message, "This update is not free and will require payment. Proceed anyway?");
    EXPECT_EQ(testUi().questions[0].actionCaption, "Proceed");
    EXPECT_FALSE(testUi().questions[0].cancelCaption.isEmpty());
    EXPECT_EQ(w->CurrentStage(), Stage::ChoosingUpdate);
    EXPECT_EQ(w->SelectedUpdate(), nullptr);
    EXPECT_EQ(w->SelectedBinary(), nullptr);
    EXPECT_TRUE(w->btnOK().isEnabled());
    EXPECT_EQ(temporaryFolders(), QStringList());

    testUi().answers = {Ui::Answer::Action};
    install(w);
    EXPECT_EQ(w->CurrentStage(), Stage::ReadyToInstall);
    EXPECT_EQ(host().served("packages", "paid.zip"), 1);
}

TEST_F(WindowTest, AVersionWithoutAPackageForThisPlatformDoesNothing) {
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    auto entry = std::make_shared<Rore::UpdateInformation>(*JsonUtil::parse(QByteArray(
        R"({"Version": "5.1", "AppName": "Sorbane", "MacBinary": {"URL": "https://h/p.zip", "Hash": "0"}})")));
    w->ChooseUpdate(makeChecker(), {entry});
    w->btnOK().Press();
    EXPECT_EQ(w->CurrentStage(), Stage::ChoosingUpdate);
    EXPECT_TRUE(w->btnOK().isEnabled());
    EXPECT_TRUE(testUi().questions.empty());
}

TEST_F(WindowTest, ADryRunShowsTheProgressViewAndDownloadsNothing) {
    checker = makeChecker();
    checker->TestUpdate(QString::fromStdString(list({offer("5.1", "dry.zip")})));
    ASSERT_TRUE(RoreUpdateWindow::exists());
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    w->btnOK().Press();
    EXPECT_EQ(w->CurrentStage(), Stage::Downloading);
    EXPECT_EQ(w->lblInstallMessage().Text(), "(Dry run, not really installing)");
    EXPECT_EQ(w->tmrTimeout().RunMode(), 0);
    EXPECT_TRUE(w->DeleteOnCancel().isEmpty());
    EXPECT_EQ(temporaryFolders(), QStringList());
    EventLoop::quiet();
    EXPECT_TRUE(service().requestsTo("/upgrade/sorbane/v1/packages/.*").empty());
    w->btnCancel().Press();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(RoreUpdateWindow::exists());
}

TEST_F(WindowTest, AnEmptyDigestNeverMatchesNotEvenAFileThatCannotBeRead) {
    checker = makeChecker();
    checker->TestUpdate(QString::fromStdString(list({offer("5.1", "none.zip", {}, "")})));
    ASSERT_TRUE(RoreUpdateWindow::exists());
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    w->btnOK().Press(); // a dry run: the package is chosen, nothing is fetched
    ASSERT_EQ(w->SelectedBinary()->Hash, "");
    // The digest of a file that cannot be read is empty too; that is no match.
    w->hsSocket_FileReceived(w->hsSocket(), "https://h/none.zip", 200, TestEnv::tempDir() + "/no-such-file.zip");
    EXPECT_EQ(w->CurrentStage(), Stage::ShowingError);
    EXPECT_EQ(w->lblInstallMessage().Text(), "The downloaded file appears to be corrupted.");
    EXPECT_FALSE(w->shZipper().IsRunning());
}

// --- Skipping, postponing, cancelling ---

TEST_F(WindowTest, SkippingRecordsTheVersionAndTheLastSkipClosesTheWindow) {
    RoreUpdateWindow* w = open({offer("5.1", "a.zip"), offer("5.2", "b.zip")});
    ASSERT_NE(w, nullptr);
    w->btnSkipVersion().Press();
    EXPECT_EQ(versions(w), QStringList({"5.1"}));
    EXPECT_EQ(w->pumUpdates().SelectedRowIndex(), 0);
    EXPECT_EQ(w->CurrentUpdate()->Version, "5.1");
    EXPECT_TRUE(w->pumUpdates().isVisibleTo(w)); // stays, with the one-version notice
    EXPECT_EQ(w->lblSecondary().Text(),
              "You have version " + Rore::AppVersionString() + ". Would you like to install version 5.1?");
    EXPECT_EQ(w->CurrentStage(), Stage::ChoosingUpdate);

    w->btnSkipVersion().Press();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(RoreUpdateWindow::exists());
    EXPECT_EQ(checker->IgnoreVersionsPref(), QStringList({"5.2", "5.1"}));
    EXPECT_TRUE(testUi().messages.isEmpty());

    // The list is kept with the checker's preferences, and the next check offers neither version.
    checker.reset();
    window.offers = 0;
    Rore::setUpdateWindowHost(&window);
    auto next = makeChecker();
    check(next);
    EXPECT_EQ(next->Result(), UpdateChecker::UpdatesIgnored);
    EXPECT_EQ(window.offers, 0);
}

TEST_F(WindowTest, AVersionRequiredBeyondTheRunningOneCannotBeSkipped) {
    const std::string running = Rore::AppVersionString().toStdString();
    RoreUpdateWindow* w = open({offer("5.3", "a.zip", R"("MinimumRequiredVersion": "5.2")"),
                                offer("5.1", "b.zip", R"("MinimumRequiredVersion": ")" + running + "\"")});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(checker->Result(), UpdateChecker::RequiredUpdate);
    w->btnSkipVersion().Press();
    ASSERT_EQ(testUi().messages.size(), 1);
    EXPECT_EQ(testUi().messages[0], "You cannot skip versions until you have updated to version 5.2 or beyond.");
    EXPECT_EQ(versions(w), QStringList({"5.3", "5.1"}));
    EXPECT_TRUE(checker->IgnoreVersionsPref().isEmpty());
    // Equal to the running version: the skip goes ahead.
    w->pumUpdates().setSelectedRowIndex(1);
    w->btnSkipVersion().Press();
    EXPECT_EQ(versions(w), QStringList({"5.3"}));
    EXPECT_EQ(checker->IgnoreVersionsPref(), QStringList({"5.1"}));
}

TEST_F(WindowTest, RemindMeLaterClosesTheWindowAndRecordsNothing) {
    RoreUpdateWindow* w = open({offer("5.1", "a.zip")});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdatesAvailable);
    QTest::keyClick(w, Qt::Key_Escape); // the cancel button
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(RoreUpdateWindow::exists());
    EXPECT_FALSE(App::quitRequested);
    EXPECT_TRUE(checker->IgnoreVersionsPref().isEmpty());
}

TEST_F(WindowTest, LeavingARequiredUpdateQuitsTheProgram) {
    RoreUpdateWindow* w = open({offer("5.1", "a.zip", R"("MinimumRequiredVersion": "5.1")")});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(checker->Result(), UpdateChecker::RequiredUpdate);
    w->btnCancel().Press();
    EXPECT_TRUE(App::quitRequested);
    EXPECT_EQ(w->CurrentStage(), Stage::Cancelled);
}

TEST_F(WindowTest, StopDuringTheDownloadLeavesNoTemporaryFolderAndLateEventsChangeNothing) {
    host().addPackage("big.zip", program());
    RoreUpdateWindow* w = open({offer("5.1", "big.zip", R"("MinimumRequiredVersion": "5.1")")});
    ASSERT_NE(w, nullptr);
    const int held = service().hold("/upgrade/sorbane/v1/packages/.*");
    w->btnOK().Press();
    ASSERT_EQ(w->CurrentStage(), Stage::Downloading);
    ASSERT_EQ(temporaryFolders().size(), 1);
    // A required update: Stop quits the program, which closes no window; the folder goes all the same.
    w->btnCancel().Press();
    EXPECT_TRUE(App::quitRequested);
    EXPECT_EQ(temporaryFolders(), QStringList());
    EXPECT_FALSE(w->hsSocket().IsRunning());
    EXPECT_EQ(w->tmrTimeout().RunMode(), 0);
    // Events still on their way change nothing.
    w->hsSocket_FileReceived(w->hsSocket(), "https://h/big.zip", 200, w->DownloadFile());
    w->hsSocket_ReceivingProgressed(w->hsSocket(), 10, 20);
    w->shZipper_Error(w->shZipper());
    EXPECT_EQ(w->CurrentStage(), Stage::Cancelled);
    EXPECT_EQ(w->pbProgress().MaximumValue(), 100);
    // Nor does the package, answered now that nobody waits for it.
    service().release(held);
    EventLoop::quiet();
    EXPECT_EQ(w->CurrentStage(), Stage::Cancelled);
    EXPECT_EQ(temporaryFolders(), QStringList());
}

TEST_F(WindowTest, CancelWhenReadyLeavesNoInstallerAndNoFiles) {
    host().addPackage("p.zip", program());
    RoreUpdateWindow* w = open({offer("5.1", "p.zip")});
    ASSERT_NE(w, nullptr);
    install(w);
    ASSERT_EQ(w->CurrentStage(), Stage::ReadyToInstall);
    const Rore::UpdateInitiaterPtr installer = w->Initiater();
    App::UpdateInitiater = installer; // as if handed over already
    w->btnCancel().Press();
    EXPECT_TRUE(installer->ReplacementAppFolder.isEmpty());
    EXPECT_EQ(App::UpdateInitiater, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(RoreUpdateWindow::exists());
    EXPECT_EQ(temporaryFolders(), QStringList());
}

TEST_F(WindowTest, AQuitDuringTheDownloadLeavesNoTemporaryFolderAndSavesTheSkipList) {
    host().addPackage("p.zip", program());
    RoreUpdateWindow* w = open({offer("5.1", "p.zip"), offer("5.2", "q.zip")});
    ASSERT_NE(w, nullptr);
    w->pumUpdates().setSelectedRowIndex(0);
    w->btnSkipVersion().Press(); // 5.2 into the list
    service().delay("/upgrade/sorbane/v1/packages/.*", std::chrono::milliseconds(1500));
    w->btnOK().Press();
    ASSERT_EQ(temporaryFolders().size(), 1);
    // The program quits with the window open and its checker let go of by everyone else.
    checker.reset();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_FALSE(w->hsSocket().IsRunning());
    EXPECT_EQ(temporaryFolders(), QStringList());
    EXPECT_TRUE(readFile(TestEnv::tempDir() + "/Rore_Preferences").contains("5.2"));
}

TEST_F(WindowTest, ADownloadErrorWithoutATextIsStillNamedAsOneAndItsNumberIsLogged) {
    checker = makeChecker();
    checker->TestUpdate(QString::fromStdString(list({offer("5.1", "x.zip")})));
    RoreUpdateWindow* w = RoreUpdateWindow::instance();
    w->btnOK().Press();
    w->hsSocket_Error(w->hsSocket(), NetworkException("", 7));
    EXPECT_EQ(w->lblInstallMessage().Text(), "The update could not be downloaded. An error has occurred.");
    EXPECT_TRUE(testUi().logLines.join("\n").contains("An error has occurred. (7)"))
        << testUi().logLines.join("\n").toStdString();
    w->hsSocket_FileReceived(w->hsSocket(), "https://h/x.zip", 304, QString());
    EXPECT_EQ(
        w->lblInstallMessage().Text(),
        "The update could not be downloaded. The server answered with status 304 instead of sending the package.");
    EXPECT_EQ(w->CurrentStage(), Stage::ShowingError);
}
