#include "service/JSONFormatter.h"

namespace {
const QString kIndentUnit = QStringLiteral("    ");
} // namespace

JSONFormatter::JSONFormatter(const QString& jsonText) {
    Constructor(jsonText);
}

void JSONFormatter::Constructor(const QString& jsonText) {
    JSONText = jsonText;
    FormattedJSON.clear();
}

QString JSONFormatter::Format() {
    const qsizetype n = JSONText.size();
    for (qsizetype i = 0; i < n;) {
        // One code point at a time: a surrogate pair travels as one character.
        qsizetype len = 1;
        if (JSONText.at(i).isHighSurrogate() && i + 1 < n && JSONText.at(i + 1).isLowSurrogate())
            len = 2;
        const QString c = JSONText.mid(i, len);
        i += len;

        if (IsQuote(c))
            Quoted = !Quoted;
        Escaped = IsEscaped(c);

        // NOLINTNEXTLINE(bugprone-branch-clone): inside quotes every character is text, brackets included.
        if (Quoted) {
            AddCharToLine(c);
        } else if (IsOpenBracket(c)) {
            WriteCurrentLine();
            AddCharToLine(c);
            WriteCurrentLine();
            Indent();
        } else if (IsCloseBracket(c)) {
            WriteCurrentLine();
            UnIndent();
            AddCharToLine(c);
        } else if (IsComma(c)) {
            AddCharToLine(c);
            WriteCurrentLine();
        } else {
            AddCharToLine(c);
        }
    }
    WriteCurrentLine();
    return FormattedJSON;
}

bool JSONFormatter::IsOpenBracket(const QString& c) {
    return c == u"{" || c == u"[";
}

void JSONFormatter::AddCharToLine(const QString& c) {
    CurrentLine += c;
}

void JSONFormatter::Indent() {
    ++IndentLevel;
}

bool JSONFormatter::IsCloseBracket(const QString& c) {
    return c == u"}" || c == u"]";
}

bool JSONFormatter::IsComma(const QString& c) {
    return c == u",";
}

bool JSONFormatter::IsEscaped(const QString& c) const {
    // An escaped character never escapes the one after it, so runs of backslashes pair off.
    return !Escaped && c == u"\\";
}

bool JSONFormatter::IsQuote(const QString& c) const {
    return !Escaped && c == u"\"";
}

void JSONFormatter::UnIndent() {
    if (IndentLevel > 0)
        --IndentLevel;
}

void JSONFormatter::WriteCurrentLine() {
    // The emptiness test includes the indentation: below the top level an empty line is kept as a line of
    // blanks, and a second pass over the result lays it out the same way again.
    const QString line = kIndentUnit.repeated(IndentLevel) + CurrentLine.trimmed();
    if (!line.isEmpty())
        FormattedJSON += line + u'\n';
    CurrentLine.clear();
}
