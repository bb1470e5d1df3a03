// Job shaping: the current model's Header, Filter and Footer rules applied to the job text in pltData.
// Every search and replacement ignores letter case, and every replacement is one left-to-right scan, so
// shaping stays linear in the job's length. Jobs run to megabytes and rule texts are ASCII command names, so the
// searches below take a fast path for ASCII find texts instead of folding every character through the general
// Unicode tables.
#include "cutter/CutterUtilities.h"

#include "cutter/Cutter.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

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

const QString kTooLarge = QStringLiteral("the cutter's rules make the job longer than %1 characters.");

// Writes s with every occurrence of find (ignoring case) replaced by repl into out, in one left-to-right scan
// that does not rescan inserted text. Nothing is written when find does not occur; a result that would pass
// the limit is an error.
enum class Replaced { None, Done, TooLarge };
Replaced replaceAllInto(QString& out, QStringView s, QStringView find, QStringView repl) {
    qsizetype hit = findCI(s, find);
    if (hit < 0)
        return Replaced::None;
    if (repl.size() > find.size()) {
        // A growing rule is measured before anything is built, so a refusal costs no more than a scan.
        qsizetype size = s.size();
        for (qsizetype at = hit; at >= 0; at = findCI(s, find, at + find.size())) {
            size += repl.size() - find.size();
            if (size > JobShaping::kMaxJob)
                return Replaced::TooLarge;
        }
    }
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
    return Replaced::Done;
}

// Replaces every occurrence of find in text, in place; false when the result would pass the limit (text is
// then unchanged).
bool replaceAllInPlace(QString& text, QStringView find, QStringView repl) {
    const Replaced r = replaceAllInto(scratch(), text, find, repl);
    if (r == Replaced::Done)
        text.swap(scratch());
    return r != Replaced::TooLarge;
}

// The parts of a rule item; an empty item has none.
QStringList itemParts(const QString& item) {
    if (item.isEmpty())
        return {};
    return item.split(kEsc, Qt::KeepEmptyParts, Qt::CaseInsensitive);
}

using Outcome = JobShaping::Outcome;
using Fault = JobShaping::Outcome::Fault;

// The find text and the replacement of a Header or Filter item; a replacement "NULL" stands for the empty text.
// An item without "~esc~" has no replacement: error names it.
bool findAndReplacement(const QString& list, const QString& item, QString& find, QString& repl, QString& error) {
    const QStringList parts = itemParts(item);
    if (parts.size() < 2) {
        error = QStringLiteral("the cutter's %1 rule \"%2\" has no \"~esc~\".").arg(list, item);
        return false;
    }
    find = parts[0];
    repl = Text::equalsCI(parts[1], QStringLiteral("NULL")) ? QString() : parts[1];
    return true;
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

// One Filter rule on job, in place. A command name stands for the whole first command that begins with it,
// parameters and ";" included; one character and "PR;PD," are taken literally.
Fault applyFilter(QString& job, const QString& find, const QString& repl) {
    // An empty find text matches nowhere, so such a rule changes nothing.
    const qsizetype first = findCI(job, find);
    if (first < 0)
        return Fault::None;
    QString target;
    if (find.size() == 1 || Text::equalsCI(find, QStringLiteral("PR;PD,"))) {
        target = find;
    } else {
        const qsizetype end = job.indexOf(u';', first + find.size() - 1);
        if (end < 0)
            return Fault::None;
        target = job.mid(first, end - first + 1);
    }
    return replaceAllInPlace(job, target, repl) ? Fault::None : Fault::TooLarge;
}

// The feed-out: everything from the last "PU;" on (one at the very start of the job does not count) becomes the
// Footer's commands with the feed length.
Fault makeFooter(QString& job, const QStringList& footer, double length, QString& error) {
    const qsizetype feedPoint = job.lastIndexOf(QStringLiteral("PU;"), -1, Qt::CaseInsensitive);
    if (feedPoint < 1)
        return Fault::None;
    if (footer.size() < 2) {
        error = QStringLiteral("the cutter's Footer rules have no feed-out command.");
        return Fault::Malformed;
    }
    const QStringList parts = itemParts(footer[1]);
    if (parts.size() < 2) {
        error = QStringLiteral("the cutter's Footer rule \"%1\" has no \"~esc~\".").arg(footer[1]);
        return Fault::Malformed;
    }
    const QString& a = parts[0];
    const QString& b = parts[1];
    const QStringView head = QStringView(job).left(feedPoint);
    if (head.size() + a.size() + b.size() + 32 > JobShaping::kMaxJob)
        return Fault::TooLarge;

    const double factor = Text::val(footer[0]);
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
    job.swap(out);
    return Fault::None;
}

Outcome refused(QString job, Fault fault, QString why) {
    if (fault == Fault::TooLarge)
        why = kTooLarge.arg(JobShaping::kMaxJob);
    return {std::move(job), std::move(why), fault};
}

// The error of a given-name operation that raises instead of answering.
[[noreturn]] void raise(const Outcome& o) {
    if (o.fault == Fault::NoCutter)
        throw NilObjectException(o.error);
    throw OutOfBoundsException(o.error);
}

} // namespace
} // namespace CutterUtilities

namespace JobShaping {

Rules current() {
    using namespace CutterUtilities;
    return {Header, Filter, Footer, PostFeed, tlength, mycutter};
}

Outcome shape(const QString& input, const Rules& rules) {
    using namespace CutterUtilities;
    const ScratchRelease release;
    QString done = input; // the text of the last completed stage or rule

    if (!rules.header.isEmpty() && !Text::equalsCI(rules.header.first(), QStringLiteral("NULL"))) {
        // The Header stage counts as a whole: a failure in it leaves the job as it came.
        QString job = done;
        for (const QString& item : rules.header) {
            QString find, repl, error;
            if (!findAndReplacement(QStringLiteral("Header"), item, find, repl, error))
                return refused(done, Fault::Malformed, error);
            if (Text::equalsCI(find, QStringLiteral("Repeat"))) {
                if (!rules.cutter)
                    return refused(done, Fault::NoCutter,
                                   QStringLiteral("the cutter's Repeat rule needs a selected plotter."));
                // The text once for every character of the job and once more, in front of it.
                const qint64 copies = qint64(job.size()) + 1;
                if (!repl.isEmpty() && qint64(repl.size()) > (kMaxJob - job.size()) / copies)
                    return refused(done, Fault::TooLarge, QString());
                job.prepend(rules.cutter->repeatstring(repl, job.size()));
            } else if (!replaceAllInPlace(job, find, repl)) {
                return refused(done, Fault::TooLarge, QString());
            }
        }
        done = std::move(job);
    }

    for (const QString& item : rules.filter) {
        QString find, repl, error;
        if (!findAndReplacement(QStringLiteral("Filter"), item, find, repl, error))
            return refused(done, Fault::Malformed, error);
        if (applyFilter(done, find, repl) == Fault::TooLarge)
            return refused(done, Fault::TooLarge, QString());
    }

    if (!rules.footer.isEmpty()) {
        QString error;
        const Fault fault = makeFooter(done, rules.footer, rules.length + rules.postFeed, error);
        if (fault != Fault::None)
            return refused(done, fault, error);
    }
    return {done, QString(), Fault::None};
}

} // namespace JobShaping

namespace CutterUtilities {

QString UTL_CUT_FilterPLT() {
    const JobShaping::Outcome shaped = JobShaping::shape(pltData, JobShaping::current());
    pltData = shaped.job;
    if (!shaped.ok())
        raise(shaped);
    return pltData;
}

void UTL_CUT_Strip_SpecialHPGL(const QStringList& rule) {
    if (rule.size() < 2)
        throw OutOfBoundsException(QStringLiteral("a filter rule needs a find text and a replacement."));
    const ScratchRelease release;
    QString job = pltData;
    if (applyFilter(job, rule[0], rule[1]) == Fault::TooLarge)
        throw OutOfBoundsException(kTooLarge.arg(JobShaping::kMaxJob));
    pltData = job;
}

void UTL_CUT_MakeFooter() {
    const ScratchRelease release;
    QString job = pltData;
    QString error;
    const Fault fault = makeFooter(job, Footer, tlength + PostFeed, error);
    if (fault != Fault::None)
        raise(refused(job, fault, error));
    pltData = job;
}

} // namespace CutterUtilities
