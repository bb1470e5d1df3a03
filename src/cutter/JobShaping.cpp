// Job shaping: the current model's Header, Filter and Footer rules applied to the job text in pltData.
// Every search and replacement ignores letter case, and every replacement is one left-to-right scan, so
// shaping stays linear in the job's length. Jobs run to megabytes and rule texts are ASCII command names, so the
// searches below take a fast path for ASCII find texts instead of folding every character through the general
// Unicode tables.
#include "cutter/CutterUtilities.h"

#include "cutter/Cutter.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <cmath>

namespace CutterUtilities {
namespace {

const QString kEsc = QStringLiteral("~esc~");

inline char16_t fold(char16_t c) {
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // A few non-ASCII letters fold onto ASCII ones (the Kelvin sign onto k, the long s onto s).
    return QChar::toCaseFolded(c);
}

bool isAscii(QStringView s) {
    for (const QChar c : s) {
        if (c.unicode() >= 128)
            return false;
    }
    return true;
}

// Position of the first occurrence of needle in hay at or after from, ignoring letter case; -1 when absent.
// An empty needle is never found.
qsizetype findCI(QStringView hay, QStringView needle, qsizetype from = 0) {
    if (needle.isEmpty() || from < 0 || from > hay.size())
        return -1;
    if (!isAscii(needle))
        return Text::indexOfCI(hay.toString(), needle.toString(), static_cast<int>(from));
    // Surrogates and other non-ASCII code units never fold onto ASCII except through fold()'s table, so
    // comparing code unit by code unit is exact for an ASCII needle.
    const char16_t* h = hay.utf16();
    const char16_t* n = needle.utf16();
    const qsizetype nl = needle.size();
    const qsizetype last = hay.size() - nl;
    const char16_t first = fold(n[0]);
    // Candidates for the first character: for an ASCII letter its two cases (c | 0x20 == lower case) and,
    // for k and s, the non-ASCII letters that fold onto them; for anything else the character itself.
    const bool letter = first >= u'a' && first <= u'z';
    const bool slowFirst = first == u'k' || first == u's';
    for (qsizetype i = from; i <= last; ++i) {
        const char16_t c = h[i];
        if (letter ? (char16_t(c | 0x20) != first && (!slowFirst || c < 128 || fold(c) != first)) : c != first)
            continue;
        qsizetype k = 1;
        while (k < nl && fold(h[i + k]) == fold(n[k]))
            ++k;
        if (k == nl)
            return i;
    }
    return -1;
}

// Jobs run to megabytes: every rule that matches rewrites the whole job, so the rules of one shaping write into
// two buffers by turns instead of allocating a fresh one each time.
QString& scratch() {
    thread_local QString buffer;
    return buffer;
}

// Releases the second buffer when a shaping ends, however it ends.
struct ScratchRelease {
    ~ScratchRelease() { scratch() = QString(); }
};

// Writes s with every occurrence of find (ignoring case) replaced by repl into out, in one left-to-right scan
// that does not rescan inserted text. False, with out untouched, when find does not occur.
bool replaceAllInto(QString& out, QStringView s, QStringView find, QStringView repl) {
    qsizetype hit = findCI(s, find);
    if (hit < 0)
        return false;
    out.resize(0); // keeps the buffer
    out.reserve(s.size());
    qsizetype pos = 0;
    while (hit >= 0) {
        out.append(s.mid(pos, hit - pos));
        out.append(repl);
        pos = hit + find.size();
        hit = findCI(s, find, pos);
    }
    out.append(s.mid(pos));
    return true;
}

// Replaces every occurrence of find in text, in place.
void replaceAllInPlace(QString& text, QStringView find, QStringView repl) {
    if (replaceAllInto(scratch(), text, find, repl))
        text.swap(scratch());
}

// A rule the job cannot be shaped with: the user learns why nothing reaches the cutter, and the error stops the
// send.
template <class E> [[noreturn]] void refuse(const QString& why) {
    Ui::MsgBox(QStringLiteral("The job was not sent to the plotter: ") + why);
    throw E(why);
}

// The parts of a rule item; an empty item has none.
QStringList itemParts(const QString& item) {
    if (item.isEmpty())
        return {};
    return item.split(kEsc, Qt::KeepEmptyParts, Qt::CaseInsensitive);
}

// The find text and the replacement of a Header or Filter item; a replacement "NULL" stands for the empty text.
std::pair<QString, QString> findAndReplacement(const QString& list, const QString& item) {
    const QStringList parts = itemParts(item);
    if (parts.size() < 2)
        refuse<OutOfBoundsException>(QStringLiteral("the cutter's %1 rule \"%2\" has no \"~esc~\".").arg(list, item));
    const QString repl = Text::equalsCI(parts[1], QStringLiteral("NULL")) ? QString() : parts[1];
    return {parts[0], repl};
}

// A prefix this long cannot be a real job; refuse it instead of exhausting memory.
constexpr qsizetype kMaxPrefix = qsizetype(1) << 28;

// The Repeat prefix: the text repeated once for every character of the job and once more.
QString repeatPrefix(const QString& text, qsizetype jobLength) {
    if (!mycutter)
        refuse<NilObjectException>(QStringLiteral("the cutter's Repeat rule needs a selected plotter."));
    if (!text.isEmpty() && text.size() > kMaxPrefix / (jobLength + 1))
        refuse<OutOfBoundsException>(QStringLiteral("the cutter's Repeat rule makes the job too long."));
    return mycutter->repeatstring(text, jobLength);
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
    const ScratchRelease release;
    if (!Header.isEmpty() && !Text::equalsCI(Header.first(), QStringLiteral("NULL"))) {
        QString job = pltData;
        for (const QString& item : std::as_const(Header)) {
            const auto [find, repl] = findAndReplacement(QStringLiteral("Header"), item);
            if (Text::equalsCI(find, QStringLiteral("Repeat"))) {
                job.prepend(repeatPrefix(repl, job.size()));
            } else {
                replaceAllInPlace(job, find, repl);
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
        refuse<OutOfBoundsException>(QStringLiteral("a filter rule needs a find text and a replacement."));
    const QString& find = rule[0];
    const QString& repl = rule[1];
    const QString& job = pltData;

    // An empty find text matches nowhere, so such a rule changes nothing.
    const qsizetype first = findCI(job, find);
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
    replaceAllInPlace(pltData, target, repl);
}

void UTL_CUT_MakeFooter() {
    const QString job = pltData;

    // The feed-out replaces everything from the last "PU;" on; one at the very start of the job does not count.
    const qsizetype feedPoint = job.lastIndexOf(QStringLiteral("PU;"), -1, Qt::CaseInsensitive);
    if (feedPoint < 1)
        return;

    if (Footer.size() < 2)
        refuse<OutOfBoundsException>(QStringLiteral("the cutter's Footer rules have no feed-out command."));
    const QStringList parts = itemParts(Footer[1]);
    if (parts.size() < 2)
        refuse<OutOfBoundsException>(
            QStringLiteral("the cutter's Footer rule \"%1\" has no \"~esc~\".").arg(Footer[1]));
    const QString& a = parts[0];
    const QString& b = parts[1];

    const QStringView head = QStringView(job).left(feedPoint);
    const double length = tlength + PostFeed;
    const double factor = Text::val(Footer[0]);
    // One decimal place, cut towards minus infinity.
    const double number = std::floor(length * factor * 10) / 10;

    // The job is built once at its final size: jobs run to megabytes.
    const QString mark = QStringLiteral("##");
    QString& out = scratch();
    out.resize(0);
    out.reserve(head.size() + a.size() + b.size() + 32);
    out.append(head);
    const qsizetype markInB = b.indexOf(mark);
    if (markInB >= 0) {
        out.append(a).append(QString(b).remove(markInB, mark.size())).append(plainNumber(number)).append(u';');
    } else if (a.contains(mark)) {
        out.append(QString(a).remove(mark)).append(plainNumber(number)).append(u';').append(b);
    } else {
        out.append(a).append(plainNumber(std::round(number))).append(QStringLiteral(",0;")).append(b);
    }
    pltData.swap(out);
}

} // namespace CutterUtilities
