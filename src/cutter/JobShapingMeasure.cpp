// Job shaping's measure: what the rules would make of a job, found without building it, step by step up to the first
// step that passes the limit, so that a job the rules would make too long is refused in about the time of reading it
// once per rule, not in the time of what the rules would make of it.
//
// While it stays small, the text is held as a graph of its parts: leaves (a run of the job or a replacement) and
// sequences of parts, each part repeated some number of times. A rule rewrites each part once for each kind of place
// it stands in: the characters around it that a match may read (one before it, for Qt's search of surrogates, and
// all but one of the find text's length after it) and how far a match begun before it reaches into it. A
// replacement put in a million times in the same surroundings is thus rewritten once, and a chain of rules that
// multiply a short template costs a few parts per rule. The searches are the shaping's own (findCI, Qt's
// lastIndexOf for the feed point) on the part and its surroundings, so the measure finds what the shaping finds.
//
// Where the rules cut the text at thousands of places (a long job), the graph would cost more than the text itself:
// past a bounded amount of work it gives up, and the text is written out (it is within the limit, every step before
// having been measured). There each step is counted before it is made, so the step past the limit is never made, and
// a rule whose find text is one unit is only counted, from the count of each unit the text holds.
#include "cutter/CutterUtilities.h"
#include "cutter/JobShapingParts.h"

#include "platform/ModuleState.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace CutterUtilities {
using namespace Shaping;
namespace {

// What the graph may do in all before the text is written out instead: parts looked at or made, leaves read (a
// thousand characters counting one). Some tens of milliseconds, and some megabytes.
constexpr qint64 kGraphWork = qint64(1) << 16;

// The work the graph may take; tests make it small, so that the text is written out early.
std::atomic<qint64> graphWork{kGraphWork};
const bool registered = (ModuleState::registerReset([] { graphWork = kGraphWork; }), true);

// Thrown when the graph would pass its work: the operation is left undone, and the text is measured written out.
struct TooCostly {};

class TextGraph {
public:
    explicit TextGraph(const QString& job) : root_(leaf(&job, 0, job.size())) {}

    qint64 size() const { return root_ < 0 ? 0 : nodes_[std::size_t(root_)].size; }

    // A Repeat item: text once for every character and once more, in front. Answers the length it makes.
    qint64 repeat(const QString& text) {
        if (text.isEmpty())
            return size();
        const int unit = leaf(&keep(text), 0, text.size(), false);
        std::vector<Part> parts{{unit, sumOf(size(), 1)}};
        if (root_ >= 0)
            parts.push_back({root_, 1});
        root_ = sequence(std::move(parts));
        return size();
    }

    // Every occurrence of find replaced by repl, left to right, as replaceAllInPlace does; first is where find first
    // occurs when the caller knows it (a text written out whole is searched from there, as the shaping does: a
    // whole command of millions of characters is not looked for at every place before it). Answers the length it
    // makes.
    qint64 replaceAll(const QString& find, const QString& repl, qint64 first = 0) {
        if (find.isEmpty() || root_ < 0)
            return size();
        prepareFor(find);
        find_ = find;
        reach_ = find.size() - 1;
        qtSearch_ = searchedByQt(find);
        if (const Node& n = nodes_[std::size_t(root_)]; n.text) {
            // The text as one leaf (the job as it came, or written out): a part for every place find stands
            // would cost more than the text itself once they are many.
            spend(1 + n.size / 1024);
            if (occurrences(leafText(n), find, first > 0 ? qsizetype(first) : -2) >
                graphWork.load(std::memory_order_relaxed) / 8)
                throw TooCostly{};
        }
        repl_ = repl.isEmpty() ? -1 : leaf(&keep(repl), 0, repl.size(), false);
        rewritten_.clear();
        if (nodes_[std::size_t(root_)].text)
            root_ = rewriteLeaf(root_, 0, -1, QString(), qsizetype(first)).node;
        else
            root_ = rewrite(root_, 0, -1, QString()).node;
        return size();
    }

    // Where find first occurs, -1 when nowhere.
    qint64 firstOf(const QString& find) {
        if (find.isEmpty() || root_ < 0)
            return -1;
        prepareFor(find);
        find_ = find;
        reach_ = find.size() - 1;
        qtSearch_ = searchedByQt(find);
        firsts_.clear();
        return firstIn(root_, -1, QString());
    }

    // Where the last "PU;" begins (letter case ignored), -1 when nowhere.
    qint64 lastPenUp() {
        if (root_ < 0)
            return -1;
        find_ = QStringLiteral("PU;");
        reach_ = find_.size() - 1;
        lasts_.clear();
        return lastIn(root_, QString());
    }

    // The first ";" at or after from, -1 when none.
    qint64 semicolonFrom(qint64 from) { return root_ < 0 ? -1 : semicolonIn(root_, from); }

    QString mid(qint64 from, qint64 size) const {
        if (root_ >= 0 && from == 0 && size == this->size()) {
            // The text as one leaf that is a whole text (the job as it came): shared, not copied.
            const Node& n = nodes_[std::size_t(root_)];
            if (n.text && n.from == 0 && n.size == n.text->size())
                return *n.text;
        }
        QString out;
        out.reserve(qsizetype(size));
        append(out, root_, from, size);
        return out;
    }

private:
    struct Part {
        int node;
        qint64 count;
    };
    struct Node {
        qint64 size = 0;
        int depth = 0;
        const QString* text = nullptr; // a leaf: text from `from`, size characters
        qsizetype from = 0;
        std::vector<Part> parts; // a sequence
        QString head;            // its first characters, as many as were asked for so far
        int last = -1;           // its last character
        int semicolon = -1;      // whether it holds a ";" (-1: not known yet)
        bool once = false;       // a run of the job or of a part: it stands in one place only, so is not remembered
    };
    struct Rewritten {
        int node;   // -1: nothing left
        qint64 end; // how far the last match reaches past the part
    };
    using Key = std::tuple<int, qint64, int, QString>;

    const QString& keep(const QString& text) {
        texts_.push_back(text);
        return texts_.back();
    }

    int leaf(const QString* text, qsizetype from, qsizetype size, bool once = true) {
        if (size == 0)
            return -1;
        spend(1);
        Node n;
        n.size = size;
        n.text = text;
        n.from = from;
        n.once = once;
        n.last = text->at(from + size - 1).unicode();
        nodes_.push_back(std::move(n));
        return int(nodes_.size() - 1);
    }

    static void add(std::vector<Part>& parts, int node, qint64 count) {
        if (node < 0 || count == 0)
            return;
        if (!parts.empty() && parts.back().node == node)
            parts.back().count = sumOf(parts.back().count, count);
        else
            parts.push_back({node, count});
    }

    int sequence(std::vector<Part> parts) {
        if (parts.empty())
            return -1;
        if (parts.size() == 1 && parts[0].count == 1)
            return parts[0].node;
        spend(1 + qint64(parts.size()));
        Node n;
        for (const Part& p : parts) {
            const Node& child = nodes_[std::size_t(p.node)];
            n.size = sumOf(n.size, productOf(child.size, p.count));
            n.depth = std::max(n.depth, child.depth + 1);
        }
        n.last = nodes_[std::size_t(parts.back().node)].last;
        n.parts = std::move(parts);
        nodes_.push_back(std::move(n));
        return int(nodes_.size() - 1);
    }

    QStringView leafText(const Node& n) const { return QStringView(*n.text).mid(n.from, qsizetype(n.size)); }

    // The first k characters of a part (all of it when it is shorter).
    QString head(int id, qsizetype k) {
        Node& n = nodes_[std::size_t(id)];
        k = qsizetype(std::min<qint64>(k, n.size));
        if (n.text)
            return leafText(n).left(k).toString();
        if (n.head.size() < k) {
            QString h;
            const std::vector<Part> parts = n.parts;
            for (const Part& p : parts) {
                if (h.size() >= k)
                    break;
                spend(1);
                h += repeated(p.node, p.count, k - h.size());
            }
            nodes_[std::size_t(id)].head = h;
        }
        return nodes_[std::size_t(id)].head.left(k);
    }

    // The first k characters of count copies of a part (fewer when they are shorter).
    QString repeated(int id, qint64 count, qsizetype k) {
        const QString one = head(id, k);
        QString out;
        for (qint64 c = 0; c < count && out.size() < k; ++c)
            out += one;
        out.truncate(std::min(out.size(), k));
        return out;
    }

    // The first k characters after part i of a sequence: the parts after it, then what follows the sequence.
    QString headAfter(const std::vector<Part>& parts, std::size_t i, const QString& after, qsizetype k) {
        QString out;
        for (std::size_t j = i + 1; j < parts.size() && out.size() < k; ++j)
            out += repeated(parts[j].node, parts[j].count, k - out.size());
        if (out.size() < k)
            out += after.left(k - out.size());
        return out;
    }

    // The surroundings a copy of a part sees on its right: the copies after it in its run, then `after`.
    QString rightOfCopy(int id, qint64 copiesAfter, const QString& after) {
        if (copiesAfter == 0 || reach_ == 0)
            return after;
        QString out = repeated(id, copiesAfter, reach_);
        if (out.size() < reach_)
            out += after.left(reach_ - out.size());
        return out;
    }

    // The copies of a run (count copies of a part) whose right surroundings lie inside the run: all but the last
    // few, which see what follows the run.
    qint64 inner(int id, qint64 count) const {
        const qint64 size = nodes_[std::size_t(id)].size;
        return std::max<qint64>(0, count - (reach_ + size - 1) / size);
    }

    // A find text longer than the surroundings are meant to be: the graph is written out as one text first.
    void prepareFor(const QString& find) {
        if (find.size() > 256)
            flatten();
    }

public:
    // A deep graph (many rules that each changed something) is written out as one text; only once the text is
    // known to be within the limit.
    void settle() {
        if (root_ >= 0 && nodes_[std::size_t(root_)].depth > 48)
            flatten();
    }

private:
    void flatten() {
        if (root_ < 0 || nodes_[std::size_t(root_)].text)
            return;
        const QString& all = keep(mid(0, size()));
        root_ = leaf(&all, 0, all.size());
    }

    void append(QString& out, int id, qint64 from, qint64 size) const {
        if (id < 0 || size <= 0)
            return;
        const Node& n = nodes_[std::size_t(id)];
        if (n.text) {
            out.append(leafText(n).mid(qsizetype(from), qsizetype(size)));
            return;
        }
        qint64 start = 0;
        for (const Part& p : n.parts) {
            const qint64 one = nodes_[std::size_t(p.node)].size;
            const qint64 span = productOf(one, p.count);
            if (from < start + span && from + size > start) {
                for (qint64 c = std::max<qint64>(0, (from - start) / one); c < p.count; ++c) {
                    const qint64 at = start + c * one;
                    if (at >= from + size)
                        break;
                    const qint64 b = std::max(from, at), e = std::min(from + size, at + one);
                    append(out, p.node, b - at, e - b);
                }
            }
            start = sumOf(start, span);
            if (start >= from + size)
                break;
        }
    }

    // The first occurrence of find_ that begins in a leaf at or after from, with the character before the leaf
    // (-1: none) and the characters after it; -1 when none does.
    class LeafSearch {
    public:
        LeafSearch(const TextGraph& g, QStringView text, int left, const QString& right)
            : g_(g), text_(text), right_(right) {
            if (g.qtSearch_) {
                // Qt reads the unit before a low surrogate: the search runs on the leaf with its surroundings.
                if (left >= 0)
                    whole_ += QChar(char16_t(left));
                offset_ = whole_.size();
                whole_ += text;
                whole_ += right;
            }
        }

        qsizetype from(qsizetype at) const {
            const qsizetype n = text_.size();
            if (at >= n)
                return -1;
            if (g_.qtSearch_) {
                const qsizetype hit = findCI(whole_, g_.find_, offset_ + at);
                return hit >= 0 && hit - offset_ < n ? hit - offset_ : -1;
            }
            // An occurrence inside the leaf reads nothing around it; one that reaches past its end is looked for in
            // its last characters with the ones after it.
            const qsizetype inside = findCI(text_, g_.find_, at);
            if (inside >= 0)
                return inside;
            const qsizetype start = std::max(at, n - g_.find_.size() + 1);
            if (start >= n)
                return -1;
            const qsizetype hit = findCI(text_.mid(start).toString() + right_, g_.find_);
            return hit >= 0 && start + hit < n ? start + hit : -1;
        }

    private:
        const TextGraph& g_;
        QStringView text_;
        const QString& right_;
        QString whole_;
        qsizetype offset_ = 0;
    };

    // A part rewritten where `skip` of its first characters belong to a match begun before it, left is the
    // character before it (-1: none) and right the characters after it.
    Rewritten rewrite(int id, qint64 skip, int left, const QString& right) {
        const qint64 size = nodes_[std::size_t(id)].size;
        if (skip >= size)
            return {-1, skip - size};
        const Node& n = nodes_[std::size_t(id)];
        if (n.once)
            return rewriteLeaf(id, skip, left, right);
        const Key key{id, skip, qtSearch_ ? left : -1, right};
        if (const auto it = rewritten_.find(key); it != rewritten_.end())
            return it->second;
        const Rewritten r = n.text ? rewriteLeaf(id, skip, left, right) : rewriteSequence(id, skip, left, right);
        rewritten_.emplace(key, r);
        return r;
    }

    Rewritten rewriteLeaf(int id, qint64 skip, int left, const QString& right, qsizetype first = 0) {
        const QString* const whole = nodes_[std::size_t(id)].text;
        const qsizetype from = nodes_[std::size_t(id)].from;
        const QStringView text = leafText(nodes_[std::size_t(id)]);
        spend(1 + text.size() / 1024);
        const LeafSearch search(*this, text, left, right);
        std::vector<Part> out;
        qsizetype pos = qsizetype(skip);
        qint64 end = 0;
        for (qsizetype hit = search.from(std::max(pos, first)); hit >= 0; hit = search.from(pos)) {
            add(out, leaf(whole, from + pos, hit - pos), 1);
            add(out, repl_, 1);
            pos = hit + find_.size();
            if (pos >= text.size()) {
                end = pos - text.size();
                pos = text.size();
                break;
            }
        }
        if (pos == 0)
            return {id, 0};
        add(out, leaf(whole, from + pos, text.size() - pos), 1);
        return {sequence(std::move(out)), end};
    }

    Rewritten rewriteSequence(int id, qint64 skip, int left, const QString& right) {
        const std::vector<Part> parts = nodes_[std::size_t(id)].parts;
        std::vector<Part> out;
        bool same = skip == 0;
        const auto one = [&](int part, int before, const QString& after) {
            const Rewritten r = rewrite(part, skip, before, after);
            same = same && r.node == part && r.end == 0;
            add(out, r.node, 1);
            skip = r.end;
            return r.node;
        };
        for (std::size_t i = 0; i < parts.size(); ++i) {
            spend(1 + reach_ / 32);
            const int part = parts[i].node;
            const qint64 count = parts[i].count;
            const int last = nodes_[std::size_t(part)].last;
            const QString after = headAfter(parts, i, right, reach_);
            const qint64 inside = inner(part, count);
            qint64 c = 0;
            if (inside > 0) {
                const QString run = repeated(part, count, reach_);
                one(part, left, run);
                c = 1;
                // The copies with the same surroundings: how far a match reaches into the next copy settles into a
                // cycle, after which the copies of one turn of it repeat.
                std::vector<std::pair<Rewritten, qint64>> seen; // each copy and the skip it began with
                while (c < inside) {
                    spend(1);
                    const auto again =
                        std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.second == skip; });
                    if (again != seen.end()) {
                        std::vector<Part> turn;
                        for (auto it = again; it != seen.end(); ++it)
                            add(turn, it->first.node, 1);
                        const qint64 period = seen.end() - again;
                        const qint64 turns = (inside - c) / period;
                        const int block = sequence(turn);
                        if (block >= 0) {
                            add(out, block, turns);
                            same = false;
                        }
                        c += turns * period;
                        for (auto it = again; c < inside; ++it, ++c) {
                            add(out, it->first.node, 1);
                            skip = it->first.end;
                        }
                        break;
                    }
                    const qint64 began = skip;
                    const int node = one(part, last, run);
                    seen.push_back({{node, skip}, began});
                    ++c;
                }
            }
            for (; c < count; ++c) {
                spend(1);
                one(part, c == 0 ? left : last, rightOfCopy(part, count - 1 - c, after));
            }
            left = last;
        }
        if (same)
            return {id, 0};
        return {sequence(std::move(out)), skip};
    }

    // The first place in a part where find_ occurs (overlapping occurrences counted), -1 when none.
    qint64 firstIn(int id, int left, const QString& right) {
        const Key key{id, 0, qtSearch_ ? left : -1, right};
        if (const auto it = firsts_.find(key); it != firsts_.end())
            return it->second;
        qint64 found = -1;
        const Node& n = nodes_[std::size_t(id)];
        if (n.text) {
            spend(1 + n.size / 1024);
            found = LeafSearch(*this, leafText(n), left, right).from(0);
        } else {
            const std::vector<Part> parts = n.parts;
            qint64 start = 0;
            for (std::size_t i = 0; i < parts.size() && found < 0; ++i) {
                spend(1 + reach_ / 32);
                const int part = parts[i].node;
                const qint64 count = parts[i].count, size = nodes_[std::size_t(part)].size;
                const int last = nodes_[std::size_t(part)].last;
                const QString after = headAfter(parts, i, right, reach_);
                const qint64 inside = inner(part, count);
                qint64 c = 0;
                if (inside > 0) {
                    const QString run = repeated(part, count, reach_);
                    if (const qint64 r = firstIn(part, left, run); r >= 0) {
                        found = start + r;
                        break;
                    }
                    // The other copies with the same surroundings are alike: the first of them answers for all.
                    if (inside > 1)
                        if (const qint64 r = firstIn(part, last, run); r >= 0) {
                            found = start + size + r;
                            break;
                        }
                    c = inside;
                }
                for (; c < count; ++c) {
                    spend(1);
                    if (const qint64 r = firstIn(part, c == 0 ? left : last, rightOfCopy(part, count - 1 - c, after));
                        r >= 0) {
                        found = start + c * size + r;
                        break;
                    }
                }
                start = sumOf(start, productOf(size, count));
                left = last;
            }
        }
        firsts_.emplace(key, found);
        return found;
    }

    // The last place in a part where find_ begins, -1 when none (the characters before a part do not matter here).
    qint64 lastIn(int id, const QString& right) {
        const Key key{id, 0, -1, right};
        if (const auto it = lasts_.find(key); it != lasts_.end())
            return it->second;
        qint64 found = -1;
        const Node& n = nodes_[std::size_t(id)];
        if (n.text) {
            const QStringView text = leafText(n);
            spend(1 + text.size() / 1024);
            const qsizetype start = std::max<qsizetype>(0, text.size() - find_.size() + 1);
            const QString window = text.mid(start).toString() + right;
            const qsizetype t = window.lastIndexOf(find_, text.size() - 1 - start, Qt::CaseInsensitive);
            found = t >= 0 ? start + t : text.lastIndexOf(find_, -1, Qt::CaseInsensitive);
        } else {
            const std::vector<Part> parts = n.parts;
            std::vector<qint64> starts(parts.size());
            qint64 start = 0;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                starts[i] = start;
                start = sumOf(start, productOf(nodes_[std::size_t(parts[i].node)].size, parts[i].count));
            }
            spend(qint64(parts.size()));
            for (std::size_t i = parts.size(); i-- > 0 && found < 0;) {
                spend(1 + reach_ / 32);
                const int part = parts[i].node;
                const qint64 count = parts[i].count, size = nodes_[std::size_t(part)].size;
                const QString after = headAfter(parts, i, right, reach_);
                const qint64 inside = inner(part, count);
                for (qint64 c = count - 1; c >= inside && found < 0; --c) {
                    spend(1);
                    if (const qint64 r = lastIn(part, rightOfCopy(part, count - 1 - c, after)); r >= 0)
                        found = starts[i] + c * size + r;
                }
                if (found < 0 && inside > 0)
                    if (const qint64 r = lastIn(part, repeated(part, count, reach_)); r >= 0)
                        found = starts[i] + (inside - 1) * size + r;
            }
        }
        lasts_.emplace(key, found);
        return found;
    }

    bool holdsSemicolon(int id) {
        Node& n = nodes_[std::size_t(id)];
        if (n.semicolon < 0) {
            bool holds = false;
            if (n.text) {
                spend(1 + n.size / 1024);
                holds = leafText(n).contains(u';');
            } else {
                const std::vector<Part> parts = n.parts;
                for (const Part& p : parts) {
                    spend(1);
                    if ((holds = holdsSemicolon(p.node)))
                        break;
                }
            }
            nodes_[std::size_t(id)].semicolon = holds;
        }
        return nodes_[std::size_t(id)].semicolon == 1;
    }

    qint64 semicolonIn(int id, qint64 from) {
        const Node& n = nodes_[std::size_t(id)];
        if (n.text) {
            spend(1 + n.size / 1024);
            return from >= n.size ? -1 : leafText(n).indexOf(u';', qsizetype(from));
        }
        const std::vector<Part> parts = n.parts;
        qint64 start = 0;
        for (const Part& p : parts) {
            spend(1);
            const qint64 size = nodes_[std::size_t(p.node)].size, span = productOf(size, p.count);
            if (from < start + span && holdsSemicolon(p.node)) {
                const qint64 c = std::max<qint64>(0, from - start) / size;
                const qint64 r = semicolonIn(p.node, std::max<qint64>(0, from - start - c * size));
                if (r >= 0)
                    return start + c * size + r;
                if (c + 1 < p.count)
                    return start + (c + 1) * size + semicolonIn(p.node, 0);
            }
            start = sumOf(start, span);
        }
        return -1;
    }

    // Work done; past what the graph may take the operation stops (TooCostly), the text left as it was before it.
    void spend(qint64 work) {
        workLeft_ -= work;
        if (workLeft_ < 0)
            throw TooCostly{};
    }

    std::deque<QString> texts_; // the replacements and written-out texts the leaves point into
    std::vector<Node> nodes_;
    qint64 workLeft_ = graphWork.load(std::memory_order_relaxed);
    int root_;
    QString find_;
    qsizetype reach_ = 0; // how many characters after a part a match begun in it may read
    bool qtSearch_ = false;
    int repl_ = -1;
    std::map<Key, Rewritten> rewritten_;
    std::map<Key, qint64> firsts_, lasts_;
};

// The text written out, once its graph would cost more than the text itself (a long job that the rules cut at
// thousands of places). Every step is counted before it is made, so the step that passes the limit is never made,
// and the steps before it stayed within the limit. A step whose find text is one unit is only counted: the units of
// the text, counted once, tell how many of them it replaces and what it puts in their place, so a chain of such
// rules (each putting "00" in the place of every "0") is measured from the counts alone. Such steps are made only
// when a later step needs the text itself.
class FlatText {
public:
    FlatText(QString text, qint64 limit) : text_(std::move(text)), size_(text_.size()), limit_(limit) {}

    qint64 size() const { return size_; }

    // Every occurrence of find replaced by repl (first: where find first occurs, -2 when not known yet). Answers the
    // length it makes; one past the limit is not made.
    qint64 replaceAll(const QString& find, const QString& repl, qsizetype first = -2) {
        if (find.isEmpty())
            return size_;
        if (isOneUnit(find))
            return replaceUnit(find[0].unicode(), repl);
        make();
        if (first == -2)
            first = findCI(text_, find);
        if (first < 0)
            return size_;
        const qint64 size = replacedSize(text_, find, repl, first);
        if (!passes(size)) {
            text_ = replaced(text_, find, repl, first);
            made(size);
        }
        return size;
    }

    // A Repeat item: text once for every character and once more, in front.
    qint64 repeat(const QString& text) {
        if (text.isEmpty())
            return size_;
        const qint64 size = sumOf(size_, productOf(text.size(), sumOf(size_, 1)));
        if (!passes(size)) {
            make();
            text_ = text.repeated(text_.size() + 1) + text_;
            made(size);
        }
        return size;
    }

    // False when the counts show that find occurs nowhere (a unit of it is not in the text).
    bool mayHold(const QString& find) const {
        return !find.isEmpty() && (!counted_ || searchedByQt(find) || !lacksUnitOf(find));
    }

    qint64 firstOf(const QString& find) {
        if (!mayHold(find))
            return -1;
        make();
        return findCI(text_, find);
    }

    qint64 semicolonFrom(qint64 from) {
        if (!mayHold(QStringLiteral(";")))
            return -1;
        make();
        return text_.indexOf(u';', qsizetype(from));
    }

    QString mid(qint64 from, qint64 size) {
        make();
        return text_.mid(qsizetype(from), qsizetype(size));
    }

    qint64 lastPenUp() {
        make();
        return text_.lastIndexOf(QStringLiteral("PU;"), -1, Qt::CaseInsensitive);
    }

    // The first Filter rule from `from` on whose find text occurs; the rules before it change nothing. One scan of
    // the text for all of them, as the rule-by-rule way takes it.
    std::size_t firstMatching(const std::vector<QString>& finds, std::size_t from) {
        make();
        return firstMatchingRule(text_, finds, from, finds.size()).first;
    }

private:
    // Counts by unit, in pages of 256 made when first needed (a text of ASCII needs one).
    class UnitCounts {
    public:
        qint64& operator[](char16_t unit) {
            std::unique_ptr<Page>& page = pages_[unit >> 8];
            if (!page)
                page = std::make_unique<Page>();
            return (*page)[unit & 255];
        }
        qint64 operator[](char16_t unit) const {
            const std::unique_ptr<Page>& page = pages_[unit >> 8];
            return page ? (*page)[unit & 255] : 0;
        }

    private:
        using Page = std::array<qint64, 256>;
        std::array<std::unique_ptr<Page>, 256> pages_;
    };

    // A step that makes the text longer than the limit and than it was is measured, not made.
    bool passes(qint64 size) const { return size > limit_ && size > size_; }

    qint64 replaceUnit(char16_t find, const QString& repl) {
        count();
        const char16_t folded = foldUnit(find);
        qint64 matched = 0;
        for (const char16_t u : units_)
            if (counts_[u] > 0 && foldUnit(u) == folded)
                matched += counts_[u];
        if (matched == 0)
            return size_;
        const qint64 size = repl.isEmpty() ? size_ - matched : sumOf(size_, productOf(matched, repl.size() - 1));
        if (passes(size))
            return size;
        for (const char16_t u : units_)
            if (foldUnit(u) == folded)
                counts_[u] = 0;
        for (const QChar c : repl)
            note(c.unicode(), matched);
        pending_.push_back({QString(QChar(find)), repl});
        size_ = size;
        return size;
    }

    // Whether some unit of find (none of them half of a pair) occurs nowhere in the text, so find does not either.
    bool lacksUnitOf(const QString& find) const {
        for (const QChar c : find) {
            const char16_t folded = foldUnit(c.unicode());
            const bool held = std::any_of(units_.begin(), units_.end(),
                                          [&](char16_t u) { return counts_[u] > 0 && foldUnit(u) == folded; });
            if (!held)
                return true;
        }
        return false;
    }

    // The units of the text counted, when they are not yet.
    void count() {
        if (counted_)
            return;
        for (const char16_t u : units_)
            counts_[u] = 0;
        units_.clear();
        for (const QChar c : std::as_const(text_))
            if (counts_[c.unicode()]++ == 0)
                units_.push_back(c.unicode());
        counted_ = true;
    }

    void note(char16_t unit, qint64 count) {
        if (counts_[unit] == 0 && std::find(units_.begin(), units_.end(), unit) == units_.end())
            units_.push_back(unit);
        counts_[unit] += count;
    }

    // The counted steps made, for a step that needs the text itself.
    void make() {
        for (const auto& [find, repl] : pending_)
            text_ = replaced(text_, find, repl);
        pending_.clear();
    }

    // A step made that the counts do not follow: they are taken again when next needed.
    void made(qint64 size) {
        size_ = size;
        counted_ = false;
    }

    QString text_;                                     // the text, but for the steps still pending
    std::vector<std::pair<QString, QString>> pending_; // steps of one unit counted, not made yet
    UnitCounts counts_;                                // each unit's count in the text, while counted_
    std::vector<char16_t> units_;                      // the units counted at least once
    bool counted_ = false;
    qint64 size_;
    qint64 limit_;
};

// The text being measured: a graph of its parts while that stays cheap, written out once it would cost more.
class MeasuredText {
public:
    MeasuredText(const QString& input, qint64 limit) : limit_(limit) {
        try {
            graph_.emplace(input);
        } catch (const TooCostly&) {
            flat_.emplace(input, limit_);
        }
    }

    qint64 size() const { return graph_ ? graph_->size() : flat_->size(); }

    // One step on the graph; on the text written out when the graph gives up on it (the step starts again there).
    template <class OnGraph, class OnFlat> auto step(OnGraph onGraph, OnFlat onFlat) {
        if (graph_) {
            try {
                return onGraph(*graph_);
            } catch (const TooCostly&) {
                // The text before the step, within the limit: every step before was measured.
                flat_.emplace(graph_->mid(0, graph_->size()), limit_);
                graph_.reset();
            }
        }
        return onFlat(*flat_);
    }

    // Between steps: a deep graph written out as one text.
    void settle() {
        step(
            [](TextGraph& g) {
                g.settle();
                return 0;
            },
            [](FlatText&) { return 0; });
    }

private:
    std::optional<TextGraph> graph_;
    std::optional<FlatText> flat_;
    qint64 limit_;
};

} // namespace

// An upper bound on every length the steps could reach, from the rules alone: replacements longer than their find
// texts at every place one could stand, a Repeat item's prefix, the feed-out. Jobs whose bound stays within the
// limit are not measured.
bool Shaping::mayPassLimit(const QString& input, const JobShaping::Rules& rules) {
    qint64 bound = input.size();
    const auto grow = [&](const QString& find, const QString& repl) {
        if (!find.isEmpty() && repl.size() > find.size())
            bound = sumOf(bound, productOf(bound / find.size(), repl.size() - find.size()));
    };
    QString find, repl, error;
    if (!rules.header.isEmpty() && !Text::equalsCI(rules.header.first(), QStringLiteral("NULL")))
        for (const QString& item : rules.header) {
            if (!findAndReplacement(QStringLiteral("Header"), item, find, repl, error))
                return bound > rules.limit;
            if (Text::equalsCI(find, QStringLiteral("Repeat")))
                bound = sumOf(bound, productOf(repl.size(), sumOf(bound, 1)));
            else
                grow(find, repl);
        }
    for (const QString& item : rules.filter) {
        if (!findAndReplacement(QStringLiteral("Filter"), item, find, repl, error))
            return bound > rules.limit;
        grow(find, repl); // a whole command is at least as long as its find text
    }
    if (rules.footer.size() >= 2) // the number is written in at most a few hundred characters
        bound = sumOf(bound, rules.footer[1].size() + 400);
    return bound > rules.limit;
}

} // namespace CutterUtilities

JobShaping::Measure JobShaping::measure(const QString& input, const Rules& rules) {
    using namespace CutterUtilities;
    Measure m;
    MeasuredText text(input, rules.limit);
    m.size = m.done = input.size();
    // A step that makes the job longer is refused past the limit (a job that came longer is not refused for that).
    const auto passes = [&](qint64 size, qint64 before) { return size > rules.limit && size > before; };
    // A refusal for the limit measures the step that passed it; another fault leaves the text of the last completed
    // stage or rule.
    const auto stop = [&](Fault fault, qsizetype filterDone, qint64 size = 0) {
        m.fault = fault;
        m.filterDone = filterDone;
        m.size = fault == Fault::TooLarge ? size : m.done;
        return m;
    };
    QString find, repl, error;
    if (!rules.header.isEmpty() && !Text::equalsCI(rules.header.first(), QStringLiteral("NULL"))) {
        for (const QString& item : rules.header) {
            if (!findAndReplacement(QStringLiteral("Header"), item, find, repl, error))
                return stop(Fault::Malformed, -1);
            const qint64 before = text.size();
            qint64 size = 0;
            if (Text::equalsCI(find, QStringLiteral("Repeat"))) {
                if (!rules.cutter)
                    return stop(Fault::NoCutter, -1);
                size = text.step([&](TextGraph& g) { return g.repeat(repl); },
                                 [&](FlatText& f) { return f.repeat(repl); });
            } else {
                size = text.step([&](TextGraph& g) { return g.replaceAll(find, repl); },
                                 [&](FlatText& f) { return f.replaceAll(find, repl); });
            }
            if (passes(size, before))
                return stop(Fault::TooLarge, -1, size);
            text.settle();
        }
        m.done = text.size();
    }

    // The Filter rules up to the first malformed one.
    std::vector<QString> finds, repls;
    QString malformed;
    for (const QString& item : rules.filter) {
        if (!findAndReplacement(QStringLiteral("Filter"), item, find, repl, malformed))
            break;
        finds.push_back(find);
        repls.push_back(repl);
    }
    std::size_t matching = 0; // written out: the first rule from here on whose find text occurs
    for (std::size_t i = 0; i < finds.size(); ++i) {
        const QString& f = finds[i];
        const bool literal = f.size() == 1 || Text::equalsCI(f, QStringLiteral("PR;PD,"));
        // The rule on the text, as one step: its length after, none when it changes nothing.
        const auto rule = [&](auto& t) -> std::optional<qint64> {
            if (isOneUnit(f)) // every place of it, the first among them: counted where the text is written out
                return t.replaceAll(f, repls[i]);
            const qint64 first = t.firstOf(f);
            if (first < 0)
                return std::nullopt;
            QString target = f;
            if (!literal) {
                const qint64 end = t.semicolonFrom(first + f.size() - 1);
                if (end < 0)
                    return std::nullopt;
                target = t.mid(first, end - first + 1);
            }
            return t.replaceAll(target, repls[i], qsizetype(first));
        };
        const qint64 before = text.size();
        const std::optional<qint64> size = text.step([&](TextGraph& g) { return rule(g); },
                                                     [&](FlatText& t) -> std::optional<qint64> {
                                                         // Rules of one unit are counted; the others are looked
                                                         // for together, unless the counts answer.
                                                         if (isOneUnit(f))
                                                             return rule(t);
                                                         if (!t.mayHold(f) || (!literal && !t.mayHold(";")))
                                                             return std::nullopt;
                                                         if (matching <= i)
                                                             matching = t.firstMatching(finds, i);
                                                         if (matching > i)
                                                             return std::nullopt;
                                                         return rule(t);
                                                     });
        if (size && passes(*size, before))
            return stop(Fault::TooLarge, qsizetype(i), *size);
        text.settle();
        m.done = text.size();
    }
    if (!malformed.isEmpty())
        return stop(Fault::Malformed, qsizetype(finds.size()));

    const qsizetype filterDone = qsizetype(finds.size());
    if (!rules.footer.isEmpty()) {
        const qint64 feedPoint =
            text.step([](TextGraph& g) { return g.lastPenUp(); }, [](FlatText& f) { return f.lastPenUp(); });
        if (feedPoint >= 1) {
            if (rules.footer.size() < 2)
                return stop(Fault::Malformed, filterDone);
            const QStringList parts = itemParts(rules.footer[1]);
            if (parts.size() < 2)
                return stop(Fault::Malformed, filterDone);
            QString feedOut;
            appendFeedOut(feedOut, parts[0], parts[1], rules.footer[0], rules.length + rules.postFeed);
            const qint64 size = feedPoint + feedOut.size();
            if (size > rules.limit)
                return stop(Fault::TooLarge, filterDone, size);
            m.size = size;
            return m;
        }
    }
    m.size = m.done;
    return m;
}

void JobShaping::limitMeasureWork(qint64 work) {
    CutterUtilities::graphWork = std::max<qint64>(0, work);
}
