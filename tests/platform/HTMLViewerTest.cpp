// The HTML viewer shows the text it is given and nothing else: no resource is fetched or read, links become load
// requests its window decides on, and links that ask for a new window go to the viewer the window names.
#include "platform/widgets/HTMLViewer.h"

#include "platform/Seams.h"
#include "platform/Ui.h"
#include "platform/widgets/FormBuilder.h"
#include "support/EventLoop.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

struct Recorder {
    QStringList asked; // CancelLoad
    QList<int> errors; // Error
    bool refuse = false;
    void attach(HTMLViewer& v) {
        v.CancelLoad = [this](HTMLViewer&, const QString& url) {
            asked << url;
            return refuse;
        };
        v.Error = [this](HTMLViewer&, int n, const QString&) { errors << n; };
    }
};

} // namespace

TEST(HTMLViewer, ShowsThePageAfterAskingAndKeepsItWhenRefused) {
    HTMLViewer v;
    Recorder r;
    r.attach(v);
    v.LoadPage("<p>Faster <b>cuts</b>.</p>");
    EXPECT_EQ(r.asked, QStringList({"about:blank"}));
    EXPECT_EQ(v.PlainText(), "Faster cuts.");
    EXPECT_EQ(v.PageSource(), "<p>Faster <b>cuts</b>.</p>");

    r.refuse = true;
    v.LoadPage("<p>Other</p>");
    EXPECT_EQ(v.PlainText(), "Faster cuts.");
}

TEST(HTMLViewer, LoadsNoResourceFromTheNetworkOrFromFiles) {
    // A listener that counts connections, and a local picture and style sheet the page names.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        delete server.nextPendingConnection();
    });
    const QString folder = TestEnv::tempDir();
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder + "/local.png"));
    QFile css(folder + "/local.css");
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("p { color: red; }");
    css.close();

    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    HTMLViewer v;
    v.LoadPage("<html><head><link rel=stylesheet href='" + QUrl::fromLocalFile(folder + "/local.css").toString() +
                   "'></head><body><p>Notes</p><img src='" + remote + "pic.png'><img src='" +
                   QUrl::fromLocalFile(folder + "/local.png").toString() + "'><img src='local.png'></body></html>",
               folder + "/");
    v.resize(300, 200);
    v.show();
    // Laying out and painting the page is where its pictures and style sheets would be asked for.
    const QImage shot = v.viewport()->grab().toImage();
    EventLoop::quiet(); // a connection, had one been made, has been taken by now
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(v.PlainText().trimmed().left(5), "Notes");
    // Nothing of the pictures reached the document.
    bool anyRed = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            anyRed = anyRed || shot.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_FALSE(anyRed);
}

TEST(HTMLViewer, LinksAskBeforeLoadingAndNewWindowLinksGoToTheViewerNamed) {
    HTMLViewer notes;
    HTMLViewer other;
    Recorder r;
    Recorder o;
    r.attach(notes);
    o.attach(other);
    int newWindows = 0;
    notes.NewWindow = [&](HTMLViewer&) {
        ++newWindows;
        return &other;
    };
    notes.LoadPage(
        R"(<a href="https://example.com/same">same</a> <a target="_blank" href="https://example.com/new">new</a>
                      <a href='https://example.com/named' TARGET=help>named</a> <a href="https://example.com/self" target="_self">self</a>
                      <a href="#part">part</a><a name="part">Part</a>)");
    const QList<QPair<QString, bool>> links = notes.Links();
    ASSERT_EQ(links.size(), 5);
    EXPECT_EQ(links[0], qMakePair(QString("https://example.com/same"), false));
    EXPECT_EQ(links[1], qMakePair(QString("https://example.com/new"), true));
    EXPECT_EQ(links[2], qMakePair(QString("https://example.com/named"), true));
    EXPECT_EQ(links[3], qMakePair(QString("https://example.com/self"), false));

    // A plain link: the notes viewer is asked; it fetches nothing, so a load let through is an error.
    r.asked.clear();
    notes.FollowLink("https://example.com/same");
    EXPECT_EQ(r.asked, QStringList({"https://example.com/same"}));
    EXPECT_EQ(r.errors, QList<int>({HTMLViewer::kErrorNotLoaded}));
    r.refuse = true;
    notes.FollowLink("https://example.com/same");
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(notes.PageSource().left(2), "<a");

    // A new-window link: the other viewer is asked, the notes viewer is not.
    r.asked.clear();
    o.refuse = true;
    notes.FollowLink("https://example.com/new", true);
    EXPECT_EQ(newWindows, 1);
    EXPECT_TRUE(r.asked.isEmpty());
    EXPECT_EQ(o.asked, QStringList({"https://example.com/new"}));
    EXPECT_TRUE(o.errors.isEmpty());
}

TEST(HTMLViewer, AClickOnALinkIsALoadRequestAndAnAnchorOnlyScrolls) {
    HTMLViewer v;
    Recorder r;
    r.attach(v);
    v.resize(300, 120);
    v.LoadPage("<p><a href='#bottom'>LINKDOWN</a></p><p><a target=_blank href='https://example.com/x'>LINKNEW</a></p>"
               "<p><a href='https://example.com/y'>LINKSAME</a></p>" +
               QString("<p>filler</p>").repeated(40) + "<p><a name=bottom>End</a></p>");
    HTMLViewer* asked = nullptr;
    v.NewWindow = [&](HTMLViewer& from) {
        asked = &from;
        return nullptr;
    };
    r.refuse = true;
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    const auto clickOn = [&](const QString& word) {
        QTextCursor c = v.document()->find(word);
        ASSERT_FALSE(c.isNull()) << word.toStdString();
        v.setTextCursor(c);
        v.ensureCursorVisible();
        const QRect at = v.cursorRect(c);
        QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, at.center() - QPoint(at.width() / 2 + 3, 0));
    };
    r.asked.clear();
    clickOn("LINKSAME");
    EXPECT_EQ(r.asked, QStringList({"https://example.com/y"}));
    clickOn("LINKNEW");
    EXPECT_EQ(asked, &v);
    EXPECT_EQ(r.asked.size(), 1);
    // A place within the page: no load, the page scrolls there.
    v.verticalScrollBar()->setValue(0);
    clickOn("LINKDOWN");
    EXPECT_EQ(r.asked.size(), 1);
    EXPECT_GT(v.verticalScrollBar()->value(), 0);
}

TEST(HTMLViewer, FormsMakeItAndTheBrowserSeamRecordsAddresses) {
    EXPECT_NE(ControlFactory::properties("HTMLViewer"), nullptr);
    EXPECT_TRUE(ControlFactory::properties("HTMLViewer")->accepts("Renderer"));

    QList<QUrl> opened;
    Seams::active().showURL = [&](const QUrl& url) { opened << url; };
    EXPECT_TRUE(Ui::ShowURL(QUrl("https://example.com/notes")));
    EXPECT_TRUE(Ui::ShowURL(QUrl("mailto:support@example.com")));
    // Addresses that could start a program or open a local file are not handed on.
    EXPECT_FALSE(Ui::ShowURL(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(Ui::ShowURL(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(Ui::ShowURL(QUrl("sorbane-helper://run")));
    EXPECT_FALSE(Ui::ShowURL(QUrl("https:///nohost")));
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://example.com/notes"), QUrl("mailto:support@example.com")}));
}

TEST(HTMLViewer, OrdinaryNotesKeepTheirLookThroughTheBounds) {
    HTMLViewer v;
    v.resize(600, 400);
    v.LoadPage("<h2>Sorbane 5.1</h2><p>Faster <b>cuts</b> and <font color=\"#C00000\">red</font> notices.</p>"
               "<ul><li>New plotters<li>Nesting <i>fixes</i></ul>"
               "<table border=1 cellpadding=4><tr><th>Plotter<th>Speed<tr><td>GCC<td>+20%</table>"
               "<p><a href=\"https://example.com/more\" target=\"_blank\">More</a> &amp; less.</p>");
    QTextDocument* d = v.document();
    EXPECT_TRUE(v.PlainText().contains("Faster cuts and red notices."));
    EXPECT_TRUE(v.PlainText().contains("+20%"));
    EXPECT_TRUE(v.PlainText().contains("More & less."));
    ASSERT_EQ(v.Links().size(), 1);
    EXPECT_EQ(v.Links()[0], qMakePair(QString("https://example.com/more"), true));
    int lists = 0;
    int bold = 0;
    bool red = false;
    for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
        lists += b.textList() != nullptr;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            bold += f.fontWeight() >= QFont::Bold && it.fragment().text() == "cuts";
            red = red || (it.fragment().text() == "red" && f.foreground().color() == QColor("#C00000"));
        }
    }
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(bold, 1);
    EXPECT_TRUE(red);
    EXPECT_EQ(d->rootFrame()->childFrames().size(), 1); // the table
    TestEnv::renderToPng(&v, "html-viewer-ordinary-notes");
}

TEST(HTMLViewer, ACharacterNoFaceHasIsShownAsAWhiteSquare) {
    // A page of characters that no face has made the document look through every face of the system for each of
    // them, at every layout: half a second to show 128 KB of boxes. They are shown as white squares, the box they
    // showed as; what a face has (the viewer's own or another of the system's) is shown as it is.
    HTMLViewer v;
    v.resize(600, 400);
    const QString characters = QString::fromUtf8("A\u05D0\u00E9\uE000\U0001D400\u0E01\u4E00");
    v.LoadPage("<p>" + characters.repeated(2000) + "</p>");
    QString expected;
    const QFontMetrics faces(v.document()->defaultFont());
    for (const char32_t c : characters.toUcs4()) {
        if (faces.inFontUcs4(c))
            expected += QString::fromUcs4(&c, 1);
        else
            expected += QChar(0x25A1);
    }
    EXPECT_TRUE(expected.contains(QChar(0x25A1))); // no face has a private-use character
    EXPECT_EQ(QString(v.PlainText()).remove(QChar(0x200B)), expected.repeated(2000));
    v.show();
    TestEnv::renderToPng(&v, "html-viewer-characters-no-face-has");
}

TEST(HTMLViewer, AWordOfAnyLengthOrScriptIsLaidOutInLinesOfTheViewersWidth) {
    // Unbroken words that held the window for seconds at every layout: 120,000 letters of Hebrew, Latin and Arabic
    // in turn, and a 6 MB word.
    const QString hebrew = QString::fromUtf8("אבגדהוזחטיכלמנסעפצקרשת");
    const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const QString arabic = QString::fromUtf8("ابتثجحخدذرزسشصضطظعغفقكلمنهوي");
    QString mixed;
    for (int i = 0; mixed.size() < 120000; ++i)
        mixed += (i % 3 == 0 ? hebrew : i % 3 == 1 ? latin : arabic)[(i / 3) % 22];
    const QString word = latin.repeated(6 * 1024 * 1024 / 26);

    for (const QString& page : {mixed, word}) {
        HTMLViewer v;
        v.resize(631, 445);
        v.LoadPage(page);
        v.show();
        const qreal width = v.viewport()->width();
        QTextDocument* d = v.document();
        EXPECT_LE(d->size().width(), width + 1) << page.left(3).toStdString();
        int lines = 0;
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                ++lines;
                EXPECT_LE(b.layout()->lineAt(i).naturalTextWidth(), width + 1) << page.left(3).toStdString();
            }
        }
        EXPECT_GT(lines, 10);
        // The text shown is the page's, but for the breaks put in and what the page's bounds cut off, which a line
        // at its end says: it may break every few hundred letters, and changes script at most so many times.
        const QString cut = "\nThe notes were shortened here: they are longer than this window shows.";
        ASSERT_TRUE(v.PlainText().endsWith(cut)) << page.left(3).toStdString();
        const QString text = v.PlainText().chopped(cut.size());
        qsizetype run = 0, longest = 0, scripts = 0;
        QChar::Script script = QChar::Script_Unknown;
        for (const QChar c : text) {
            run = c == QChar(0x200B) ? 0 : run + 1;
            longest = std::max(longest, run);
            if (c.isLetter() && c.script() != script) {
                ++scripts;
                script = c.script();
            }
        }
        EXPECT_LE(longest, 2 * 256);
        EXPECT_LE(scripts, 16384);
        const QString shown = QString(text).remove(QChar(0x200B));
        EXPECT_TRUE(page.startsWith(shown)) << page.left(3).toStdString();
        EXPECT_GE(shown.size(), 16384);
    }
}
