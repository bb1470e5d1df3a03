#pragma once
// What job shaping (JobShaping.cpp) and its measure (JobShapingMeasure.cpp) share: the search both make, the parts
// of a rule item, the feed-out text, and lengths that stop growing before they overflow. For those two files only;
// everything else goes through JobShaping in CutterUtilities.h.
#include "cutter/CutterUtilities.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <utility>
#include <vector>

namespace CutterUtilities::Shaping {

using Fault = JobShaping::Outcome::Fault;

constexpr qint64 kBeyond = qint64(1) << 62; // lengths stop growing here: far past any limit, far from overflow

inline qint64 sumOf(qint64 a, qint64 b) {
    return a > kBeyond - b ? kBeyond : a + b;
}

inline qint64 productOf(qint64 a, qint64 b) {
    if (a == 0 || b == 0)
        return 0;
    return a > kBeyond / b ? kBeyond : a * b;
}

inline bool isAscii(QStringView s) {
    for (const QChar c : s) {
        if (c.unicode() >= 128)
            return false;
    }
    return true;
}

// A unit folded as the searches compare units: two units match when they fold alike.
char16_t foldUnit(char16_t unit);

// Position of the first occurrence of needle in hay at or after from, ignoring letter case as every rule does; -1
// when absent. An empty needle is never found.
qsizetype findCI(QStringView hay, QStringView needle, qsizetype from = 0);

// A find text of one unit (not half of a pair): it matches every unit that folds as it does, and a replacement of it
// reads nothing around the unit.
inline bool isOneUnit(QStringView find) {
    return find.size() == 1 && !find[0].isSurrogate();
}

// A replacement as the rule-by-rule way makes it: every occurrence of find from hit on (hit: where it first occurs,
// -2 when not known yet), left to right, each search going on after the one before ended. How many it replaces and
// the length it makes, counted without making it; and the text made, in memory of its own.
qint64 occurrences(QStringView text, QStringView find, qsizetype hit = -2);
qint64 replacedSize(QStringView text, QStringView find, QStringView repl, qsizetype hit = -2);
QString replaced(QStringView text, QStringView find, QStringView repl, qsizetype hit = -2);

// The Filter rules from `from` on (their find texts), looked for in one scan of job: the first of them (in rule
// order) whose find text occurs, and where it first occurs; {end, -1} when none does. A rule whose find text does
// not occur changes nothing, so the rules before the one found can be passed over.
std::pair<std::size_t, qsizetype> firstMatchingRule(QStringView job, const std::vector<QString>& finds,
                                                    std::size_t from, std::size_t end);

// Whether findCI leaves a find text to Qt's own search (one that holds a surrogate), which reads the unit before a
// place too.
bool searchedByQt(QStringView find);

// The parts of a rule item; an empty item has none.
QStringList itemParts(const QString& item);

// The find text and the replacement of a Header or Filter item (list names the list); a replacement "NULL" stands
// for the empty text. An item without "~esc~" has no replacement: error names it.
bool findAndReplacement(const QString& list, const QString& item, QString& find, QString& repl, QString& error);

// The feed-out commands, the halves a and b of the Footer's template with the number of the feed length.
void appendFeedOut(QString& out, const QString& a, const QString& b, const QString& factorText, double length);

// An upper bound on every length the steps could reach, from the rules alone, past the limit: only rules for which
// it is true are measured.
bool mayPassLimit(const QString& input, const JobShaping::Rules& rules);

} // namespace CutterUtilities::Shaping
