/*
 * Compares, searches, replaces, parses, prints and decodes text through free functions that keep
 * no state between calls. The case-ignoring ones rest on Qt's CaseInsensitive matching, and
 * keyCI() applies the same folding by hand to give a hashable key. format() picks a section of the
 * pattern by the value's sign and leaves the printing to formatSection(), which works on views
 * into the pattern and the printed digits.
 */
#include "platform/Text.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Text {

bool equalsCI(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString keyCI(const QString& s) {
    // Code point by code point the simple folding that the case-insensitive comparison applies (no folding
    // that changes a text's length, as toCaseFolded does with a few letters); a lone surrogate stays itself.
    QString key;
    key.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            key.append(QChar::fromUcs4(QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1]))));
            ++i;
        } else {
            key.append(QChar(char16_t(QChar::toCaseFolded(c.unicode()))));
        }
    }
    return key;
}

int compareCI(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

int indexOfCI(const QString& hay, const QString& needle, int from) {
    if (needle.isEmpty() || from < 0 || from > hay.size())
        return -1;
    return static_cast<int>(hay.indexOf(needle, from, Qt::CaseInsensitive));
}

bool containsCI(const QString& hay, const QString& needle) {
    return indexOfCI(hay, needle) >= 0;
}

bool startsWithCI(const QString& s, const QString& prefix) {
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

bool endsWithCI(const QString& s, const QString& suffix) {
    return s.endsWith(suffix, Qt::CaseInsensitive);
}

static QString replaceAllImpl(const QString& s, const QString& find, const QString& repl, Qt::CaseSensitivity cs) {
    // An empty find would match without moving pos on, and the loop below would never end.
    if (find.isEmpty())
        return s;
    QString out;
    out.reserve(s.size());
    qsizetype pos = 0;
    while (true) {
        const qsizetype hit = s.indexOf(find, pos, cs);
        if (hit < 0)
            break;
        out.append(QStringView(s).mid(pos, hit - pos));
        out.append(repl);
        // Searching resumes after the match, so matches never overlap: replacing "aa" by "b" in
        // "aaa" gives "ba".
        pos = hit + find.size();
    }
    out.append(QStringView(s).mid(pos));
    return out;
}

QString replaceAllCI(const QString& s, const QString& find, const QString& repl) {
    return replaceAllImpl(s, find, repl, Qt::CaseInsensitive);
}

QString replaceAll(const QString& s, const QString& find, const QString& repl) {
    return replaceAllImpl(s, find, repl, Qt::CaseSensitive);
}

double val(const QString& s) {
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    // A prefix needs its letter, so a lone '&' falls through and reads as 0. These forms take no
    // sign: "&HFF" gives 15 * 16 + 15 = 255, while "-&HFF" gives 0, since no digit follows the
    // minus.
    if (i + 1 < n && s[i] == u'&') {
        const QChar kind = s[i + 1].toLower();
        int base = kind == u'h' ? 16 : kind == u'o' ? 8 : kind == u'b' ? 2 : 0;
        if (base) {
            double v = 0;
            for (int j = i + 2; j < n; ++j) {
                const int d = QString(s[j]).toInt(nullptr, 16);
                const bool isDigit = s[j].isDigit() || (base == 16 && QString("abcdefABCDEF").contains(s[j]));
                if (!isDigit || d >= base)
                    break;
                v = v * base + d;
            }
            return v;
        }
    }
    int start = i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    int digits = 0;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    // The digit may stand on either side of the point; a bare "-" or "." reads as 0.
    if (digits == 0)
        return 0;
    // An exponent counts only with digits: "12e" and "12e+" end before the letter and read as 12,
    // while "-1.5e3kg" converts "-1.5e3" to -1500.
    int end = i;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        int j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        int expDigits = 0;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            ++j;
            ++expDigits;
        }
        if (expDigits)
            end = j;
    }
    bool ok = false;
    const double v = QStringView(s).sliced(start, end - start).toDouble(&ok); // no copy: lists read a column with it
    // A number beyond a double's range, such as "1e999", clears ok and reads as 0.
    return ok ? v : 0;
}

QString str(double v) {
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Below 1e15 a whole double fits qint64 exactly, so the cast loses nothing, and -0.0 prints as
    // "0". Larger ones take the seven-digit form below, 1e15 printing as "1e+15".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 7);
}

QString str(qint64 v) {
    return QString::number(v);
}

QString cstr(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

namespace {
// The pattern's sections, "positive;negative;zero", each with its escapes; past the third none is used.
struct Sections {
    QStringView part[3];
    int count = 0;
};

Sections splitSections(QStringView pattern) {
    Sections s;
    qsizetype start = 0;
    const auto end = [&](qsizetype at) {
        if (s.count < 3)
            s.part[s.count] = pattern.sliced(start, at - start);
        ++s.count;
        start = at + 1;
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'\\' && i + 1 < pattern.size())
            ++i; // an escaped ';' divides nothing
        else if (pattern[i] == u';')
            end(i);
    }
    end(pattern.size());
    return s;
}

// Read as views into the printed digits and written once into the result: a list fills a column through this
// for every row.
QString formatSection(double v, QStringView sec) {
    // Parse the numeric picture: digits before and after the point and grouping.
    int intRequired = 0, fracRequired = 0, fracOptional = 0;
    bool afterPoint = false, grouping = false, percent = false, hasPoint = false;
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        // Skipped as a pair here and copied in the rebuild below, so an escaped '0' or '%' neither
        // adds a digit nor scales the value.
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'.') {
            afterPoint = hasPoint = true;
        } else if (c == u'0') {
            afterPoint ? ++fracRequired : ++intRequired;
        } else if (c == u'#') {
            if (afterPoint)
                ++fracOptional;
        } else if (c == u',') {
            grouping = true;
        } else if (c == u'%') {
            percent = true;
        }
    }
    // Scaled before rounding, so 0.256 under "0%" prints as "26%"; the '%' itself is copied as a
    // literal in the rebuild.
    if (percent)
        v *= 100;
    const int decimals = fracRequired + fracOptional;
    const QString digits = QString::number(std::fabs(v), 'f', decimals);
    const qsizetype point = digits.indexOf(u'.');
    QStringView intPart = point < 0 ? QStringView(digits) : QStringView(digits).first(point);
    QStringView fracPart = hasPoint && point >= 0 ? QStringView(digits).sliced(point + 1) : QStringView();
    // The digits were printed with required and optional decimals together; surplus zeros go now:
    // 2.5 under "0.0#" is first "2.50", then "2.5".
    while (fracPart.size() > fracRequired && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    // Without a '0' before the point a zero whole part vanishes: 0.5 under "#.00" prints as ".50",
    // and 0 under "#" as nothing.
    if (intPart == u"0" && intRequired == 0)
        intPart = {};

    QString out;
    out.reserve(sec.size() + digits.size() + digits.size() / 3 + intRequired + 1);
    // The number: the whole part padded with zeros to the digits required and grouped by thousands, then the
    // point and the fraction.
    const auto writeNumber = [&] {
        const qsizetype length = std::max<qsizetype>(intPart.size(), intRequired);
        const qsizetype zeros = length - intPart.size();
        for (qsizetype k = 0; k < length; ++k) {
            // A comma goes wherever a multiple of three digits remains: 1234 has three left at k =
            // 1, giving "1,234". Padding zeros count too, so 7 under "0,000" prints as "0,007".
            if (grouping && k > 0 && (length - k) % 3 == 0)
                out += u',';
            out += k < zeros ? QChar(u'0') : intPart[k - zeros];
        }
        if (hasPoint && (!fracPart.isEmpty() || fracRequired > 0)) {
            out += u'.';
            out += fracPart;
        } else if (hasPoint && fracRequired == 0 && fracOptional == 0) {
            // A picture with a point but no decimals keeps the point, 5 under "0." giving "5.";
            // under "0.#" the same 5 prints as "5".
            out += u'.';
        }
    };

    // Rebuild: literals stay where they stand, the number replaces the picture's first digit run.
    bool placed = false;
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == u'\\') {
            if (i + 1 < sec.size()) // a backslash at the very end escapes nothing and adds nothing
                out += sec[++i];
        } else if (c == u'#' || c == u'0' || c == u'.' || c == u',') {
            // The first picture character writes the whole number; later ones only shaped it in
            // the pass above and add nothing here.
            if (!placed) {
                writeNumber();
                placed = true;
            }
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

QString format(double v, const QString& pattern) {
    const Sections sections = splitSections(pattern);
    if (v == 0 && sections.count >= 3)
        return formatSection(0, sections.part[2]);
    if (v < 0) {
        // The negative section carries its own sign, so it gets the magnitude: -1.5 under
        // "0.00;(0.00)" prints as "(1.50)". An empty one falls back to a minus before the first
        // section.
        if (sections.count >= 2 && !sections.part[1].isEmpty())
            return formatSection(-v, sections.part[1]);
        return u'-' + formatSection(-v, sections.part[0]);
    }
    return formatSection(v, sections.part[0]);
}

QStringList split(const QString& s, const QString& sep) {
    // Qt would split at an empty separator between the characters; here the text stays whole.
    if (sep.isEmpty())
        return {s};
    return s.split(sep, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString fromUtf8Exact(QByteArrayView utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// The cut may fall inside a character, but only after the first `characters` whole ones: one fewer
// would fill at most 4 * (characters - 1) bytes, leaving four, enough for another. The count must
// not be negative.
QString utf8Start(QByteArrayView utf8, qsizetype characters) {
    // A character takes at most four bytes.
    return fromUtf8Exact(utf8.first(std::min(utf8.size(), 4 * characters)));
}

} // namespace Text
