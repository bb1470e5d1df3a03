// Job shaping: the current model's Header, Filter and Footer rules applied to the job text in pltData.
// Every search and replacement ignores letter case, and every replacement is one left-to-right scan, so
// shaping stays linear in the job's length.
#include "cutter/CutterUtilities.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <cmath>

namespace CutterUtilities {
namespace {

const QString kEsc = QStringLiteral("~esc~");

// The parts of a rule item; an empty item has none.
QStringList itemParts(const QString& item) {
    if (item.isEmpty())
        return {};
    return item.split(kEsc, Qt::KeepEmptyParts, Qt::CaseInsensitive);
}

// Part 0 and part 1 of a Header or Filter item, with "NULL" in part 1 standing for the empty text.
std::pair<QString, QString> findAndReplacement(const QString& list, const QString& item) {
    const QStringList parts = itemParts(item);
    if (parts.size() < 2)
        throw OutOfBoundsException(QStringLiteral("The cutter's %1 rule \"%2\" has no \"~esc~\".").arg(list, item));
    const QString repl = Text::equalsCI(parts[1], QStringLiteral("NULL")) ? QString() : parts[1];
    return {parts[0], repl};
}

// A prefix this long cannot be a real job; refuse it instead of exhausting memory.
constexpr qsizetype kMaxPrefix = qsizetype(1) << 28;

// The text repeated count + 1 times; the empty text for a negative count.
QString repeatText(const QString& text, qsizetype count) {
    if (count < 0 || text.isEmpty())
        return {};
    if (text.size() > kMaxPrefix / (count + 1))
        throw OutOfBoundsException(QStringLiteral("The cutter's Repeat rule makes a job too long to send."));
    return text.repeated(count + 1);
}

// Plain decimal form: no exponent, no grouping, no trailing zeros or point.
QString plainNumber(double v) {
    if (v == 0)
        return QStringLiteral("0");
    QString s = QString::number(v, 'f', 6);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

} // namespace

QString UTL_CUT_FilterPLT() {
    if (!Header.isEmpty() && !Text::equalsCI(Header.first(), QStringLiteral("NULL"))) {
        QString job = pltData;
        for (const QString& item : std::as_const(Header)) {
            const auto [find, repl] = findAndReplacement(QStringLiteral("Header"), item);
            if (Text::equalsCI(find, QStringLiteral("Repeat"))) {
                if (!mycutter)
                    throw NilObjectException(QStringLiteral("The cutter's Repeat rule needs a current cutter."));
                job = repeatText(repl, job.size()) + job;
            } else {
                job = Text::replaceAllCI(job, find, repl);
            }
        }
        pltData = job;
    }

    for (const QString& item : std::as_const(Filter)) {
        const auto [find, repl] = findAndReplacement(QStringLiteral("Filter"), item);
        UTL_CUT_Strip_SpecialHPGL({find, repl});
    }

    if (!Footer.isEmpty())
        UTL_CUT_MakeFooter();

    return pltData;
}

void UTL_CUT_Strip_SpecialHPGL(const QStringList& rule) {
    if (rule.size() < 2)
        throw OutOfBoundsException(QStringLiteral("A filter rule needs a find text and a replacement."));
    const QString& find = rule[0];
    const QString& repl = rule[1];
    const QString& job = pltData;

    // An empty find text matches nowhere, so such a rule changes nothing.
    const int first = Text::indexOfCI(job, find);
    if (first < 0)
        return;

    // A command name stands for the whole first command that begins with it, parameters and ";" included;
    // one character and "PR;PD," are taken literally.
    QString target;
    if (find.size() == 1 || Text::equalsCI(find, QStringLiteral("PR;PD,"))) {
        target = find;
    } else {
        const qsizetype end = job.indexOf(u';', first + find.size() - 1);
        if (end < 0)
            return;
        target = job.mid(first, end - first + 1);
    }
    pltData = Text::replaceAllCI(job, target, repl);
}

void UTL_CUT_MakeFooter() {
    const QString job = pltData;

    // The feed-out replaces everything from the last "PU;" on; one at the very start of the job does not count.
    const qsizetype feedPoint = job.lastIndexOf(QStringLiteral("PU;"), -1, Qt::CaseInsensitive);
    if (feedPoint < 1)
        return;

    if (Footer.size() < 2)
        throw OutOfBoundsException(QStringLiteral("The cutter's Footer rules have no feed-out command."));
    const QStringList parts = itemParts(Footer[1]);
    if (parts.size() < 2)
        throw OutOfBoundsException(QStringLiteral("The cutter's Footer rule \"%1\" has no \"~esc~\".").arg(Footer[1]));
    const QString& a = parts[0];
    const QString& b = parts[1];

    const QString head = job.left(feedPoint);
    const double length = tlength + PostFeed;
    const double factor = Text::val(Footer[0]);
    // One decimal place, cut towards minus infinity.
    const double number = std::floor(length * factor * 10) / 10;

    const QString mark = QStringLiteral("##");
    QString out;
    const qsizetype markInB = b.indexOf(mark);
    if (markInB >= 0) {
        out = head + a + QString(b).remove(markInB, mark.size()) + plainNumber(number) + u';';
    } else if (a.contains(mark)) {
        out = head + QString(a).remove(mark) + plainNumber(number) + u';' + b;
    } else {
        out = head + a + plainNumber(std::round(number)) + QStringLiteral(",0;") + b;
    }
    pltData = out;
}

} // namespace CutterUtilities
