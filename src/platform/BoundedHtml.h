#pragma once
// HTML from outside the program made safe for Qt's text document. The document's HTML reader and its layout
// recurse once per nesting level and slow down with the square of the depth: a page of a few thousand nested
// tables overflows the stack, and tens of thousands of nested tables or lists keep the main thread busy for
// minutes. Whoever serves a page (release notes come unsigned) must not be able to do that.
//
// bounded() rebuilds the page from a reduced set of elements and attributes, well nested, within these limits:
// the page rebuilt is cut where it would hold more than maxChars characters (but for the notices below, and the end
// tags of what is open where it is cut): what it leaves out takes no room in it (comments, scripts, the rest of a
// table ended early, cells left out), so the notes after a table of a megabyte are shown; no more than maxRead
// characters of the page are read at all; elements nest at most maxDepth deep, tables at most maxTableDepth;
// a table keeps at most maxRows rows of maxColumns columns, spans are clamped to maxSpan, and the page's tables hold
// at most maxCells cells; a list keeps at most maxListItems items (the document numbers a list's items again as it
// grows); at most maxElements elements in all. What goes over a limit loses its tags and keeps its text, but for
// tables, whose cells would run together: a cell past its row's columns or the page's cells is left out with its
// text (a row keeps its first cells), and a row past its table's rows or the page's cells, or any part of a table
// past the page's elements, ends its table there, the rest of the table up to its end tag left out. What follows
// a table is shown. Scripts, style sheets, comments, pictures and unknown elements go; the text of unknown
// elements stays. Sizes (font sizes, widths, padding) are clamped, so no attribute makes the layout enormous.
//
// No cut is silent: a table shortened so is followed by a line of the program's own in the page, "The notes were
// shortened here: the table is longer than this window shows.", and a page cut (at maxChars or maxRead, or at the
// text bounds below) ends with "The notes were shortened here: they are longer than this window shows.".
//
// Text is bounded too, since the document's line breaking and shaping slow down with the text's shape rather than
// its size. A line is broken by scanning the word that overflows it to its end, so an unbroken word of n letters
// costs the square of n (a 131,000-letter word: seconds per layout): a run of more than maxRun characters without
// a place to break gets one, a U+200B ZERO WIDTH SPACE, put where the text may break already (between two
// ideographs, say) when there is such a place within a quarter of maxRun, else between two whole characters, at
// twice maxRun wherever it is. And the document shapes and places each run of one script and one direction on its
// own, at microseconds a run: a word whose letters change script or direction at every letter takes seconds per
// layout, so the page is cut where it would hold more than maxScriptRuns such runs, or more than maxText
// characters of text. What stands in tables counts twice for each table around it (elements towards maxElements
// too), as the document lays it out again for each to find the columns' widths.
//
// Cells are counted as the document lays them out, at a tenth of a millisecond each: the whole grid of a table,
// every row as wide as the widest (a table of one wide row and a thousand rows of one cell is a thousand wide
// rows), rows that cells above span pushing their cells to the right, and each cell that finds no place in its row
// as one more cell (its text piles up in the cell before it). Cells left out are not counted. Ordinary pages reach
// none of these limits and come out as they would without them.
#include <QString>
#include <functional>

namespace BoundedHtml {

struct Limits {
    // The most of a page that is read at all: a table of 50,000 cells of up to 80 characters of markup each (those
    // of the shapes tested take 5 to 26), so that the notes after it are shown, while a hostile page of 4 M
    // characters of tags that are left out is read in under a tenth of a second.
    qsizetype maxRead = 4 * 1024 * 1024;
    // The most the page rebuilt holds, but for its notices and the end tags of what is open where it is cut.
    qsizetype maxChars = 128 * 1024;
    int maxDepth = 32;
    int maxTableDepth = 4;
    int maxRows = 1000;
    int maxColumns = 64;
    int maxSpan = 64;
    int maxListItems = 500;
    int maxElements = 5000;
    int maxRun = 256;
    qsizetype maxText = 128 * 1024;
    int maxScriptRuns = 16384;
    qint64 maxCells = 1024;
};

// Whether the viewer has a face for a character. A character that stands for a glyph of its own (a letter, digit,
// sign or symbol, a private-use or unassigned one) and has none is put in the page as U+25A1 WHITE SQUARE, which
// nearly every face has: the document would look for it through every face of the system at each layout, each time
// it stands in the page (a page of such characters: half a second), to show a box for it all the same.
using HasFace = std::function<bool(char32_t)>;

QString bounded(const QString& html, const Limits& limits = {}, const HasFace& hasFace = {});

} // namespace BoundedHtml
