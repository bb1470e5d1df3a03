// Job shaping: the current model's Header, Filter and Footer rules applied to the job text in pltData.
// Every search and replacement ignores letter case, and every replacement is one left-to-right scan, so
// shaping stays linear in the job's length. Jobs run to megabytes and rule texts are ASCII command names, so the
// searches below take a fast path for ASCII find texts instead of folding every character through the general
// Unicode tables.
#include "cutter/CutterUtilities.h"

#include "cutter/Cutter.h"
#include "cutter/JobShapingParts.h"
#include "platform/Exceptions.h"
#include "platform/ModuleState.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <tuple>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace CutterUtilities {
using namespace Shaping;
namespace {

const QString kEsc = QStringLiteral("~esc~");

// The widest steps the searches take; tests narrow it to try every width on one machine.
std::atomic<JobShaping::ScanWidth> scanLimit{JobShaping::ScanWidth::Widest};
const bool registered = (ModuleState::registerReset([] { scanLimit = JobShaping::ScanWidth::Widest; }), true);

inline char16_t fold(char16_t c) {
    if (c < 128)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // A few non-ASCII letters fold onto ASCII ones (the Kelvin sign onto k, the long s onto s).
    return QChar::toCaseFolded(c);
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

// A find text that is not ASCII, found where Qt's case-insensitive search (QString::indexOf) finds it. For a find
// text without surrogates that is the first place where every unit folds (QChar::toCaseFolded, unit by unit) as the
// find text's unit does: Qt compares folded units, and a surrogate of the job never folds onto a unit of such a
// text. Find texts with surrogates (Qt folds a pair as one character) are searched by Qt itself, on the text in
// place. Searching one place after another (a replace-all) then reads the text once, not once per occurrence. (A
// find text of one ASCII unit is matched the same way by the replacement of one unit below: its two cases, and the
// units that fold onto it.)
class OtherFind {
public:
    explicit OtherFind(QStringView find) : find_(find) {
        const qsizetype n = find.size();
        units_.resize(std::size_t(n));
        for (qsizetype k = 0; k < n; ++k) {
            const char16_t c = find[k].unicode();
            Unit& u = units_[std::size_t(k)];
            u.folded = fold(c);
            if (u.folded < 128) {
                u.exact = {u.folded, u.folded >= u'a' && u.folded <= u'z' ? char16_t(u.folded - 32) : u.folded};
            } else {
                u.exact = {c, fold(u.folded) == u.folded ? u.folded : c};
            }
            surrogates_ = surrogates_ || QChar::isSurrogate(c);
        }
    }

    qsizetype size() const { return find_.size(); }

    // True when the search is Qt's own (see above).
    bool byQt() const { return surrogates_; }

    // Whether the job's unit c matches the find text's unit k.
    bool matches(char16_t c, qsizetype k) const {
        const Unit& u = units_[std::size_t(k)];
        return c == u.exact[0] || c == u.exact[1] || (c >= 128 && fold(c) == u.folded);
    }

    // The first occurrence at or after from, -1 when there is none.
    qsizetype in(QStringView hay, qsizetype from) const {
        if (from < 0 || from > hay.size())
            return -1;
        if (byQt())
            return hay.indexOf(find_, from, Qt::CaseInsensitive);
        const char16_t* h = hay.utf16();
        const qsizetype size = find_.size();
        const qsizetype last = hay.size() - size;
        for (qsizetype i = from; i <= last; ++i) {
            i = nextStart(h, i, last);
            if (i < 0)
                return -1;
            if (!matches(h[i], 0))
                continue;
            qsizetype k = 1;
            while (k < size && matches(h[i + k], k))
                ++k;
            if (k == size)
                return i;
        }
        return -1;
    }

    // The first place from i to last (inclusive) whose unit may match the first unit: one of its two exact units, or
    // any unit that is not ASCII (folded to decide). -1 when there is none.
    qsizetype nextStart(const char16_t* h, qsizetype i, qsizetype last) const {
        const Unit& u = units_[0];
#if defined(__SSE2__)
        const __m128i a = _mm_set1_epi16(short(u.exact[0])), b = _mm_set1_epi16(short(u.exact[1]));
        const __m128i nonAscii = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
        for (; i + 8 <= last + 1; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
            const __m128i exact = _mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), zero);
            if (const int mask = _mm_movemask_epi8(_mm_or_si128(exact, _mm_andnot_si128(ascii, _mm_set1_epi16(-1)))))
                return i + (__builtin_ctz(unsigned(mask)) >> 1);
        }
#endif
        for (; i <= last; ++i)
            if (h[i] == u.exact[0] || h[i] == u.exact[1] || h[i] >= 128)
                return i;
        return -1;
    }

    // The two units that match the first unit for certain (the same unit twice when there is one).
    std::array<char16_t, 2> firstExact() const {
        return units_[0].exact;
    }

private:
    struct Unit {
        char16_t folded;
        std::array<char16_t, 2> exact; // units that fold onto `folded` for certain
    };
    QStringView find_;
    std::vector<Unit> units_;
    bool surrogates_ = false;
};

// findCI for a long ASCII find text: the job read once with the find text's table of borders (for each beginning of
// it, the longest one that is also its end), so a whole command of thousands of characters, met by a job that
// matches it for long stretches at every place, costs one read of the job rather than one per place.
qsizetype findLongCI(QStringView hay, QStringView needle, qsizetype from) {
    const qsizetype m = needle.size();
    std::vector<char16_t> folded(std::size_t(m), 0);
    std::vector<qsizetype> border(std::size_t(m), 0);
    for (qsizetype k = 0; k < m; ++k)
        folded[std::size_t(k)] = fold(needle[k].unicode());
    for (qsizetype k = 1, b = 0; k < m; ++k) {
        while (b > 0 && folded[std::size_t(k)] != folded[std::size_t(b)])
            b = border[std::size_t(b - 1)];
        if (folded[std::size_t(k)] == folded[std::size_t(b)])
            ++b;
        border[std::size_t(k)] = b;
    }
    const char16_t* h = hay.utf16();
    for (qsizetype i = from, q = 0; i < hay.size(); ++i) {
        const char16_t c = fold(h[i]);
        while (q > 0 && c != folded[std::size_t(q)])
            q = border[std::size_t(q - 1)];
        if (c == folded[std::size_t(q)] && ++q == m)
            return i - m + 1;
    }
    return -1;
}

} // namespace

qsizetype Shaping::findCI(QStringView hay, QStringView needle, qsizetype from) {
    if (needle.isEmpty() || from < 0 || from > hay.size())
        return -1;
    if (!isAscii(needle))
        return OtherFind(needle).in(hay, from);
    if (needle.size() > 64)
        return findLongCI(hay, needle, from);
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

bool Shaping::searchedByQt(QStringView find) {
    return !isAscii(find) && OtherFind(find).byQt();
}

namespace {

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
const QString kNoCutter = QStringLiteral("the cutter's Repeat rule needs a selected plotter.");

// replaceAllInPlace for a find text of one unit (one that is not ASCII is matched as OtherFind matches it). The job is
// read in runs of 8, 16 or 32 units (as wide as the processor allows and scanLimit lets it): a run without a unit that
// may match is copied as it is, and where every unit that may match surely does, a replacement of one unit is blended
// in (and a run of nothing but matches dropped for an empty one), so a job made of nothing but matches costs about what
// a copy does. Runs with other units that are not ASCII, and other replacements, are written unit by unit.
class UnitReplacer {
public:
    UnitReplacer(QStringView text, const OtherFind& find, QStringView repl)
        : h_(text.utf16()), n_(text.size()), find_(find), exact_(find.firstExact()), rp_(repl.utf16()),
          r_(repl.size()) {}

    // The occurrences from `from` on.
    qsizetype count(qsizetype from) const {
        qsizetype count = 0, i = from;
#if defined(__SSE2__)
        const __m128i a = _mm_set1_epi16(short(exact_[0])), b = _mm_set1_epi16(short(exact_[1]));
        const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
        for (; i + 8 <= n_; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h_ + i));
            const __m128i sure = _mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
            if (_mm_movemask_epi8(_mm_or_si128(sure, ascii)) != 0xFFFF) {
                for (qsizetype k = i; k < i + 8; ++k)
                    count += find_.matches(h_[k], 0);
            } else {
                count += __builtin_popcount(unsigned(_mm_movemask_epi8(sure))) / 2;
            }
        }
#endif
        for (; i < n_; ++i)
            count += find_.matches(h_[i], 0);
        return count;
    }

    // Writes the text from `from` on, replaced, to dst; answers where the writing ended.
    char16_t* write(qsizetype from, char16_t* dst) const {
        qsizetype i = from;
#if defined(__x86_64__) && defined(__GNUC__)
        using JobShaping::ScanWidth;
        const ScanWidth limit = scanLimit.load(std::memory_order_relaxed);
        if (limit >= ScanWidth::Widest && __builtin_cpu_supports("avx512bw"))
            i = writeWidest(i, dst);
        else if (limit >= ScanWidth::Wide && __builtin_cpu_supports("avx2"))
            i = writeWide(i, dst);
#endif
#if defined(__SSE2__)
        i = writeNarrow(i, dst);
#endif
        return writeUnits(i, n_, dst);
    }

private:
    char16_t* writeUnits(qsizetype i, qsizetype end, char16_t* dst) const {
        for (; i < end; ++i) {
            if (!find_.matches(h_[i], 0)) {
                *dst++ = h_[i];
            } else {
                for (qsizetype k = 0; k < r_; ++k)
                    *dst++ = rp_[k];
            }
        }
        return dst;
    }

    // What a run of units does, from the bits of its units that surely match, of those that may (all: all units).
    enum class Run { Copy, Blend, Drop, ByUnit };
    Run runKind(std::uint64_t sure, std::uint64_t unsure, std::uint64_t all) const {
        if (unsure)
            return Run::ByUnit;
        if (!sure)
            return Run::Copy;
        if (r_ == 1)
            return Run::Blend;
        return r_ == 0 && sure == all ? Run::Drop : Run::ByUnit;
    }

#if defined(__SSE2__)
    qsizetype writeNarrow(qsizetype i, char16_t*& out) const {
        // Members and the write position in locals (here and in the wider kernels): a store through dst could
        // otherwise change them, for all the compiler knows, and it would read them again after every run.
        const char16_t* const h = h_;
        const qsizetype n = n_;
        char16_t* dst = out;
        const __m128i a = _mm_set1_epi16(short(exact_[0])), b = _mm_set1_epi16(short(exact_[1]));
        const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
        const __m128i with = _mm_set1_epi16(short(r_ == 1 ? rp_[0] : 0));
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
            const __m128i sure = _mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
            const auto sureBits = std::uint64_t(_mm_movemask_epi8(sure));
            const auto unsureBits = std::uint64_t(~_mm_movemask_epi8(_mm_or_si128(sure, ascii)) & 0xFFFF);
            switch (runKind(sureBits, unsureBits, 0xFFFF)) {
            case Run::Copy:
            case Run::Blend:
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                                 _mm_or_si128(_mm_andnot_si128(sure, v), _mm_and_si128(sure, with)));
                dst += 8;
                break;
            case Run::Drop:
                break;
            case Run::ByUnit:
                dst = writeUnits(i, i + 8, dst);
            }
        }
        out = dst;
        return i;
    }
#endif

#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__((target("avx2"))) qsizetype writeWide(qsizetype i, char16_t*& out) const {
        const char16_t* const h = h_;
        const qsizetype n = n_;
        char16_t* dst = out;
        const __m256i a = _mm256_set1_epi16(short(exact_[0])), b = _mm256_set1_epi16(short(exact_[1]));
        const __m256i high = _mm256_set1_epi16(short(0xFF80)), zero = _mm256_setzero_si256();
        const __m256i with = _mm256_set1_epi16(short(r_ == 1 ? rp_[0] : 0));
        if (r_ == 1) {
            for (; i + 16 <= n; i += 16) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
                const __m256i sure = _mm256_or_si256(_mm256_cmpeq_epi16(v, a), _mm256_cmpeq_epi16(v, b));
                if (!_mm256_testc_si256(_mm256_or_si256(sure, _mm256_cmpeq_epi16(_mm256_and_si256(v, high), zero)),
                                        _mm256_set1_epi16(-1))) {
                    dst = writeUnits(i, i + 16, dst);
                } else {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(v, with, sure));
                    dst += 16;
                }
            }
            out = dst;
            return i;
        }
        for (; i + 16 <= n; i += 16) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
            const __m256i sure = _mm256_or_si256(_mm256_cmpeq_epi16(v, a), _mm256_cmpeq_epi16(v, b));
            const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(v, high), zero);
            const auto sureBits = std::uint64_t(std::uint32_t(_mm256_movemask_epi8(sure)));
            // The complement of the 32 bits of the units that are sure or ASCII, then widened.
            const std::uint32_t unsure32 = ~std::uint32_t(_mm256_movemask_epi8(_mm256_or_si256(sure, ascii)));
            const auto unsureBits = std::uint64_t(unsure32);
            switch (runKind(sureBits, unsureBits, 0xFFFFFFFFu)) {
            case Run::Copy:
            case Run::Blend:
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(v, with, sure));
                dst += 16;
                break;
            case Run::Drop:
                break;
            case Run::ByUnit:
                dst = writeUnits(i, i + 16, dst);
            }
        }
        out = dst;
        return i;
    }

    __attribute__((target("avx512f,avx512bw"))) qsizetype writeWidest(qsizetype i, char16_t*& out) const {
        const char16_t* const h = h_;
        const qsizetype n = n_;
        char16_t* dst = out;
        const __m512i a = _mm512_set1_epi16(short(exact_[0])), b = _mm512_set1_epi16(short(exact_[1]));
        const __m512i high = _mm512_set1_epi16(short(0xFF80));
        const __m512i with = _mm512_set1_epi16(short(r_ == 1 ? rp_[0] : 0));
        if (r_ == 1) {
            // Every run that has no unit to look at closely is blended: the loop the common rule takes, kept short.
            for (; i + 32 <= n; i += 32) {
                const __m512i v = _mm512_loadu_si512(h + i);
                const __mmask32 sure = _mm512_cmpeq_epi16_mask(v, a) | _mm512_cmpeq_epi16_mask(v, b);
                if (_mm512_test_epi16_mask(v, high) & ~sure) {
                    dst = writeUnits(i, i + 32, dst);
                } else {
                    _mm512_storeu_si512(dst, _mm512_mask_blend_epi16(sure, v, with));
                    dst += 32;
                }
            }
            out = dst;
            return i;
        }
        for (; i + 32 <= n; i += 32) {
            const __m512i v = _mm512_loadu_si512(h + i);
            const __mmask32 sure = _mm512_cmpeq_epi16_mask(v, a) | _mm512_cmpeq_epi16_mask(v, b);
            const __mmask32 unsure = _mm512_test_epi16_mask(v, high) & ~sure;
            switch (runKind(sure, unsure, 0xFFFFFFFFu)) {
            case Run::Copy:
            case Run::Blend:
                _mm512_storeu_si512(dst, _mm512_mask_blend_epi16(sure, v, with));
                dst += 32;
                break;
            case Run::Drop:
                break;
            case Run::ByUnit:
                dst = writeUnits(i, i + 32, dst);
            }
        }
        out = dst;
        return i;
    }
#endif

    const char16_t* h_;
    qsizetype n_;
    const OtherFind& find_;
    std::array<char16_t, 2> exact_;
    const char16_t* rp_;
    qsizetype r_;
};

bool replaceOneUnit(QString& text, const OtherFind& find, QStringView repl, qsizetype hit, qsizetype limit) {
    const qsizetype n = text.size(), r = repl.size();
    const UnitReplacer replacer(text, find, repl);
    qsizetype size = n;
    if (r > 1) {
        // A growing rule is measured before anything is built, so a refusal costs no more than a scan.
        const qsizetype count = replacer.count(hit);
        if (count > (limit - n) / (r - 1))
            return false;
        size = n + count * (r - 1);
    }
    QString& out = buffers().take(size);
    out.resize(size);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    std::memcpy(begin, text.utf16(), std::size_t(hit) * sizeof(char16_t));
    out.resize(replacer.write(hit, begin + hit) - begin);
    text = out;
    return true;
}

// Replaces every occurrence of find (ignoring case) in text, in one left-to-right scan that does not rescan
// inserted text; hit is the first occurrence when the caller knows it already. False when the result would pass
// the limit (text is then unchanged).
bool replaceAllInPlace(QString& text, QStringView find, QStringView repl, qsizetype limit, qsizetype hit = -2) {
    const QStringView s(text);
    if (hit == -2)
        hit = findCI(s, find);
    if (hit < 0)
        return true;
    // One unit (not a surrogate), ASCII or not, is replaced many units at a time: a rule met at every other place
    // (one that puts "00" in the place of every "0") costs about a copy, not a search and two appends per place.
    if (isOneUnit(find))
        return replaceOneUnit(text, OtherFind(find), repl, hit, limit);
    std::optional<OtherFind> other;
    if (!isAscii(find))
        other.emplace(find);
    // Each search goes on from where the one before ended, so the text is read once.
    const auto next = [&](qsizetype from) { return other ? other->in(s, from) : findCI(s, find, from); };
    qsizetype size = s.size();
    if (repl.size() > find.size()) {
        // A growing rule is measured before anything is built, so a refusal costs no more than a scan.
        for (qsizetype at = hit; at >= 0; at = next(at + find.size())) {
            size += repl.size() - find.size();
            if (size > limit)
                return false;
        }
    }
    QString& out = buffers().take(size);
    qsizetype pos = 0;
    while (hit >= 0) {
        out.append(s.mid(pos, hit - pos));
        out.append(repl);
        pos = hit + find.size();
        hit = next(pos);
    }
    out.append(s.mid(pos));
    text = out; // shares the kept buffer; the text's old storage goes back to whoever else holds it
    return true;
}

} // namespace

char16_t Shaping::foldUnit(char16_t unit) {
    return fold(unit);
}

qint64 Shaping::occurrences(QStringView text, QStringView find, qsizetype hit) {
    if (hit == -2)
        hit = findCI(text, find);
    if (hit < 0)
        return 0;
    if (isOneUnit(find)) {
        const OtherFind unit(find);
        return UnitReplacer(text, unit, QStringView()).count(hit);
    }
    std::optional<OtherFind> other;
    if (!isAscii(find))
        other.emplace(find);
    qint64 count = 0;
    for (qsizetype at = hit; at >= 0;
         at = other ? other->in(text, at + find.size()) : findCI(text, find, at + find.size()))
        ++count;
    return count;
}

qint64 Shaping::replacedSize(QStringView text, QStringView find, QStringView repl, qsizetype hit) {
    const qint64 count = occurrences(text, find, hit);
    if (repl.size() < find.size()) // the occurrences lie in the text: no length to pass
        return text.size() - count * (find.size() - repl.size());
    return sumOf(text.size(), productOf(count, repl.size() - find.size()));
}

QString Shaping::replaced(QStringView text, QStringView find, QStringView repl, qsizetype hit) {
    if (hit == -2)
        hit = findCI(text, find);
    if (hit < 0)
        return text.toString();
    QString out;
    if (isOneUnit(find)) {
        const OtherFind unit(find);
        const UnitReplacer replacer(text, unit, repl);
        out.resize(text.size() + replacer.count(hit) * std::max<qsizetype>(0, repl.size() - 1));
        char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
        std::memcpy(begin, text.utf16(), std::size_t(hit) * sizeof(char16_t));
        out.resize(replacer.write(hit, begin + hit) - begin);
        return out;
    }
    std::optional<OtherFind> other;
    if (!isAscii(find))
        other.emplace(find);
    qsizetype pos = 0;
    while (hit >= 0) {
        out.append(text.mid(pos, hit - pos)).append(repl);
        pos = hit + find.size();
        hit = other ? other->in(text, pos) : findCI(text, find, pos);
    }
    return out.append(text.mid(pos));
}

QStringList Shaping::itemParts(const QString& item) {
    if (item.isEmpty())
        return {};
    return item.split(kEsc, Qt::KeepEmptyParts, Qt::CaseInsensitive);
}

bool Shaping::findAndReplacement(const QString& list, const QString& item, QString& find, QString& repl,
                                 QString& error) {
    const QStringList parts = itemParts(item);
    if (parts.size() < 2) {
        error = QStringLiteral("the cutter's %1 rule \"%2\" has no \"~esc~\".").arg(list, item);
        return false;
    }
    find = parts[0];
    repl = Text::equalsCI(parts[1], QStringLiteral("NULL")) ? QString() : parts[1];
    return true;
}

namespace {

using Outcome = JobShaping::Outcome;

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
Fault applyFilter(QString& job, const QString& find, const QString& repl, qsizetype limit, qsizetype first = -2) {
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
    return replaceAllInPlace(job, target, repl, limit, first) ? Fault::None : Fault::TooLarge;
}

} // namespace

// Each position is tried as findCI tries it, for the rules whose (folded) first character it can start; find texts
// that are not ASCII are looked for on their own (they take the general, slower search anyway).
std::pair<std::size_t, qsizetype> Shaping::firstMatchingRule(QStringView job, const std::vector<QString>& finds,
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

void Shaping::appendFeedOut(QString& out, const QString& a, const QString& b, const QString& factorText,
                            double length) {
    const double factor = Text::val(factorText);
    // One decimal place, cut towards minus infinity.
    const double number = std::floor(length * factor * 10) / 10;
    const QString mark = QStringLiteral("##");
    const qsizetype markInB = b.indexOf(mark);
    if (markInB >= 0) {
        out.append(a).append(QString(b).remove(markInB, mark.size())).append(plainNumber(number)).append(u';');
    } else if (a.contains(mark)) {
        out.append(QString(a).remove(mark)).append(plainNumber(number)).append(u';').append(b);
    } else {
        out.append(a).append(plainNumber(std::round(number))).append(QStringLiteral(",0;")).append(b);
    }
}

namespace {

// The feed-out: everything from the last "PU;" on (one at the very start of the job does not count) becomes the
// Footer's commands with the feed length.
Fault makeFooter(QString& job, const QStringList& footer, double length, qsizetype limit, QString& error) {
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
    QString feedOut;
    appendFeedOut(feedOut, a, b, footer[0], length);
    if (feedPoint + feedOut.size() > limit)
        return Fault::TooLarge;

    QString& out = buffers().take(feedPoint + feedOut.size());
    out.append(QStringView(job).left(feedPoint)).append(feedOut);
    job = out;
    return Fault::None;
}

// --- Shaping in one pass ---------------------------------------------------------------------------------------
// The rules one after another, as shape() below defines them, without rewriting the job once per rule. The job is
// read once: one scan finds where each rule's find text occurs in it. The rules then work on a list of pieces (runs
// of the job as it came and the replacements put between them), looking again only where a replacement changed the
// text around it, and the shaped job is written once. Jobs whose rules this does not cover (a Repeat item, a find
// text that is not ASCII, a malformed rule, a job that would grow past the limit) take the rule-by-rule way.

struct Piece {
    const char16_t* text;
    qsizetype size;
    qsizetype from; // where it starts in the job as it came; -1 for a replacement's text
};

// A find text of the job's scan: folded to lower case, with every place it occurs in the job as it came
// (overlapping ones included), in order.
struct Needle {
    QByteArray folded;
    std::vector<qsizetype> at;
};

bool foldedMatch(const char16_t* h, const char* n, qsizetype size) {
    for (qsizetype k = 0; k < size; ++k)
        if (fold(h[k]) != char16_t(n[k]))
            return false;
    return true;
}

// The scan's first look at a place: from its first two characters, a set of buckets (one bit each) whose find texts
// may start there. A bucket holds the find texts with the same kinds of first and second character (the high halves
// of their codes), so the half-code tables below answer almost exactly. Non-ASCII characters are looked at closely
// wherever they are (two of them fold onto ASCII letters).
class FirstLook {
public:
    explicit FirstLook(const std::vector<Needle>& needles) : bucketOf_(needles.size()) {
        std::vector<int> keys;
        for (std::size_t k = 0; k < needles.size(); ++k) {
            const QByteArray& f = needles[k].folded;
            const int key = (f[0] >> 4) * 16 + (f.size() > 1 ? f[1] >> 4 : 15);
            auto it = std::find(keys.begin(), keys.end(), key);
            if (it == keys.end() && keys.size() < 8)
                it = keys.insert(keys.end(), key);
            // Past eight kinds the last bucket takes the rest: more places to look at, none missed.
            const auto bit = std::uint8_t(1u << std::min<std::ptrdiff_t>(it - keys.begin(), 7));
            bucketOf_[k] = bit;
            mark(lowA_, highA_, f[0], bit);
            if (f.size() > 1) {
                mark(lowB_, highB_, f[1], bit);
            } else {
                oneCharacter_ |= bit;
                for (int i = 0; i < 16; ++i) {
                    lowB_[i] |= bit;
                    highB_[i] |= bit;
                }
            }
        }
        for (int c = 0; c < 128; ++c) {
            a_[c] = lowA_[c & 15] & highA_[c >> 4];
            b_[c] = lowB_[c & 15] & highB_[c >> 4];
        }
        a_[128] = b_[128] = 0xFF;
    }

    std::uint8_t bucketOf(std::size_t needle) const { return bucketOf_[needle]; }
    // The buckets that may start at c, followed by next (0 at the job's end, which only one-character texts allow).
    std::uint8_t at(char16_t c, char16_t next, bool last) const {
        return a_[std::min<char16_t>(c, 128)] & (last ? oneCharacter_ : b_[std::min<char16_t>(next, 128)]);
    }

    const std::uint8_t* lowA() const { return lowA_; }
    const std::uint8_t* highA() const { return highA_; }
    const std::uint8_t* lowB() const { return lowB_; }
    const std::uint8_t* highB() const { return highB_; }
    // The buckets by a whole ASCII character: a() as first character, b() as second.
    const std::uint8_t* a() const { return a_; }
    const std::uint8_t* b() const { return b_; }

private:
    static void mark(std::uint8_t* low, std::uint8_t* high, char c, std::uint8_t bit) {
        low[c & 15] |= bit;
        high[c >> 4] |= bit;
        if (c >= 'a' && c <= 'z')
            high[(c - 32) >> 4] |= bit;
    }

    std::vector<std::uint8_t> bucketOf_;
    std::uint8_t lowA_[16] = {}, highA_[16] = {}, lowB_[16] = {}, highB_[16] = {};
    std::uint8_t a_[129] = {}, b_[129] = {};
    std::uint8_t oneCharacter_ = 0; // the buckets of one-character find texts
};

// Looks closely at place i: every find text of the buckets given that occurs there is noted.
inline void lookAt(const char16_t* h, qsizetype n, qsizetype i, std::uint8_t buckets, const FirstLook& look,
                   std::vector<Needle>& needles) {
    for (std::size_t k = 0; k < needles.size(); ++k) {
        Needle& nd = needles[k];
        if ((look.bucketOf(k) & buckets) && i + nd.folded.size() <= n &&
            foldedMatch(h + i, nd.folded.constData(), nd.folded.size()))
            nd.at.push_back(i);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define SHAPING_WIDE __attribute__((target("avx2"))) inline

SHAPING_WIDE __m256i wideTable(const std::uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

// 32 characters from p as bytes, every non-ASCII one made 0x80.
SHAPING_WIDE __m256i wideBytes(const char16_t* p) {
    const __m256i ascii = _mm256_set1_epi16(0x80);
    const __m256i lo = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), ascii);
    const __m256i hi = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16)), ascii);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
}

// The buckets of each byte by its low and its high half.
SHAPING_WIDE __m256i wideClasses(__m256i c, __m256i low, __m256i high) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(c, nibble)),
                            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble)));
}

// 32 places at a time: the characters narrowed to bytes, classified by their low and high half through the
// tables, first characters against second ones. Returns where the wide steps stopped.
__attribute__((target("avx2"))) qsizetype scanWide(const char16_t* h, qsizetype n, const FirstLook& look,
                                                   std::vector<Needle>& needles) {
    const __m256i lowA = wideTable(look.lowA()), highA = wideTable(look.highA());
    const __m256i lowB = wideTable(look.lowB()), highB = wideTable(look.highB());
    const __m256i zero = _mm256_setzero_si256();
    qsizetype i = 0;
    if (n < 64)
        return 0;
    // The places' second characters are the first ones moved by one, the next step's first coming in at the end.
    __m256i first = wideBytes(h);
    for (; i + 64 <= n; i += 32) {
        const __m256i next = wideBytes(h + i + 32);
        const __m256i second = _mm256_alignr_epi8(_mm256_permute2x128_si256(first, next, 0x21), first, 1);
        const __m256i hit = _mm256_and_si256(wideClasses(first, lowA, highA), wideClasses(second, lowB, highB));
        std::uint32_t mask = ~std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, zero)));
        mask |= std::uint32_t(_mm256_movemask_epi8(first)) | std::uint32_t(_mm256_movemask_epi8(second));
        while (mask) {
            const qsizetype at = i + __builtin_ctz(mask);
            mask &= mask - 1;
            lookAt(h, n, at, look.at(h[at], h[at + 1], false), look, needles);
        }
        first = next;
    }
    return i;
}
#undef SHAPING_WIDE

#define SHAPING_WIDEST __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The low bytes of 64 characters from p, and (as bits) which of them are not ASCII.
SHAPING_WIDEST inline __m512i widestBytes(const char16_t* p, __m512i evens, std::uint64_t& nonAscii) {
    const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 32);
    const __m512i ascii = _mm512_set1_epi16(0x7F);
    nonAscii = std::uint64_t(_mm512_cmpgt_epu16_mask(a, ascii)) | std::uint64_t(_mm512_cmpgt_epu16_mask(b, ascii))
                                                                      << 32;
    return _mm512_permutex2var_epi8(a, evens, b);
}

// 64 places at a time where the processor can look a byte up in a table of 128: every character's buckets as a
// first and as a second character straight from the whole-character tables. The non-ASCII characters are looked
// at closely as before. Returns where the wide steps stopped.
SHAPING_WIDEST qsizetype scanWidest(const char16_t* h, qsizetype n, const FirstLook& look,
                                    std::vector<Needle>& needles) {
    if (n < 128)
        return 0;
    alignas(64) std::uint8_t evenAt[64], nextAt[64];
    for (int k = 0; k < 64; ++k) {
        evenAt[k] = std::uint8_t(2 * k);
        nextAt[k] = std::uint8_t(k + 1); // 64: the first byte of the next step's
    }
    const __m512i evens = _mm512_load_si512(evenAt), next = _mm512_load_si512(nextAt);
    const __m512i aLow = _mm512_loadu_si512(look.a()), aHigh = _mm512_loadu_si512(look.a() + 64);
    const __m512i bLow = _mm512_loadu_si512(look.b()), bHigh = _mm512_loadu_si512(look.b() + 64);
    std::uint64_t nonAscii = 0, nonAsciiAfter = 0;
    __m512i first = widestBytes(h, evens, nonAscii);
    qsizetype i = 0;
    // The steps only note what they see; the places are looked at after a batch of them, so the tables stay in
    // registers through the steps.
    constexpr int kBatch = 256;
    std::uint64_t seen[kBatch];
    while (i + 128 <= n) {
        const qsizetype batchStart = i;
        int steps = 0;
        for (; steps < kBatch && i + 128 <= n; ++steps, i += 64) {
            const __m512i after = widestBytes(h + i + 64, evens, nonAsciiAfter);
            const __m512i second = _mm512_permutex2var_epi8(first, next, after);
            seen[steps] = _mm512_test_epi8_mask(_mm512_permutex2var_epi8(aLow, first, aHigh),
                                                _mm512_permutex2var_epi8(bLow, second, bHigh)) |
                          nonAscii | nonAscii >> 1 | nonAsciiAfter << 63;
            first = after;
            nonAscii = nonAsciiAfter;
        }
        for (int k = 0; k < steps; ++k) {
            for (std::uint64_t mask = seen[k]; mask; mask &= mask - 1) {
                const qsizetype at = batchStart + 64 * k + __builtin_ctzll(mask);
                lookAt(h, n, at, look.at(h[at], h[at + 1], false), look, needles);
            }
        }
    }
    return i;
}
#undef SHAPING_WIDEST
#endif

// Finds every place in the job where a find text occurs; look is made from the same needles.
void scanJob(QStringView job, const FirstLook& look, std::vector<Needle>& needles) {
    if (needles.empty())
        return;
    const char16_t* h = job.utf16();
    const qsizetype n = job.size();
    qsizetype i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    using JobShaping::ScanWidth;
    const ScanWidth limit = scanLimit.load(std::memory_order_relaxed);
    if (limit >= ScanWidth::Widest && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw"))
        i = scanWidest(h, n, look, needles);
    else if (limit >= ScanWidth::Wide && __builtin_cpu_supports("avx2"))
        i = scanWide(h, n, look, needles);
#endif
    for (; i < n; ++i) {
        const bool last = i + 1 == n;
        if (const std::uint8_t buckets = look.at(h[i], last ? 0 : h[i + 1], last))
            lookAt(h, n, i, buckets, look, needles);
    }
}

// The job as pieces, and the rules' work on them.
class PieceText {
public:
    // longestFind: the longest find text that will be looked for.
    PieceText(QStringView job, qsizetype longestFind) : size_(job.size()), longestFind_(longestFind) {
        if (!job.isEmpty())
            pieces_.push_back({job.utf16(), job.size(), 0});
    }

    qsizetype size() const { return size_; }
    bool unchanged() const { return changed_ == false; }
    // Whether the text is cut into pieces so short that each rule costs more on them than on the text written out:
    // a piece for every few characters (a rule that puts "00" in the place of every "0", again and again).
    bool fragmented() const { return qsizetype(pieces_.size()) > std::max<qsizetype>(kFewPieces, size_ / kShortPiece); }

    // Whether a find text beginning with first (folded) may occur somewhere other than at a place of the job's
    // scan: inside a replacement, or reaching across the end of a piece. Most rules find nothing, and this
    // answers for them without walking every piece.
    bool mayHold(char16_t first) const {
        if (!changed_)
            return false; // still the job as it came, whose places the scan has all
        if (marksStale_) {
            marks_.fill(false);
            for (std::size_t j = 0; j < pieces_.size(); ++j) {
                const Piece& p = pieces_[j];
                if (p.from >= 0 && j + 1 == pieces_.size())
                    continue;
                const qsizetype from = p.from < 0 ? 0 : std::max<qsizetype>(0, p.size - longestFind_ + 1);
                for (qsizetype k = from; k < p.size; ++k)
                    if (const char16_t c = fold(p.text[k]); c < 128)
                        marks_[c] = true;
            }
            marksStale_ = false;
        }
        return first >= 128 || marks_[first];
    }

    // Every place (in the text as it is now, overlapping ones included, in order) where find occurs: the places of
    // the job's scan (`from`, the places of find or of a text find starts with) that lie whole inside a run of the
    // job, looked at again with find, and every place that reaches into a replacement or across the end of a piece.
    std::vector<qsizetype> occurrences(const std::vector<qsizetype>& from, const char* find, qsizetype size) const {
        std::vector<qsizetype> out;
        qsizetype start = 0; // where the piece starts in the text as it is now
        for (std::size_t j = 0; j < pieces_.size(); ++j) {
            const Piece& p = pieces_[j];
            qsizetype closeFrom = 0; // the first place of this piece looked at character by character
            if (p.from >= 0) {
                const qsizetype lastWhole = p.from + p.size - size;
                auto it = std::lower_bound(from.begin(), from.end(), p.from);
                for (; it != from.end() && *it <= lastWhole; ++it)
                    if (foldedMatch(p.text + (*it - p.from), find, size))
                        out.push_back(start + (*it - p.from));
                closeFrom = std::max<qsizetype>(0, p.size - size + 1);
            }
            if (j + 1 < pieces_.size() || p.from < 0)
                for (qsizetype k = closeFrom; k < p.size; ++k)
                    if (fold(p.text[k]) == char16_t(find[0]) && matchesAcross(j, k, find, size))
                        out.push_back(start + k);
            start += p.size;
        }
        return out;
    }

    // Replaces the occurrences given (as occurrences() lists them) by repl, left to right, each beginning after the
    // one before has ended.
    void replace(const std::vector<qsizetype>& places, qsizetype size, const QString& repl) {
        if (places.empty())
            return;
        std::vector<Piece> out;
        out.reserve(pieces_.size() + 2 * places.size());
        qsizetype start = 0, cut = 0; // the piece's start in the text; the text before cut is done
        std::size_t j = 0;
        const auto copyUpTo = [&](qsizetype end) { // the text from cut up to end, as it is
            while (cut < end) {
                const Piece& p = pieces_[j];
                const qsizetype offset = cut - start, take = std::min(p.size - offset, end - cut);
                out.push_back({p.text + offset, take, p.from < 0 ? -1 : p.from + offset});
                cut += take;
                if (offset + take == p.size) {
                    start += p.size;
                    ++j;
                }
            }
        };
        const auto skipUpTo = [&](qsizetype end) {
            while (j < pieces_.size() && start + pieces_[j].size <= end) {
                start += pieces_[j].size;
                ++j;
            }
            cut = end;
        };
        const qsizetype oldSize = size_;
        qsizetype nextFree = 0;
        for (const qsizetype at : places) {
            if (at < nextFree)
                continue;
            copyUpTo(at);
            if (!repl.isEmpty())
                out.push_back({QStringView(repl).utf16(), repl.size(), -1});
            skipUpTo(at + size);
            nextFree = at + size;
            size_ += repl.size() - size;
        }
        copyUpTo(oldSize);
        pieces_ = std::move(out);
        changed_ = true;
        marksStale_ = true;
    }

    // The first ";" at or after place at; -1 when none follows.
    qsizetype semicolonFrom(qsizetype at) const {
        qsizetype start = 0;
        for (const Piece& p : pieces_) {
            if (at < start + p.size) {
                const qsizetype from = std::max<qsizetype>(at - start, 0);
                const qsizetype k = QStringView(p.text + from, p.size - from).indexOf(u';');
                if (k >= 0)
                    return start + from + k;
            }
            start += p.size;
        }
        return -1;
    }

    // The text from at, size characters.
    QString mid(qsizetype at, qsizetype size) const {
        QString out;
        out.reserve(size);
        qsizetype start = 0;
        for (const Piece& p : pieces_) {
            const qsizetype b = std::max(at, start), e = std::min(at + size, start + p.size);
            if (b < e)
                out.append(QStringView(p.text + (b - start), e - b));
            start += p.size;
        }
        return out;
    }

    void writeTo(QString& out) const {
        for (const Piece& p : pieces_)
            out.append(QStringView(p.text, p.size));
    }

private:
    // Whether find occurs at place k of piece j, reading on into the pieces after it.
    bool matchesAcross(std::size_t j, qsizetype k, const char* find, qsizetype size) const {
        for (qsizetype m = 0; m < size; ++m, ++k) {
            while (k == pieces_[j].size) {
                if (++j == pieces_.size())
                    return false;
                k = 0;
            }
            if (fold(pieces_[j].text[k]) != char16_t(find[m]))
                return false;
        }
        return true;
    }

    static constexpr qsizetype kFewPieces = 4096, kShortPiece = 16;

    std::vector<Piece> pieces_;
    qsizetype size_ = 0;
    qsizetype longestFind_ = 0;
    bool changed_ = false;
    // The folded ASCII characters a place outside the scan's could begin with (mayHold), made when first asked.
    mutable std::array<bool, 128> marks_{};
    mutable bool marksStale_ = true;
};

QByteArray foldedAscii(const QString& s) {
    QByteArray out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = char(fold(s[i].unicode()));
    return out;
}

// The rules as the one pass works with them: their steps, the find texts of the job's scan and its tables. Made
// once for a set of rule texts and kept while the cutter's rules stay the same, so a shaping does not split and
// fold every rule again; the texts it was made from are its key.
struct Plan {
    struct Step {
        std::size_t needle;
        QString repl;
        bool filter;
        bool literal; // a Filter rule taken as it is (one character, "PR;PD,")
    };

    QStringList header, filter, footerRules; // the rule texts the plan was made from
    bool covered = false;                    // false: these rules take the rule-by-rule way
    std::vector<Step> steps;
    std::vector<Needle> needles; // their places are those of the last job scanned
    std::optional<FirstLook> look;
    QStringList footer; // the two halves of the Footer's command template; empty without a Footer
    qsizetype longestFind = 0;

    bool madeFrom(const JobShaping::Rules& rules) const {
        return header == rules.header && filter == rules.filter && footerRules == rules.footer;
    }
};

void makePlan(Plan& plan, const JobShaping::Rules& rules) {
    plan = Plan();
    plan.header = rules.header;
    plan.filter = rules.filter;
    plan.footerRules = rules.footer;
    const auto needleFor = [&](const QString& find) {
        const QByteArray folded = foldedAscii(find);
        for (std::size_t k = 0; k < plan.needles.size(); ++k)
            if (plan.needles[k].folded == folded)
                return k;
        plan.needles.push_back({folded, {}});
        plan.longestFind = std::max(plan.longestFind, folded.size());
        return plan.needles.size() - 1;
    };
    const auto add = [&](const QString& list, const QString& item, bool filter) {
        QString find, repl, error;
        if (!findAndReplacement(list, item, find, repl, error) || !isAscii(find))
            return false;
        if (!filter && Text::equalsCI(find, QStringLiteral("Repeat")))
            return false;
        if (!find.isEmpty()) // an empty find text changes nothing
            plan.steps.push_back(
                {needleFor(find), repl, filter, find.size() == 1 || Text::equalsCI(find, QStringLiteral("PR;PD,"))});
        return true;
    };
    if (!rules.header.isEmpty() && !Text::equalsCI(rules.header.first(), QStringLiteral("NULL")))
        for (const QString& item : rules.header)
            if (!add(QStringLiteral("Header"), item, false))
                return;
    for (const QString& item : rules.filter)
        if (!add(QStringLiteral("Filter"), item, true))
            return;
    if (!rules.footer.isEmpty()) {
        if (rules.footer.size() < 2)
            return;
        plan.footer = itemParts(rules.footer[1]);
        if (plan.footer.size() < 2)
            return;
    }
    plan.look.emplace(plan.needles);
    plan.covered = true;
}

// The plan for these rules: the one kept when it was made from the same texts, else a new one.
Plan& planFor(const JobShaping::Rules& rules) {
    thread_local Plan plan;
    thread_local bool made = false;
    if (!made || !plan.madeFrom(rules)) {
        makePlan(plan, rules);
        made = true;
    }
    return plan;
}

// Whether the steps could make the job longer than the limit, bounded from where the job's scan met each find text:
// a step's (non-overlapping) occurrences lie inside a run of the job as it came (at most the places the scan met),
// or hold a character some step put in, or reach across a place where a step took text out. The bound never
// shrinks, so it holds for every step.
bool mayPassAfterScan(const Plan& plan, qsizetype inputSize, const JobShaping::Rules& rules) {
    qint64 bound = inputSize, putIn = 0, cuts = 0;
    for (const Plan::Step& step : plan.steps) {
        const Needle& nd = plan.needles[step.needle];
        const qint64 size = nd.folded.size();
        const qint64 count = std::min(sumOf(qint64(nd.at.size()), sumOf(putIn, cuts)), bound / size);
        if (step.repl.size() > size)
            bound = sumOf(bound, productOf(count, step.repl.size() - size));
        putIn = sumOf(putIn, productOf(count, step.repl.size()));
        cuts = sumOf(cuts, count);
    }
    if (!plan.footer.isEmpty()) // the number is written in at most a few hundred characters
        bound = sumOf(bound, plan.footer[0].size() + plan.footer[1].size() + 400);
    return bound > rules.limit;
}

// The job shaped in one pass; none when the one pass does not cover these rules, or gives up on them (the job grew
// past the limit, or into pieces too short to be worth keeping apart). measureFirst: given true when the rules may
// make the job longer than the limit; left true (and nothing built) when the job's scan shows they may, or when the
// one pass does not cover these rules.
std::optional<QString> shapeInOnePass(const QString& input, const JobShaping::Rules& rules,
                                      bool* measureFirst = nullptr) {
    Plan& plan = planFor(rules);
    if (!plan.covered)
        return std::nullopt;
    for (Needle& nd : plan.needles)
        nd.at.clear();
    // The places of a find text that occurs all over a large job are not kept for the next shaping.
    struct ReleaseLongLists {
        std::vector<Needle>& needles;
        ~ReleaseLongLists() {
            for (Needle& nd : needles)
                if (nd.at.capacity() > 4096)
                    std::vector<qsizetype>().swap(nd.at);
        }
    } release{plan.needles};
    scanJob(input, *plan.look, plan.needles);
    if (measureFirst && *measureFirst) {
        if (mayPassAfterScan(plan, input.size(), rules))
            return std::nullopt;
        *measureFirst = false;
    }
    PieceText text(input, plan.longestFind);
    for (const Plan::Step& step : plan.steps) {
        const Needle& nd = plan.needles[step.needle];
        // A find text the job's scan did not meet can only occur where the rules before changed the text.
        if (nd.at.empty() && !text.mayHold(char16_t(nd.folded[0])))
            continue;
        std::vector<qsizetype> places = text.occurrences(nd.at, nd.folded.constData(), nd.folded.size());
        if (places.empty())
            continue;
        qsizetype size = nd.folded.size();
        if (step.filter && !step.literal) {
            // The whole first command that begins with the find text; every place of it is a place of the find text.
            const qsizetype end = text.semicolonFrom(places[0] + size - 1);
            if (end < 0)
                continue;
            const QString target = text.mid(places[0], end - places[0] + 1);
            if (!isAscii(target))
                return std::nullopt;
            size = target.size();
            places = text.occurrences(nd.at, foldedAscii(target).constData(), size);
        }
        text.replace(places, size, step.repl);
        if (text.size() > rules.limit || text.fragmented())
            return std::nullopt;
    }

    const QStringList& footer = plan.footer;
    if (text.unchanged() && footer.isEmpty())
        return input;
    QString& out = buffers().take(text.size() + (footer.isEmpty() ? 0 : footer[0].size() + footer[1].size() + 32));
    text.writeTo(out);
    if (!footer.isEmpty()) {
        const qsizetype feedPoint = out.lastIndexOf(QStringLiteral("PU;"), -1, Qt::CaseInsensitive);
        if (feedPoint >= 1) {
            QString feedOut;
            appendFeedOut(feedOut, footer[0], footer[1], rules.footer[0], rules.length + rules.postFeed);
            if (feedPoint + feedOut.size() > rules.limit)
                return std::nullopt;
            out.truncate(feedPoint);
            out.append(feedOut);
        }
    }
    return out;
}

Outcome refused(QString job, Fault fault, QString why, qsizetype limit) {
    if (fault == Fault::TooLarge)
        why = kTooLarge.arg(limit);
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

void limitScanWidth(ScanWidth widest) {
    CutterUtilities::scanLimit = widest;
}

namespace {

// The job built: in one pass where the rules allow (and onePass: it was not given up already), else rule by rule. A
// job past the limit is refused as it came.
Outcome build(const QString& input, const Rules& rules, bool onePass = true) {
    using namespace CutterUtilities;
    if (onePass)
        if (std::optional<QString> shaped = shapeInOnePass(input, rules))
            return {std::move(*shaped), QString(), Fault::None};
    QString done = input; // the text of the last completed stage or rule

    if (!rules.header.isEmpty() && !Text::equalsCI(rules.header.first(), QStringLiteral("NULL"))) {
        // The Header stage counts as a whole: a failure in it leaves the job as it came.
        QString job = done;
        for (const QString& item : rules.header) {
            QString find, repl, error;
            if (!findAndReplacement(QStringLiteral("Header"), item, find, repl, error))
                return refused(done, Fault::Malformed, error, rules.limit);
            if (Text::equalsCI(find, QStringLiteral("Repeat"))) {
                if (!rules.cutter)
                    return refused(done, Fault::NoCutter, kNoCutter, rules.limit);
                // The text once for every character of the job and once more, in front of it.
                const qint64 copies = qint64(job.size()) + 1;
                if (!repl.isEmpty() && qint64(repl.size()) > (rules.limit - job.size()) / copies)
                    return refused(input, Fault::TooLarge, QString(), rules.limit);
                const QString prefix = rules.cutter->repeatstring(repl, job.size());
                QString& out = buffers().take(prefix.size() + job.size());
                out.append(prefix).append(job);
                job = out;
            } else if (!replaceAllInPlace(job, find, repl, rules.limit)) {
                return refused(input, Fault::TooLarge, QString(), rules.limit);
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
        if (applyFilter(done, finds[rule], repls[rule], rules.limit, at) == Fault::TooLarge)
            return refused(input, Fault::TooLarge, QString(), rules.limit);
        next = rule + 1;
    }
    if (!malformed.isEmpty())
        return refused(done, Fault::Malformed, malformed, rules.limit);

    if (!rules.footer.isEmpty()) {
        QString error;
        const Fault fault = makeFooter(done, rules.footer, rules.length + rules.postFeed, rules.limit, error);
        if (fault != Fault::None)
            return refused(fault == Fault::TooLarge ? input : done, fault, error, rules.limit);
    }
    return {done, QString(), Fault::None};
}

} // namespace

namespace {

// Why the Header stage fails when an item fails it rather than the limit: the first malformed item, or a Repeat item
// without a cutter, whichever comes first (the measure stopped there, before the items ahead were built).
QString headerFault(const Rules& rules) {
    using namespace CutterUtilities;
    for (const QString& item : rules.header) {
        QString find, repl, error;
        if (!findAndReplacement(QStringLiteral("Header"), item, find, repl, error))
            return error;
        if (Text::equalsCI(find, QStringLiteral("Repeat")) && !rules.cutter)
            return kNoCutter;
    }
    return QString();
}

} // namespace

Outcome shape(const QString& input, const Rules& rules) {
    using namespace CutterUtilities;
    if (!mayPassLimit(input, rules))
        return build(input, rules);
    // Rules that may pass the limit: the one pass's scan of the job bounds them more closely first.
    bool measureFirst = true;
    if (std::optional<QString> shaped = shapeInOnePass(input, rules, &measureFirst))
        return {std::move(*shaped), QString(), Fault::None};
    if (measureFirst) {
        // Measured first: a job past the limit is refused as it came, without building any of what the rules would
        // make of it.
        const Measure m = measure(input, rules);
        if (m.fault == Fault::TooLarge)
            return refused(input, m.fault, QString(), rules.limit);
        if (m.fault != Fault::None && m.filterDone < 0) // the Header stage counts as a whole: the job as it came
            return refused(input, m.fault, headerFault(rules), rules.limit);
    }
    // The one pass gave up (it does not cover these rules, or they cut the job into pieces too short), or the rules
    // grow the job enough to be measured: rule by rule, which costs a copy of the job per rule that changes it.
    return build(input, rules, false);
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
    if (applyFilter(job, rule[0], rule[1], JobShaping::kMaxJob) == Fault::TooLarge)
        throw OutOfBoundsException(kTooLarge.arg(JobShaping::kMaxJob));
    pltData = job;
}

void UTL_CUT_MakeFooter() {
    QString job = pltData;
    QString error;
    const Fault fault = makeFooter(job, Footer, tlength + PostFeed, JobShaping::kMaxJob, error);
    if (fault != Fault::None)
        raise(refused(job, fault, error, JobShaping::kMaxJob));
    pltData = job;
}

} // namespace CutterUtilities
