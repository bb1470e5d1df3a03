#pragma once
// Lays a JSON text out one item a line, four blanks of indentation per nesting level, before it goes out as a
// request body. A single pass over the characters that never parses, checks or fails: only white space at the
// edges of a line, indentation and line ends change, so any text (valid JSON or not) comes out with the same
// characters in the same order. Formatting its own output again changes nothing.
#include <QString>
#include <cstdint>

class JSONFormatter {
public:
    JSONFormatter() = default;
    // Same as calling Constructor(jsonText).
    explicit JSONFormatter(const QString& jsonText);

    // Takes the text to format and empties the result.
    void Constructor(const QString& jsonText);
    // Lays the text out and returns the result. The walk state is not reset, so each object formats once; a
    // second call appends a second layout that starts where the first one ended.
    QString Format();
    static bool IsOpenBracket(const QString& c);

private:
    void AddCharToLine(const QString& c);
    void Indent();
    static bool IsCloseBracket(const QString& c);
    static bool IsComma(const QString& c);
    bool IsEscaped(const QString& c) const;
    bool IsQuote(const QString& c) const;
    void UnIndent();
    void WriteCurrentLine();

    QString JSONText;
    QString FormattedJSON;
    QString CurrentLine;
    std::int64_t IndentLevel = 0;
    bool Quoted = false;
    bool Escaped = false;
};
