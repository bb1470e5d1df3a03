// Job shaping: the current model's Header, Filter and Footer rules applied to the job text in pltData.
// Every search and replacement ignores letter case, and every replacement is one left-to-right scan, so
// shaping stays linear in the job's length. Jobs run to megabytes and rule texts are ASCII command names, so the
// searches below take a fast path for ASCII find texts instead of folding every character through the general
// Unicode tables.
#include "cutter/CutterUtilities.h"

#include "cutter/Cutter.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first place from i to last (inclusive) where a match with a needle starting with first (folded) could begin:
// for a letter its two ASCII cases and, for k and s, any non-ASCII unit (fold() decides those); for anything
// else the character itself. -1 when there is none. Eight units at a time where the processor can.
qsizetype nextCandidate(const char16_t* h, qsizetype i, qsizetype last, char16_t first, bool letter, bool slowFirst) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi16(short(first));
    const __m128i caseBit = _mm_set1_epi16(letter ? 0x20 : 0);
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= last + 1; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        // A unit of 128 or more never matches an ASCII letter with its case bit set, so the OR is exact.
        __m128i hit = _mm_cmpeq_epi16(_mm_or_si128(v, caseBit), want);
        if (slowFirst)
            hit = _mm_or_si128(hit,
                               _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), zero), _mm_set1_epi16(-1)));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    for (; i <= last; ++i) {
        const char16_t c = h[i];
        if (letter ? (char16_t(c | 0x20) == first || (slowFirst && c >= 128)) : c == first)
            return i;
    }
    return -1;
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
    const bool letter = first >= u'a' && first <= u'z';
    const bool slowFirst = first == u'k' || first == u's';
    for (qsizetype i = from; i <= last; ++i) {
        i = nextCandidate(h, i, last, first, letter, slowFirst);
        if (i < 0)
            return -1;
        if (h[i] >= 128 && fold(h[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < nl && fold(h[i + k]) == fold(n[k]))
            ++k;
        if (k == nl)
            return i;
    }
    return -1;
}

// Jobs run to megabytes and every rule that matches rewrites the whole job. The rewrites write into two buffers
// kept from one shaping to the next instead of fresh ones: new memory costs a page fault per 4 KiB, more than the
// copy itself. They keep the room of the longest job shaped, at most twice what the job text itself holds (and one
// of them is usually the shaped job). A kept buffer that a text outside still shares (the job being rewritten, or
// the last result while its holder keeps it) is passed over; it is written again once nobody else holds it.
class Buffers {
public:
    // A buffer nobody else holds, emptied, with room for size characters.
    QString& take(qsizetype size) {
        QString* pick = nullptr;
        for (QString& b : kept_) {
            if ((b.isNull() || b.isDetached()) && (!pick || b.capacity() > pick->capacity()))
                pick = &b;
        }
        if (!pick) {
            // Both are still held elsewhere: leave them to their holders and start a fresh one.
            kept_[1] = QString();
            pick = &kept_[1];
        }
        pick->resize(0);
        pick->reserve(size);
        return *pick;
    }

private:
    QString kept_[2];
};

Buffers& buffers() {
    thread_local Buffers b;
    return b;
}

const QString kTooLarge = QStringLiteral("the cutter's rules make the job longer than %1 characters.");

// Replaces every occurrence of find (ignoring case) in text, in one left-to-right scan that does not rescan
// inserted text; hit is the first occurrence when the caller knows it already. False when the result would pass
// the limit (text is then unchanged).
bool replaceAllInPlace(QString& text, QStringView find, QStringView repl, qsizetype hit = -2) {
    const QStringView s(text);
    if (hit == -2)
        hit = findCI(s, find);
    if (hit < 0)
        return true;
    qsizetype size = s.size();
    if (repl.size() > find.size()) {
        // A growing rule is measured before anything is built, so a refusal costs no more than a scan.
        for (qsizetype at = hit; at >= 0; at = findCI(s, find, at + find.size())) {
            size += repl.size() - find.size();
            if (size > JobShaping::kMaxJob)
                return false;
        }
    }
    QString& out = buffers().take(size);
    qsizetype pos = 0;
    while (hit >= 0) {
        out.append(s.mid(pos, hit - pos));
        out.append(repl);
        pos = hit + find.size();
        hit = findCI(s, find, pos);
    }
    out.append(s.mid(pos));
    text = out; // shares the kept buffer; the text's old storage goes back to whoever else holds it
    return true;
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

// One Filter rule on job, in place; first is where find first occurs when the caller knows it already. A command
// name stands for the whole first command that begins with it, parameters and ";" included; one character and
// "PR;PD," are taken literally.
Fault applyFilter(QString& job, const QString& find, const QString& repl, qsizetype first = -2) {
    // An empty find text matches nowhere, so such a rule changes nothing.
    if (first == -2)
        first = findCI(job, find);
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
    // The target starts where find does (or is find itself), so its first occurrence is there too.
    return replaceAllInPlace(job, target, repl, first) ? Fault::None : Fault::TooLarge;
}

// The Filter rules from `from` on, looked for in one scan of job: the first of them (in rule order) whose find text
// occurs, and where it first occurs; {end, -1} when none does. A rule whose find text does not occur changes
// nothing, so the rules before the one found can be passed over. Each position is tried as findCI tries it, for
// the rules whose (folded) first character it can start; find texts that are not ASCII are looked for on their
// own (they take the general, slower search anyway).
std::pair<std::size_t, qsizetype> firstMatchingRule(QStringView job, const std::vector<QString>& finds,
                                                    std::size_t from, std::size_t end) {
    std::size_t best = end;
    qsizetype bestAt = -1;
    struct Needle {
        const char16_t* text;
        qsizetype size;
        std::size_t rule;
    };
    // The ASCII find texts listed under each ASCII unit that can start them (both cases of a letter), in rule
    // order: unit c's list is needles[start[c]] up to needles[start[c + 1]].
    std::vector<Needle> needles;
    std::array<std::uint32_t, 129> start{};
    const auto starters = [](char16_t first) {
        const char16_t f = fold(first);
        return f >= u'a' && f <= u'z' ? std::pair<char16_t, char16_t>{f, char16_t(f - 32)}
                                      : std::pair<char16_t, char16_t>{f, f};
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::array<std::uint32_t, 129> at = start;
        for (std::size_t r = from; r < end; ++r) {
            const QString& f = finds[r];
            if (f.isEmpty() || !isAscii(f))
                continue;
            const auto [a, b] = starters(f[0].unicode());
            for (const char16_t c : {a, b}) {
                if (pass == 0)
                    ++start[c + 1];
                else
                    needles[at[c]++] = {reinterpret_cast<const char16_t*>(f.utf16()), f.size(), r};
                if (a == b)
                    break;
            }
        }
        if (pass == 0) {
            for (std::size_t c = 1; c < start.size(); ++c)
                start[c] += start[c - 1];
            needles.resize(start[128]);
        }
    }
    for (std::size_t r = from; r < end; ++r) {
        const QString& f = finds[r];
        if (!f.isEmpty() && !isAscii(f)) {
            const qsizetype at = findCI(job, f);
            if (at >= 0 && r < best) {
                best = r;
                bestAt = at;
            }
        }
    }
    if (needles.empty())
        return {best, bestAt};
    const char16_t* h = job.utf16();
    const qsizetype n = job.size();
    for (qsizetype i = 0; i < n && best > from; ++i) {
        char16_t c = h[i];
        if (c >= 128) {
            // Of the other units only those folding onto k or s can start an ASCII find text.
            c = fold(c);
            if (c != u'k' && c != u's')
                continue;
        }
        for (std::uint32_t k = start[c]; k < start[c + 1]; ++k) {
            const Needle& nd = needles[k];
            if (nd.rule >= best)
                break; // listed in rule order: the later ones cannot be first any more
            if (i + nd.size > n)
                continue;
            qsizetype j = 1;
            while (j < nd.size && fold(h[i + j]) == fold(nd.text[j]))
                ++j;
            if (j == nd.size) {
                best = nd.rule;
                bestAt = i;
                break;
            }
        }
    }
    return {best, bestAt};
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
    QString& out = buffers().take(head.size() + a.size() + b.size() + 32);
    out.append(head);
    const qsizetype markInB = b.indexOf(mark);
    if (markInB >= 0) {
        out.append(a).append(QString(b).remove(markInB, mark.size())).append(plainNumber(number)).append(u';');
    } else if (a.contains(mark)) {
        out.append(QString(a).remove(mark)).append(plainNumber(number)).append(u';').append(b);
    } else {
        out.append(a).append(plainNumber(std::round(number))).append(QStringLiteral(",0;")).append(b);
    }
    job = out;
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
                const QString prefix = rules.cutter->repeatstring(repl, job.size());
                QString& out = buffers().take(prefix.size() + job.size());
                out.append(prefix).append(job);
                job = out;
            } else if (!replaceAllInPlace(job, find, repl)) {
                return refused(done, Fault::TooLarge, QString());
            }
        }
        done = std::move(job);
    }

    // The Filter rules one after another, up to the first malformed one. Each scan of the job finds the next rule
    // that changes it, so a job of megabytes is read once per rule that applies rather than once per rule.
    std::vector<QString> finds, repls;
    QString malformed;
    for (const QString& item : rules.filter) {
        QString find, repl;
        if (!findAndReplacement(QStringLiteral("Filter"), item, find, repl, malformed))
            break;
        finds.push_back(find);
        repls.push_back(repl);
    }
    for (std::size_t next = 0; next < finds.size();) {
        const auto [rule, at] = firstMatchingRule(done, finds, next, finds.size());
        if (rule == finds.size())
            break;
        if (applyFilter(done, finds[rule], repls[rule], at) == Fault::TooLarge)
            return refused(done, Fault::TooLarge, QString());
        next = rule + 1;
    }
    if (!malformed.isEmpty())
        return refused(done, Fault::Malformed, malformed);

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
    QString job = pltData;
    if (applyFilter(job, rule[0], rule[1]) == Fault::TooLarge)
        throw OutOfBoundsException(kTooLarge.arg(JobShaping::kMaxJob));
    pltData = job;
}

void UTL_CUT_MakeFooter() {
    QString job = pltData;
    QString error;
    const Fault fault = makeFooter(job, Footer, tlength + PostFeed, error);
    if (fault != Fault::None)
        raise(refused(job, fault, error));
    pltData = job;
}

} // namespace CutterUtilities
