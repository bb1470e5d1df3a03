#pragma once
// HTML from outside the program made safe for Qt's text document. The document's HTML reader and its layout
// recurse once per nesting level and slow down with the square of the depth: a page of a few thousand nested
// tables overflows the stack, and tens of thousands of nested tables or lists keep the main thread busy for
// minutes. Whoever serves a page (release notes come unsigned) must not be able to do that.
//
// bounded() rebuilds the page from a reduced set of elements and attributes, well nested, within these limits:
// a page longer than maxChars is cut there; elements nest at most maxDepth deep, tables at most maxTableDepth;
// a table keeps at most maxRows rows of maxColumns columns, spans are clamped to maxSpan; a list keeps at most
// maxListItems items (the document numbers a list's items again as it grows); at most maxElements elements in
// all. What goes over a limit loses its tags and keeps its text. Scripts, style sheets, comments, pictures and
// unknown elements go; the text of unknown elements stays. Sizes (font sizes, widths, padding) are clamped, so
// no attribute makes the layout enormous.
#include <QString>

namespace BoundedHtml {

struct Limits {
    qsizetype maxChars = 128 * 1024;
    int maxDepth = 32;
    int maxTableDepth = 4;
    int maxRows = 1000;
    int maxColumns = 64;
    int maxSpan = 64;
    int maxListItems = 500;
    int maxElements = 5000;
};

QString bounded(const QString& html, const Limits& limits = {});

} // namespace BoundedHtml
