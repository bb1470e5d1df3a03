// HTML from outside is rebuilt from a reduced set of elements, well nested and within limits, before Qt's text
// document sees it: ordinary notes keep their look, and no page can overflow the document's stack or hold the
// program for minutes.
#include "platform/BoundedHtml.h"

#include "support/QtPrint.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// Expected pages write the lines the rebuild puts where it shortened the page as "[table cut]" and "[page cut]".
const QString kTableCut = "<p><i>The notes were shortened here: the table is longer than this window shows.</i></p>";
const QString kPageCut = "<p><i>The notes were shortened here: they are longer than this window shows.</i></p>";

QString withNotices(const char* expected) {
    return QString::fromUtf8(expected).replace("[table cut]", kTableCut).replace("[page cut]", kPageCut);
}

// A page cut at its bounds without the line that says so; a failure when the line is not at its end.
QString withoutPageCut(const QString& out) {
    EXPECT_TRUE(out.endsWith(kPageCut)) << out.right(200).toStdString();
    return out.endsWith(kPageCut) ? out.chopped(kPageCut.size()) : out;
}

} // namespace

TEST(BoundedHtml, KeepsOrdinaryMarkupAndClosesWhatHtmlClosesByItself) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<h1>5.1</h1><p>Faster <b>cuts</b>.</p>", "<h1>5.1</h1><p>Faster <b>cuts</b>.</p>"},
        {"<UL><LI>one<LI>two</UL>", "<ul><li>one</li><li>two</li></ul>"},
        {"<p>one<p>two", "<p>one</p><p>two</p>"},
        {"<p>text<ul><li>item</ul>", "<p>text</p><ul><li>item</li></ul>"},
        {"<table border=1><tr><td>a<td>b<tr><th>c</table>",
         "<table border=\"1\"><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>"},
        {"<table><tr><td><b>bold</td></tr></table>after", "<table><tr><td><b>bold</b></td></tr></table>after"},
        {"<dl><dt>term<dd>meaning<dt>next</dl>", "<dl><dt>term</dt><dd>meaning</dd><dt>next</dt></dl>"},
        {"<p>line<br>break<br/>end</p><hr>", "<p>line<br>break<br>end</p><hr>"},
        {"<a href=\"https://example.com/?a=1&amp;b=2\" target=_blank onclick=\"x()\">more</a>",
         "<a href=\"https://example.com/?a=1&amp;b=2\" target=\"_blank\">more</a>"},
        {"<font color=\"#FF0000\" size=\"+1\" face=\"Helvetica\">red</font>",
         "<font color=\"#FF0000\" size=\"+1\" face=\"Helvetica\">red</font>"},
        {"<ol start=3 type=i><li>c</ol>", "<ol start=\"3\" type=\"i\"><li>c</li></ol>"},
        // Gone: scripts, style sheets, comments, declarations, pictures; unknown elements keep their text.
        {"<!DOCTYPE html><html><head><title>T</title><style>p{color:red}</style></head><body><p>a<script>x<y"
         "</script><!-- c -->b</p><img src=\"file:///etc/passwd\"><blink>c</blink></body></html>",
         "<p>ab</p>c"},
        // Text is text: stray brackets and ampersands, character references kept when they are ones.
        {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"},
        {"&eacute; &#233; &#xE9; &#99999999; &#0; &bogus",
         "&eacute; &#233; &#xE9; &amp;#99999999; &amp;#0; &amp;bogus"},
        // Broken markup: end tags without a start, a tag cut off at the end, a quote that never ends.
        {"</b>a</p>", "a"},
        {"<p>a<b", "<p>a</p>"},
        {"<p title=\"a>b", ""},
        // Sizes: spans, borders and widths clamped, only harmless style declarations kept.
        {"<table cellpadding=900 width=99999><tr><td colspan=100000 rowspan=-3>x</table>",
         "<table cellpadding=\"20\"><tr><td colspan=\"64\" rowspan=\"1\">x</td></tr></table>"},
        {"<p style=\"font-size: 1000pt; color: red; position: absolute; background: url(x)\">x</p>",
         "<p style=\"color: red\">x</p>"},
        {"<span style=\"font-size: 12pt; font-weight: bold\">x</span>",
         "<span style=\"font-size: 12pt; font-weight: bold\">x</span>"},
        {"<font size=\"+70\">x</font>", "<font>x</font>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BoundedHtml, WhatGoesOverALimitLosesItsTagsAndKeepsItsText) {
    BoundedHtml::Limits small;
    small.maxDepth = 3;
    small.maxTableDepth = 1;
    small.maxRows = 2;
    small.maxColumns = 2;
    small.maxListItems = 2;
    small.maxElements = 13;
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<div><div><div><div>x</div>y</div></div></div>z", "<div><div><div>xy</div></div></div>z"},
        // A table inside a table goes with its rows and cells; the cell around it stays open.
        {"<table><tr><td><table><tr><td>in</td></tr></table>out</td></tr></table>",
         "<table><tr><td>inout</td></tr></table>"},
        {"<ul><li>a<li>b<li>c</ul>", "<ul><li>a</li><li>bc</li></ul>"},
        {"<ul><li><ul><li>a<li>b</ul></ul>", "<ul><li><ul>ab</ul></li></ul>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), small), QString::fromUtf8(c.out)) << c.in;

    BoundedHtml::Limits fewElements;
    fewElements.maxElements = 8;
    EXPECT_EQ(
        BoundedHtml::bounded("<b>1</b><b>2</b><b>3</b><b>4</b><b>5</b><b>6</b><b>7</b><b>8</b><b>9</b>", fewElements),
        "<b>1</b><b>2</b><b>3</b><b>4</b><b>5</b><b>6</b><b>7</b><b>8</b>9");

    // A long page is cut, also inside a tag, and says so where it ends.
    BoundedHtml::Limits shortPage;
    shortPage.maxChars = 12;
    EXPECT_EQ(BoundedHtml::bounded("<p>0123456789</p>", shortPage), "<p>012345678</p>" + kPageCut);
    EXPECT_EQ(BoundedHtml::bounded("<p>012345678<b>", shortPage), "<p>012345678</p>" + kPageCut);
    EXPECT_EQ(BoundedHtml::bounded("<p>0123456789<", shortPage), "<p>012345678</p>" + kPageCut);
    EXPECT_EQ(BoundedHtml::bounded("<p>012345678", shortPage), "<p>012345678</p>"); // all of it: no cut

    // What the page leaves out takes no room in it: comments, scripts, the rest of a table ended early, cells past
    // a row's columns, tags it drops. What it keeps does, the end tags it writes included, but not its notices.
    BoundedHtml::Limits narrow;
    narrow.maxChars = 48;
    narrow.maxColumns = 1;
    narrow.maxRows = 1;
    const struct {
        const char* in;
        const char* out;
    } leftOut[] = {
        {"<!-- a comment much longer than the page may be --><p>kept</p>", "<p>kept</p>"},
        {"<script>var a = 'a script longer than the page may be';</script>x", "x"},
        {"<table><tr><td>a<td>left out, longer than the page may be<td>so is this</table><p>after</p>",
         "<table><tr><td>a</td></tr></table>[table cut]<p>after</p>"},
        {"<table><tr><td>a<tr><td>the rest of the table<tr><td>longer than the page</table><p>after</p>",
         "<table><tr><td>a</td></tr></table>[table cut]<p>after</p>"},
        {"<blink><blink><blink><blink><blink><b>0123456789</b><p>012345678901234567890123456789",
         "<b>0123456789</b><p>0123456789012345678901234567</p>[page cut]"},
    };
    for (const auto& c : leftOut)
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), narrow), withNotices(c.out)) << c.in;

    // No more than maxRead characters of a page are read, however little of it is kept; the page says it was cut.
    BoundedHtml::Limits shortRead;
    shortRead.maxRead = 60;
    EXPECT_EQ(BoundedHtml::bounded("<p>a</p><!--" + QString(100, u'-') + "--><p>after</p>", shortRead),
              "<p>a</p>" + kPageCut);
    EXPECT_EQ(BoundedHtml::bounded("<p>" + QString(53, u'a') + "</p>", shortRead), "<p>" + QString(53, u'a') + "</p>");
}

TEST(BoundedHtml, HostilePagesComeOutSmall) {
    // Pages that overflowed the viewer's stack (45 KB of nested tables) or held the program for over ten minutes.
    const QString pages[] = {
        QStringLiteral("<table><tr><td>").repeated(3000) + "deep",
        QStringLiteral("<table><tr><td>").repeated(30000) + "deeper",
        QStringLiteral("<ul><li>").repeated(200000) + "deepest",
        QStringLiteral("<b>").repeated(100000),
        "<ul>" + QStringLiteral("<li>item").repeated(20000) + "</ul>",
    };
    for (const QString& page : pages) {
        const QString out = BoundedHtml::bounded(page);
        EXPECT_LE(out.size(), 128 * 1024 + 64 * 1024) << page.left(30).toStdString();
        EXPECT_LE(out.count(u'<'), 2 * 5000) << page.left(30).toStdString();
    }
    EXPECT_EQ(BoundedHtml::bounded(pages[0]).count(QStringLiteral("<table>")), 4);
    EXPECT_TRUE(BoundedHtml::bounded(pages[0]).contains(QStringLiteral("deep")));
    EXPECT_EQ(BoundedHtml::bounded(pages[2]).count(QStringLiteral("<ul>")), 16);
    EXPECT_EQ(BoundedHtml::bounded(pages[4]).count(QStringLiteral("<li>")), 500);
}

namespace {

// Expected pages write the zero width spaces the rebuild puts in as "|".
QString breaksShown(const char* expected) {
    return QString::fromUtf8(expected).replace(u'|', QChar(0x200B));
}

QString withoutBreaks(QString s) {
    return s.remove(QChar(0x200B));
}

// The longest stretch of the text without a space, a zero width space or a line break.
qsizetype longestRun(const QString& text) {
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
        run = c.isSpace() || c == QChar(0x200B) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

BoundedHtml::Limits withoutTextBounds() {
    BoundedHtml::Limits limits;
    limits.maxRun = std::numeric_limits<int>::max();
    limits.maxScriptRuns = std::numeric_limits<int>::max();
    return limits;
}

} // namespace

TEST(BoundedHtml, LongRunsGetABreakWhereTheTextMayBreakAlreadyOrElseBetweenTwoCharacters) {
    BoundedHtml::Limits limits;
    limits.maxRun = 8; // a break is looked for from 8 characters on, made between any two from 10, at 16 at last
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghij|klmnopqrst|uvwxyz"},
        // Ideographs may break between each other: the break goes where the run reaches its bound.
        {"一二三四五六七八九十一二", "一二三四五六七八|九十一二"},
        // Words of ordinary length, and a line break, end runs: nothing is added.
        {"abcdefg hijklmn opqrstu", "abcdefg hijklmn opqrstu"},
        {"abcdefg<br>hijklmn<br>opqrstu", "abcdefg<br>hijklmn<br>opqrstu"},
        {"abcdefg\u200Bhijklmn", "abcdefg\u200Bhijklmn"},
        // A space between words ends a run, after an inline element too; one the document drops (after a table)
        // does not, nor does the end of a div, after which the document goes on in the div's last paragraph.
        {"<b>abcdef</b> <b>ghijkl</b>", "<b>abcdef</b> <b>ghijkl</b>"},
        {"abcdef&#32;ghijkl", "abcdef&#32;ghijkl"},
        {"<p>abcdef</p>\n    <p>ghijkl</p>", "<p>abcdef</p>\n    <p>ghijkl</p>"},
        {"<pre>abcdef\nghijkl</pre>", "<pre>abcdef\nghijkl</pre>"},
        {"abcdef<table></table> ghijkl", "abcdef<table></table> ghij|kl"},
        {"<div>abcdef</div>ghijkl", "<div>abcdef</div>ghij|kl"},
        // A no-break space does not end a run.
        {"abcde\u00A0fghij", "abcde\u00A0fghi|j"},
        // References and surrogate pairs are one character each, never split.
        {"&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;",
         "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;|&amp;"},
        {"😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀|😀😀😀😀"},
        // A mark stays on its letter.
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301e\u0301e\u0301|e\u0301e\u0301"},
        // Runs go on across elements, and markup is rebuilt as ever.
        {"<p>abcd<i>efgh</i>ijkl<a href=\"x\">mnop</a></p>", "<p>abcd<i>efgh</i>ij|kl<a href=\"x\">mnop</a></p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), limits), breaksShown(c.out)) << c.in;
}

TEST(BoundedHtml, HostileTextKeepsItsCharactersInRunsOfAFewHundred) {
    const auto alternating = [](qsizetype length, std::initializer_list<const char*> alphabets) {
        std::vector<QString> letters;
        for (const char* a : alphabets)
            letters.push_back(QString::fromUtf8(a));
        QString out;
        for (qsizetype i = 0; out.size() < length; ++i) {
            const QString& from = letters[size_t(i) % letters.size()];
            out += from[(i / qsizetype(letters.size())) % from.size()];
        }
        return out;
    };
    const QString pages[] = {
        alternating(6 * 1024 * 1024, {"abcdefghijklmnopqrstuvwxyz"}),
        alternating(100000, {"一二三四五六七八九十"}),
        QString::fromUtf8("אבגדהוזחטיابتثجحخدذر").repeated(5000),
        QStringLiteral("\u00A0x").repeated(50000),
        QStringLiteral("e\u0301").repeated(50000),
        QStringLiteral("😀").repeated(50000),
    };
    for (const QString& page : pages) {
        const bool cut = page.size() > 128 * 1024;
        const QString out = cut ? withoutPageCut(BoundedHtml::bounded(page)) : BoundedHtml::bounded(page);
        const QString where = page.left(8);
        EXPECT_LE(longestRun(out), 2 * 256) << where.toStdString();
        // Nothing is lost or changed but what the page's length limit cuts off, and that says so: the page rebuilt
        // is as long as a page may be then, the breaks put in counted.
        const QString text = withoutBreaks(out);
        EXPECT_TRUE(page.startsWith(text)) << where.toStdString();
        EXPECT_GE(cut ? out.size() : text.size(), cut ? 128 * 1024 - 1 : page.size()) << where.toStdString();
        // No break is put before a mark or inside a surrogate pair.
        for (qsizetype i = out.indexOf(QChar(0x200B)); i >= 0; i = out.indexOf(QChar(0x200B), i + 1)) {
            ASSERT_GT(i, 0);
            ASSERT_LT(i + 1, out.size());
            EXPECT_FALSE(out[i - 1].isHighSurrogate()) << where.toStdString();
            EXPECT_FALSE(out[i + 1].isMark()) << where.toStdString();
        }
    }
    // A letter under thousands of marks is split after twice the run's bound all the same.
    const QString marks = "a" + QStringLiteral("\u0301").repeated(5000);
    EXPECT_LE(longestRun(BoundedHtml::bounded(marks)), 2 * 256);
    EXPECT_EQ(withoutBreaks(BoundedHtml::bounded(marks)), marks);
}

TEST(BoundedHtml, APageIsCutWhereItWouldHoldMoreRunsOfOneScriptAndDirectionThanItsLimit) {
    const struct {
        int limit;
        const char* in;
        const char* out;
    } cases[] = {
        {3, "abc אבג def גדה", "abc אבג def [page cut]"},
        // Scripts of one direction are runs of their own too.
        {2, "abcαβγабв", "abcαβγ[page cut]"},
        // Digits are a run of their own after right-to-left letters, and Arabic digits always; spaces and signs
        // join the run they stand in.
        {3, "אב 12 גד 34", "אב 12 גד [page cut]"},
        {1, "ab 12, cd (34) ef!", "ab 12, cd (34) ef!"},
        {2, "ab ١٢ cd", "ab ١٢ [page cut]"},
        {1, "אב, גד! \"הו\".", "אב, גד! &quot;הו&quot;."},
        // Embeddings and isolates start runs.
        {3, "a\u2067b\u2069c", "a\u2067b[page cut]"},
        // References count as the characters they stand for, and one the document does not know as its letters.
        {3, "&alpha;a&alpha;a", "&alpha;a&alpha;[page cut]"},
        {2, "א&#138;א", "א&#138;[page cut]"},
        {2, "א&xyz;א", "א&xyz;[page cut]"},
        {1, "a&eacute;b&nbsp;c", "a&eacute;b&nbsp;c"},
        // The elements open where the page is cut are closed.
        {2, "<p><b>abc אבג</b> def</p><p>more</p>", "<p><b>abc אבג</b> </p>[page cut]"},
    };
    for (const auto& c : cases) {
        BoundedHtml::Limits limits;
        limits.maxScriptRuns = c.limit;
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), limits), withNotices(c.out)) << c.in;
    }

    // Letters that change script and direction at every letter: cut at the limit, the first of them kept.
    const QString word = QString::fromUtf8("אaب").repeated(40000);
    const QString out = withoutPageCut(BoundedHtml::bounded(word));
    EXPECT_TRUE(word.startsWith(withoutBreaks(out)));
    EXPECT_EQ(withoutBreaks(out).size(), 16384);
}

TEST(BoundedHtml, OrdinaryPagesComeOutAsWithoutTheTextBounds) {
    QString longNotes;
    for (int i = 0; longNotes.size() < 100 * 1024; ++i)
        longNotes += QString("<h3>Sorbane 5.%1</h3><p>Faster <b>cuts</b> for 1,520 x 2,450 mm rolls.</p><ul><li>"
                             "Nesting fixes<li><a href=\"https://example.com/%1\">More</a></ul>")
                         .arg(i);
    QString hebrewNotes;
    for (int i = 0; hebrewNotes.size() < 60 * 1024; ++i)
        hebrewNotes += QString::fromUtf8("<p dir=\"rtl\">גרסה 5.%1 של Sorbane: חיתוך מהיר יותר ב-20%, תמיכה "
                                         "בפלוטרים של Graphtec ו-Roland.</p>")
                           .arg(i);
    const QString pages[] = {
        longNotes,
        hebrewNotes,
        QString::fromUtf8("<p>الإصدار ٥٫١: قص أسرع بنسبة ٢٠٪ ودعم طابعات Graphtec الجديدة.</p>"),
        QString::fromUtf8("<p>バージョン5.1では、カットが速くなり、新しいプロッタに対応しました。</p>"),
        QString::fromUtf8("<p>Die Version 5.1 schneidet schneller; &Uuml;bersicht f&uuml;r gr&ouml;&szlig;ere "
                          "Rollen &ndash; mehr unter &quot;Hilfe&quot;.</p>"),
        "<p>See https://example.com/" + QString("a").repeated(200) + "</p>",
        "<table><tr><td>" + QString("0123456789abcdef").repeated(4) + "</td>\n<td>" +
            QString("fedcba9876543210").repeated(4) + "</td></tr></table>",
    };
    for (const QString& page : pages)
        EXPECT_EQ(BoundedHtml::bounded(page), BoundedHtml::bounded(page, withoutTextBounds()))
            << page.left(40).toStdString();
}

TEST(BoundedHtml, WhatStandsInTablesCountsTwiceForEachTableAroundIt) {
    // The document lays it out again for each table around it, to find the columns' widths.
    const struct {
        int elements;
        qsizetype text;
        int runs;
        const char* in;
        const char* out;
    } cases[] = {
        // A table counts once, its rows and cells twice: the second row does not fit in 7, nor its cell in 9, and
        // the table ends there.
        {7, 1000, 1000, "<table><tr><td>a<td>b<tr><td>c</table>after",
         "<table><tr><td>a</td><td>b</td></tr></table>[table cut]after"},
        {9, 1000, 1000, "<table><tr><td>a<td>b<tr><td>c</table>after",
         "<table><tr><td>a</td><td>b</td></tr><tr></tr></table>[table cut]after"},
        // Text in a table: two characters of 12 each, so the page is cut after six.
        {100, 12, 1000, "<table><tr><td>abcdefgh</td></tr></table>xyz",
         "<table><tr><td>abcdef</td></tr></table>[page cut]"},
        {100, 12, 1000, "abcdefgh<table><tr><td>xyz</td></tr></table>",
         "abcdefgh<table><tr><td>xy</td></tr></table>[page cut]"},
        // And script runs, inside two tables four each.
        {100, 1000, 5, "<table><tr><td><table><tr><td>aא</table></table>",
         "<table><tr><td><table><tr><td>a</td></tr></table></td></tr></table>[page cut]"},
    };
    for (const auto& c : cases) {
        BoundedHtml::Limits limits;
        limits.maxElements = c.elements;
        limits.maxText = c.text;
        limits.maxScriptRuns = c.runs;
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), limits), withNotices(c.out)) << c.in;
    }
}

namespace {

// The cells of every table of a page as Qt's text document lays them out (rows times columns of each table's
// grid), those of a table inside n others counting 2^n times.
qint64 laidOutCells(const QTextFrame& frame, int around) {
    qint64 cells = 0;
    for (const QTextFrame* child : frame.childFrames()) {
        const auto* table = qobject_cast<const QTextTable*>(child);
        if (table)
            cells += qint64(table->rows()) * table->columns() << around;
        cells += laidOutCells(*child, around + (table ? 1 : 0));
    }
    return cells;
}

qint64 laidOutCells(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return laidOutCells(*document.rootFrame(), 0);
}

BoundedHtml::Limits withCells(qint64 cells) {
    BoundedHtml::Limits limits;
    limits.maxCells = cells;
    return limits;
}

} // namespace

TEST(BoundedHtml, ATableIsShortenedWhereThePageWouldHoldMoreCellsThanItsLimitAndWhatFollowsIsShown) {
    const struct {
        qint64 cells;
        int columns;
        int rows;
        const char* in;
        const char* out;
    } cases[] = {
        // Three rows of three: the third would make nine, and the table ends before it.
        {6, 64, 1000, "<table><tr><td>a<td>b<td>c<tr><td>d<tr><td>e</table>after",
         "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td></tr></table>[table cut]after"},
        {9, 64, 1000, "<table><tr><td>a<td>b<td>c<tr><td>d<tr><td>e</table>after",
         "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td></tr><tr><td>e</td></tr></table>after"},
        // One wide row makes every row as wide: empty rows count too.
        {8, 64, 1000, "<table><tr><td colspan=4>wide<tr><tr><tr>x</table>",
         "<table><tr><td colspan=\"4\">wide</td></tr><tr></tr></table>[table cut]"},
        // A cell below one that spans rows goes to the right of it, and widens the grid in every row so far: the
        // cell that would take the page over its limit is left out.
        {5, 64, 1000, "<table><tr><td rowspan=2>a<td>b<tr><td>c<td>d</table>",
         "<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr></table>[table cut]"},
        // Cells past a row's columns are left out, text and all; the rows go on with their first cells, and the
        // table says once that it was shortened.
        {1024, 2, 1000, "<table><tr><td>a<td>b<td>c<td>d<td>e</table>after",
         "<table><tr><td>a</td><td>b</td></tr></table>[table cut]after"},
        {1024, 2, 1000, "<table><tr><td>a<td>b<td>c<tr><td>d<td>e<td>f</td></tr></table><p>after</p>",
         "<table><tr><td>a</td><td>b</td></tr><tr><td>d</td><td>e</td></tr></table>[table cut]<p>after</p>"},
        // What a cell left out holds goes with it, tables included.
        {1024, 2, 1000, "<table><tr><td>a<td>b<td>c<table><tr><td>x</table>y</td><td>z<tr><td>d</table>after",
         "<table><tr><td>a</td><td>b</td></tr><tr><td>d</td></tr></table>[table cut]after"},
        // And so do those past its columns because cells of the rows above span into them.
        {64, 2, 1000, "<table><tr><td rowspan=3>a<td rowspan=3>b<tr><td>c</table>",
         "<table><tr><td rowspan=\"3\">a</td><td rowspan=\"3\">b</td></tr><tr></tr></table>[table cut]"},
        // A span is the one the rebuilt page gives the cell: the last of its spans that is kept.
        {2, 64, 1000, "<table><tr><td colspan=2 colspan=x>a<td>b</table>",
         "<table><tr><td colspan=\"2\">a</td></tr></table>[table cut]"},
        {3, 64, 1000, "<table><tr><td colspan=1 colspan=2>a<td>b</table>",
         "<table><tr><td colspan=\"2\">a</td><td>b</td></tr></table>"},
        // Rows past the table's rows end it.
        {1024, 64, 2, "<table><tr><td>a<tr><td>b<tr><td>c<tr><td>d</table><p>after</p>",
         "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>[table cut]<p>after</p>"},
        // A table inside another counts twice; the inner one ends, what follows it in the cell is shown.
        {5, 64, 1000, "<table><tr><td><table><tr><td>a<td>b<td>c</table>more</table>after",
         "<table><tr><td><table><tr><td>a</td><td>b</td></tr></table>[table cut]more</td></tr></table>after"},
        // A table the page has no cell left for is only its notice; a later one that fits is shown.
        {3, 64, 1000, "<table><tr><td>a<td>b</table><table><tr><td colspan=2>c</table>after<table><tr><td>e</table>",
         "<table><tr><td>a</td><td>b</td></tr></table>[table cut]after<table><tr><td>e</td></tr></table>"},
        // What stands after a table ended without its end tag is the table's.
        {1, 64, 1000, "<p>before</p><table><tr><td>a<tr><td>b<p>inside",
         "<p>before</p><table><tr><td>a</td></tr></table>[table cut]"},
    };
    for (const auto& c : cases) {
        BoundedHtml::Limits limits = withCells(c.cells);
        limits.maxColumns = c.columns;
        limits.maxRows = c.rows;
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), limits), withNotices(c.out)) << c.in;
    }

    // A table that would start past the page's elements is left out, and says so; the text after it stays.
    BoundedHtml::Limits fewElements;
    fewElements.maxElements = 2;
    EXPECT_EQ(
        BoundedHtml::bounded("<b>1</b><b>2</b><table><tr><td>x</table>after<table><tr><td>y</table>", fewElements),
        withNotices("<b>1</b><b>2</b>[table cut]after[table cut]"));
    // The line is a paragraph of its own: one open before it ends there.
    fewElements.maxElements = 1;
    EXPECT_EQ(BoundedHtml::bounded("<p>before<table><tr><td>x</table>after</p>", fewElements),
              withNotices("<p>before</p>[table cut]after"));
}

namespace {

// The first table of a page as the document lays it out: its cells' text, row by row.
std::vector<QStringList> firstTable(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    std::vector<QStringList> rows;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (const auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int r = 0; r < table->rows(); ++r) {
                QStringList row;
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    QTextCursor text = cell.firstCursorPosition();
                    text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    row << text.selectedText();
                }
                rows.push_back(row);
            }
            break;
        }
    }
    return rows;
}

QString plainText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

TEST(BoundedHtml, ALargeTableKeepsItsFirstCellsInReadableRowsAndTheNotesAfterIt) {
    // Release notes of a 40 x 50 table and then a paragraph: the table ends at the page's cells, each row with its
    // own cells, and says so; the paragraph after it is shown.
    QString notes = "<h2>Sorbane 5.1</h2><p>Film widths by vehicle:</p><table border=1>";
    for (int r = 0; r < 40; ++r) {
        notes += "<tr>";
        for (int c = 0; c < 50; ++c)
            notes += QString("<td>r%1c%2</td>").arg(r).arg(c);
        notes += "</tr>";
    }
    notes += "</table><p>Please back up your database before installing this version.</p>";
    const QString out = BoundedHtml::bounded(notes);
    const std::vector<QStringList> shown = firstTable(out);
    ASSERT_EQ(shown.size(), 20u); // 20 rows of 50 are 1,000 cells: a 21st would pass 1,024
    for (int r = 0; r < 20; ++r) {
        ASSERT_EQ(shown[size_t(r)].size(), 50);
        for (int c = 0; c < 50; ++c)
            EXPECT_EQ(shown[size_t(r)][c], QString("r%1c%2").arg(r).arg(c));
    }
    const QString text = plainText(out);
    EXPECT_FALSE(text.contains("r20c0"));
    EXPECT_EQ(text.count("The notes were shortened here: the table is longer than this window shows."), 1);
    EXPECT_TRUE(text.endsWith("The notes were shortened here: the table is longer than this window shows.\n"
                              "Please back up your database before installing this version."))
        << text.right(200).toStdString();
    EXPECT_TRUE(text.startsWith("Sorbane 5.1\nFilm widths by vehicle:"));
}

TEST(BoundedHtml, TablesOf50000CellsInAnyShapeEndAtTheLimitAsReadableTablesAndSaySo) {
    // One table of 50,000 cells, numbered, in the shapes a page may give it: the document's grid of it stays
    // within the limit, its cells are the table's first cells of its first rows, each holding its own number
    // (none pile into another), and the page says where it was shortened.
    const auto table = [](int rows, int columns, bool endTags) {
        QString page = "<table border=1>";
        for (int r = 0; r < rows; ++r) {
            page += "<tr>";
            for (int c = 0; c < columns; ++c)
                page += QString(endTags ? "<td>%1</td>" : "<td>%1").arg(r * columns + c);
        }
        return page + "</table>";
    };
    const struct {
        int rows, columns;
        bool endTags;
        int rowsShown, columnsShown;
    } shapes[] = {
        {1, 50000, true, 1, 64},  {50, 1000, true, 16, 64},  {100, 500, true, 16, 64},
        {1000, 50, true, 20, 50}, {1000, 50, false, 20, 50}, {50000, 1, true, 1000, 1},
    };
    for (const auto& s : shapes) {
        const QString page = table(s.rows, s.columns, s.endTags);
        const QString out = BoundedHtml::bounded(page);
        const std::string where = QString("%1 x %2").arg(s.rows).arg(s.columns).toStdString();
        EXPECT_LE(laidOutCells(out), 1024) << where;
        EXPECT_LE(out.size(), 32 * 1024) << where;
        const std::vector<QStringList> shown = firstTable(out);
        ASSERT_EQ(int(shown.size()), s.rowsShown) << where;
        for (int r = 0; r < s.rowsShown; ++r) {
            ASSERT_EQ(shown[size_t(r)].size(), s.columnsShown) << where;
            for (int c = 0; c < s.columnsShown; ++c)
                ASSERT_EQ(shown[size_t(r)][c], QString::number(r * s.columns + c)) << where << " " << r << "," << c;
        }
        // One line says so; the page's markup passes 128 KB only in what the table leaves out, which does not
        // count towards the page's length.
        EXPECT_EQ(out.count(kTableCut), 1) << where;
        EXPECT_EQ(out.count(kPageCut), 0) << where;
    }

    // And shapes of spans and nesting: within the limit, and shortened where it says so.
    const QString shapesOfSpans[] = {
        "<table border=1><tr><td colspan=64>wide" + QString("<tr><td>x").repeated(50000) + "</table>",
        "<table border=1>" + ("<tr>" + QString("<td rowspan=64>x").repeated(64)).repeated(800) + "</table>",
        "<table border=1>" + ("<tr>" + QString("<td colspan=3 rowspan=2>x").repeated(40)).repeated(400) + "</table>",
        // 100 cells of an outer table, each holding a table of 500.
        "<table border=1>" +
            ("<tr>" +
             ("<td><table border=1>" + ("<tr>" + QString("<td>x").repeated(50)).repeated(10) + "</table>").repeated(10))
                .repeated(10) +
            "</table>",
        QString("<table><tr><td>").repeated(3) + "<table border=1>" +
            ("<tr>" + QString("<td>x").repeated(50)).repeated(1000),
    };
    for (const QString& page : shapesOfSpans) {
        const QString out = BoundedHtml::bounded(page);
        EXPECT_LE(laidOutCells(out), 1024) << page.left(60).toStdString();
        EXPECT_LE(out.size(), 64 * 1024) << page.left(60).toStdString();
        EXPECT_GE(out.count(kTableCut) + out.count(kPageCut), 1) << page.left(60).toStdString();
    }
}

TEST(BoundedHtml, WhatFollowsATableOf50000CellsInAnyShapeIsShownAfterTheLineThatSaysItWasShortened) {
    // Release notes whose table of 50,000 cells, in any shape, is followed by what the user must read: the table's
    // markup alone is longer than the page may be, but what the table leaves out does not count, so the table
    // keeps its first cells, one line says it was shortened, and the paragraph after it is shown, the page whole.
    const auto table = [](int rows, int columns, const QString& cell = "<td>%1</td>") {
        const QString before = cell.section("%1", 0, 0), after = cell.section("%1", 1);
        QString page = "<table border=1>";
        for (int r = 0; r < rows; ++r) {
            page += "<tr>";
            for (int c = 0; c < columns; ++c)
                page += before + QString::number(r * columns + c) + after;
        }
        return page + "</table>";
    };
    const struct {
        const char* shape;
        QString table;
        int tablesShortened; // tables inside others are shortened each where the page's cells run out
    } shapes[] = {
        {"one row", table(1, 50000), 1},
        {"50 rows of 1,000", table(50, 1000), 1},
        {"100 rows of 500", table(100, 500), 1},
        {"1,000 rows of 50", table(1000, 50), 1},
        {"1,000 rows of 50 without end tags", table(1000, 50, "<td>%1"), 1},
        {"one column", table(50000, 1), 1},
        {"a wide row, then 50,000 of one cell",
         "<table border=1><tr><td colspan=64>wide" + QString("<tr><td>x").repeated(50000) + "</table>", 1},
        {"cells spanning 64 rows", table(800, 64, "<td rowspan=64>%1</td>"), 1},
        {"cells spanning 3 columns and 2 rows", table(1250, 40, "<td colspan=3 rowspan=2>%1</td>"), 1},
        {"inside three tables",
         QString("<table><tr><td>").repeated(3) + table(1000, 50) + QString("</table>").repeated(3), 1},
        {"100 cells each holding a table of 500",
         "<table border=1>" + ("<tr>" + ("<td>" + table(10, 50)).repeated(10)).repeated(10) + "</table>", 2},
    };
    const QString paragraph = "Please back up your database before installing this version.";
    const QString notice = "The notes were shortened here: the table is longer than this window shows.";
    for (const auto& s : shapes) {
        const QString page = "<p>Film widths by vehicle:</p>" + s.table + "<p>" + paragraph + "</p>";
        ASSERT_GT(page.size(), 128 * 1024) << s.shape; // the page's length alone would cut it inside the table
        const QString out = BoundedHtml::bounded(page);
        QTextDocument document;
        document.setHtml(out);
        EXPECT_LE(laidOutCells(*document.rootFrame(), 0), 1024) << s.shape;
        EXPECT_EQ(out.count(kTableCut), s.tablesShortened) << s.shape;
        EXPECT_EQ(out.count(kPageCut), 0) << s.shape;
        const QString text = document.toPlainText();
        EXPECT_TRUE(text.startsWith("Film widths by vehicle:\n")) << s.shape;
        // The page's last line, after the last table's line (and the empty cells of the tables around it).
        EXPECT_TRUE(text.endsWith("\n" + paragraph)) << s.shape << text.right(200).toStdString();
        EXPECT_TRUE(text.chopped(paragraph.size()).trimmed().endsWith(notice))
            << s.shape << text.right(200).toStdString();
    }
}

TEST(BoundedHtml, APagePastWhatIsReadEndsWithTheLineThatSaysItWasCut) {
    // A table whose cells' markup passes the most that is read of a page (a few megabytes): the page ends where
    // reading stopped, inside what the table leaves out, and its last line says the notes were shortened; the
    // table's own line gives way to it.
    QString page = "<table border=1>";
    const QString cell = "<td title=\"" + QString(80, u'a') + "\">x</td>";
    while (page.size() <= BoundedHtml::Limits().maxRead)
        page += "<tr>" + cell.repeated(50) + "</tr>";
    page += "</table><p>Please back up your database before installing this version.</p>";
    const QString out = BoundedHtml::bounded(page);
    EXPECT_TRUE(out.endsWith("</table>" + kPageCut)) << out.right(300).toStdString();
    EXPECT_EQ(out.count(kTableCut), 0);
    EXPECT_EQ(out.count(kPageCut), 1);
    EXPECT_FALSE(out.contains("Please back up"));
    EXPECT_LE(laidOutCells(out), 1024);
    EXPECT_EQ(firstTable(out).size(), 20u); // its first rows, as from a page read whole
}

TEST(BoundedHtml, ACharacterTheViewerHasNoFaceForIsPutAsAWhiteSquare) {
    // The viewer here has no face for a private-use character, a Thai letter, a mathematical letter (beyond the
    // first plane) and an accent, nor for the format characters and spaces below.
    const QList<char32_t> faceless = {0xE000, 0x0E01, 0x1D400, 0x0301, 0x200B, 0x2067, 0x00AD, 0x2003};
    QList<char32_t> asked;
    const BoundedHtml::HasFace hasFace = [&](char32_t c) {
        asked << c;
        return !faceless.contains(c);
    };
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\uE000b \u0E01\u0E01 \U0001D400!", "a\u25A1b \u25A1\u25A1 \u25A1!"},
        // However the page writes it, as a reference too.
        {"&#xE000;&#57344;&#x1D400;&amp;&eacute;", "\u25A1\u25A1\u25A1&amp;&eacute;"},
        // Only what stands for a glyph of its own: never an accent (it goes with the letter before it), a format
        // character (a break, a mark of direction, a soft hyphen) or a space.
        {"e\u0301 a\u200Bb\u2067c\u00ADd\u2003e", "e\u0301 a\u200Bb\u2067c\u00ADd\u2003e"},
        // Only the text: addresses stay as they are.
        {"<a href=\"x\uE000\">\uE000</a>", "<a href=\"x\uE000\">\u25A1</a>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), {}, hasFace), QString::fromUtf8(c.out)) << c.in;
    // The viewer is asked about the characters that stand alone, never about those every face has.
    asked.clear();
    BoundedHtml::bounded(QString::fromUtf8("Plain text, é and \u05D0, e\u0301 \u200B."), {}, hasFace);
    EXPECT_EQ(asked, (QList<char32_t>{0xE9, 0x05D0}));

    // A long word of them keeps its breaks, and counts as the document reads it: Hebrew letters with
    // white squares between them are one run of one script and direction, not 120,000.
    const QString word = QString::fromUtf8("\u05D0\uE000").repeated(60000);
    const QString out = BoundedHtml::bounded(word, {}, hasFace);
    EXPECT_FALSE(out.endsWith(kPageCut));
    EXPECT_LE(longestRun(out), 2 * 256);
    EXPECT_EQ(withoutBreaks(out), QString::fromUtf8("\u05D0\u25A1").repeated(60000));
    EXPECT_TRUE(BoundedHtml::bounded(word).endsWith(kPageCut)); // without the viewer's faces it is cut
}

TEST(BoundedHtml, TheCellsCountedAreTheCellsTheDocumentLaysOut) {
    // Tables of random rows and spans, some inside others: bounded at a limit, the document's grid stays within it
    // and what follows the tables stays; a page whose grid is within the limit comes out as it would without one,
    // and any other says it was shortened.
    std::mt19937 random(20261218);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::function<QString(int)> table = [&](int depth) {
        QString page = "<table>";
        for (int rows = pick(0, 8), r = 0; r < rows; ++r) {
            page += pick(0, 5) == 0 ? "<tbody><tr>" : "<tr>";
            for (int cells = pick(0, 6), c = 0; c < cells; ++c) {
                page += "<td";
                if (pick(0, 2) == 0)
                    page += QString(" colspan=%1").arg(pick(1, 3));
                if (pick(0, 2) == 0)
                    page += QString(" rowspan=%1").arg(pick(1, 4));
                page += ">x";
                if (depth < 2 && pick(0, 15) == 0)
                    page += table(depth + 1);
                page += "</td>";
            }
            page += "</tr>";
        }
        return page + "</table>";
    };
    int cut = 0;
    for (int i = 0; i < 300; ++i) {
        QString page;
        for (int tables = pick(1, 3), t = 0; t < tables; ++t)
            page += table(0) + "<p>after</p>";
        const qint64 limit = pick(1, 120);
        const QString unbounded = BoundedHtml::bounded(page, withCells(std::numeric_limits<qint64>::max()));
        const QString out = BoundedHtml::bounded(page, withCells(limit));
        EXPECT_LE(laidOutCells(out), limit) << page.toStdString();
        // What follows each table is kept.
        EXPECT_EQ(out.count("<p>after</p>"), page.count("<p>after</p>")) << limit << " " << page.toStdString();
        if (laidOutCells(unbounded) <= limit) {
            EXPECT_EQ(out, unbounded) << limit << " " << page.toStdString();
        } else {
            EXPECT_TRUE(out.contains(kTableCut)) << limit << " " << page.toStdString();
            ++cut;
        }
    }
    EXPECT_GT(cut, 50); // the limit was met often enough to tell
}
