#pragma once
// Text with the semantics the program's logic was written against: comparisons ignore letter case code point
// by code point (not locale collation), a text's numeric value is its leading number, and numbers print in
// the short forms the program shows and stores.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace Text {

bool equalsCI(const QString& a, const QString& b);
// A key under which two texts are equal exactly when equalsCI says they are: for sets and hashes of texts that
// compare ignoring letter case.
QString keyCI(const QString& s);
int compareCI(const QString& a, const QString& b); // <0, 0, >0
// 0-based position of needle in hay at or after from, -1 when absent. An empty needle is never found.
int indexOfCI(const QString& hay, const QString& needle, int from = 0);
bool containsCI(const QString& hay, const QString& needle);
bool startsWithCI(const QString& s, const QString& prefix);
bool endsWithCI(const QString& s, const QString& suffix);
// Replaces every occurrence of find (ignoring case) by repl, scanning left to right without rescanning.
QString replaceAllCI(const QString& s, const QString& find, const QString& repl);
// Case-sensitive replace-all, for the places that need an exact match.
QString replaceAll(const QString& s, const QString& find, const QString& repl);

// The leading number of a text: optional blanks, sign, digits, decimal point, exponent; "&h", "&o" and
// "&b" prefixes read hexadecimal, octal and binary. 0 when the text does not start with a number.
double val(const QString& s);
// A whole number prints without decimals; others with up to seven significant digits.
QString str(double v);
QString str(qint64 v);
// Full precision for doubles (up to 15 significant digits), as stored in files and SQL.
QString cstr(double v);
// Number formatting with a pattern of up to three sections "positive;negative;zero": '#' an optional digit,
// '0' a required digit, '.' the decimal point, ',' thousands grouping, '%' per cent, '\x' a literal x,
// anything else copied.
QString format(double v, const QString& pattern);

// UTF-8 decoded as it stands: a leading U+FEFF is a character of the value, not a byte-order mark to drop
// (QString::fromUtf8 drops it). For values read from a database or out of a JSON string.
QString fromUtf8Exact(QByteArrayView utf8);
// The first characters of a UTF-8 text, decoded as fromUtf8Exact does without decoding the rest (a reply may
// run to megabytes): at least `characters` of them when the text has that many.
QString utf8Start(QByteArrayView utf8, qsizetype characters);

// Splits on a separator that may be longer than one character; an empty text gives one empty field.
QStringList split(const QString& s, const QString& sep);

} // namespace Text
