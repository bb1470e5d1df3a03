// HTML from outside is rebuilt from a reduced set of elements, well nested and within limits, before Qt's text
// document sees it: ordinary notes keep their look, and no page can overflow the document's stack or hold the
// program for minutes.
#include "platform/BoundedHtml.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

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
    small.maxElements = 8;
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<div><div><div><div>x</div>y</div></div></div>z", "<div><div><div>xy</div></div></div>z"},
        // A table inside a table goes with its rows and cells; the cell around it stays open.
        {"<table><tr><td><table><tr><td>in</td></tr></table>out</td></tr></table>",
         "<table><tr><td>inout</td></tr></table>"},
        {"<table><tr><td>a<td>b<td>c<tr><td>d<tr><td>e</table>",
         "<table><tr><td>a</td><td>bc</td></tr><tr><td>d</td><td>e</td></tr></table>"},
        {"<ul><li>a<li>b<li>c</ul>", "<ul><li>a</li><li>bc</li></ul>"},
        {"<ul><li><ul><li>a<li>b</ul></ul>", "<ul><li><ul>ab</ul></li></ul>"},
        {"<b>1</b><b>2</b><b>3</b><b>4</b><b>5</b><b>6</b><b>7</b><b>8</b><b>9</b>",
         "<b>1</b><b>2</b><b>3</b><b>4</b><b>5</b><b>6</b><b>7</b><b>8</b>9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedHtml::bounded(QString::fromUtf8(c.in), small), QString::fromUtf8(c.out)) << c.in;

    // A long page is cut, also inside a tag.
    BoundedHtml::Limits shortPage;
    shortPage.maxChars = 12;
    EXPECT_EQ(BoundedHtml::bounded("<p>0123456789</p>", shortPage), "<p>012345678</p>");
    EXPECT_EQ(BoundedHtml::bounded("<p>012345678<b>", shortPage), "<p>012345678</p>");
    EXPECT_EQ(BoundedHtml::bounded("<p>0123456789<", shortPage), "<p>012345678</p>");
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
