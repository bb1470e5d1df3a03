#include "templates/CompareLbRows.h"

#include "platform/Text.h"
#include "platform/Ui.h"

#include <QStringView>

namespace Module1 {

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Where a description stands among the rows that hold no "Kit": texts that begin before the digit 1 (the digit
// 0, a blank, punctuation, the empty text), then texts with a leading number, then the rest. The text order
// alone puts the first and last groups in this order; only the numbered group needs its own place, so that a
// number is never compared with a text by its characters.
enum class Group { BeforeNumbers, Numbered, AfterNumbers };

struct SortKey {
    bool kit = false;
    Group group = Group::AfterNumbers;
    QStringView number; // the leading digits (first one 1 to 9), when numbered
    QStringView rest;   // the text after the first blank, the whole text when it has none
};

// Whether the text holds "Kit" in any letter case, as Text::containsCI finds it. A sort asks twice a comparison,
// so texts of ASCII alone (the usual descriptions) are searched here by their letters; any other letter goes to
// the case folding of the full search (the Kelvin sign folds to a "k").
bool holdsKit(const QString& s) {
    // Setting bit 5 lowers an ASCII capital and changes no other ASCII letter into one of these three.
    const char16_t* c = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] >= 0x80)
            return Text::containsCI(s, QStringLiteral("Kit"));
        if (i + 2 < n && (c[i] | 0x20) == u'k' && (c[i + 1] | 0x20) == u'i' && (c[i + 2] | 0x20) == u't')
            return true; // the full search finds the same letters
    }
    return false;
}

SortKey keyOf(const QString& s) {
    SortKey k;
    k.kit = holdsKit(s);
    const qsizetype blank = s.indexOf(u' ');
    k.rest = blank < 0 ? QStringView(s) : QStringView(s).mid(blank + 1);
    const char16_t first = s.isEmpty() ? 0 : s[0].unicode();
    if (first >= u'1' && first <= u'9') {
        // The number is the run of digits; compared as digits it needs no conversion and cannot overflow.
        qsizetype end = 1;
        while (end < s.size() && s[end] >= u'0' && s[end] <= u'9')
            ++end;
        k.group = Group::Numbered;
        k.number = QStringView(s).left(end);
    } else {
        k.group = first < u'1' ? Group::BeforeNumbers : Group::AfterNumbers;
    }
    return k;
}

// Digit runs without leading zeros: the longer is the larger, equal lengths compare digit by digit.
int compareNumbers(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

int textOrder(QStringView a, QStringView b) {
    return sign(a.compare(b, Qt::CaseInsensitive)); // as Text::compareCI
}

// "cvr1: 'a' cvr2: 'b'", made in one piece: a sort writes one for every comparison.
QString comparisonLine(const QString& a, const QString& b) {
    static constexpr QStringView kFirst = u"cvr1: '";
    static constexpr QStringView kSecond = u"' cvr2: '";
    QString line;
    line.reserve(kFirst.size() + a.size() + kSecond.size() + b.size() + 1);
    line.append(kFirst).append(a).append(kSecond).append(b).append(u'\'');
    return line;
}

} // namespace

int CompareLbRows(const QString& a, const QString& b) {
    const SortKey ka = keyOf(a);
    const SortKey kb = keyOf(b);
    Ui::debugLog(comparisonLine(a, b));

    if (ka.kit != kb.kit)
        return ka.kit ? -1 : 1;
    if (ka.kit)
        return textOrder(a, b);
    if (ka.group != kb.group)
        return ka.group < kb.group ? -1 : 1;
    if (ka.group != Group::Numbered)
        return textOrder(a, b);
    if (const int byNumber = compareNumbers(ka.number, kb.number))
        return byNumber;
    if (const int byRest = textOrder(ka.rest, kb.rest))
        return byRest;
    return textOrder(a, b);
}

} // namespace Module1
