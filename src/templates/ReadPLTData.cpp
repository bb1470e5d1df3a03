#include "geometry/TemplateGroup.h"
#include "platform/ModuleState.h"
#include "templates/PLTUtilities.h"

#include <vector>

namespace PLTUtilities {
namespace {

const bool registered = (ModuleState::registerReset([] { EmptyTemplateGroup.reset(); }), true);

// HP-GL as plotters take it: two-letter mnemonics in either case, numbers separated by commas or blanks,
// ";" or the next mnemonic ending a command, line breaks anywhere between. The service's own compact text
// ("PU0,0;PD10,0;...") is one form of it.

bool isLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool isNumberChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.';
}
constexpr char16_t kEsc = 0x1B;

constexpr unsigned mnemonic(char a, char b) {
    return (unsigned(a) << 8) | unsigned(b);
}

// A run of number characters read as plotter units, truncated toward zero. False when the run is not one
// number ("-", "1.2.3", "5-3"): it is passed over like any other stray text.
bool readNumber(const char16_t* s, qsizetype n, qint64& out) {
    qsizetype i = 0;
    const bool negative = n > 0 && s[0] == u'-';
    if (n > 0 && (s[0] == u'-' || s[0] == u'+'))
        i = 1;
    qint64 value = 0;
    qsizetype digits = 0;
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i, ++digits)
        if (value <= CutPoint::Limit)
            value = value * 10 + (s[i] - u'0');
    if (i < n && s[i] == u'.') {
        for (++i; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i)
            ++digits;
    }
    if (i != n || digits == 0)
        return false;
    out = CutPoint::clamp(negative ? -value : value);
    return true;
}

class Reader {
public:
    explicit Reader(QStringView text) : s_(text.utf16()), n_(text.size()) {}

    // False when no stroke begins in the text.
    bool read(RefArray<TemplateRef>& templates) {
        templates_ = &templates;
        while (i_ < n_) {
            const char16_t c = s_[i_];
            if (c == kEsc) {
                skipEscape();
                continue;
            }
            if (!isLetter(c) || i_ + 1 >= n_ || !isLetter(s_[i_ + 1])) {
                ++i_;
                continue;
            }
            const unsigned m = mnemonic(char(c & ~0x20), char(s_[i_ + 1] & ~0x20));
            i_ += 2;
            command(m);
        }
        endStroke();
        return started_;
    }

private:
    void command(unsigned m) {
        switch (m) {
        case mnemonic('P', 'U'):
            endStroke();
            started_ = true;
            penDown_ = false;
            moves(absolute_);
            return;
        case mnemonic('P', 'D'):
            penDown_ = true;
            moves(absolute_);
            return;
        case mnemonic('P', 'A'):
            absolute_ = true;
            moves(true);
            return;
        case mnemonic('P', 'R'):
            absolute_ = false;
            moves(false);
            return;
        case mnemonic('I', 'N'):
            endStroke();
            penDown_ = false;
            absolute_ = true;
            scaled_ = false;
            rotated_ = false;
            known_ = true;
            pos_ = CutPoint(0, 0);
            return;
        case mnemonic('S', 'C'):
            // User units: what follows is not in plotter units and stays unread until scaling is off again.
            scaled_ = readNumbers() > 0;
            unreadMove();
            return;
        case mnemonic('R', 'O'):
            // A turned coordinate system: likewise unread while it is turned.
            rotated_ = readNumbers() > 0 && numbers_[0] % 360 != 0;
            unreadMove();
            return;
        case mnemonic('A', 'A'):
        case mnemonic('A', 'R'):
        case mnemonic('A', 'T'):
        case mnemonic('R', 'T'):
        case mnemonic('B', 'Z'):
        case mnemonic('B', 'R'):
            // Arcs and curves are not read; the pen ends somewhere unknown.
            readNumbers();
            unreadMove();
            return;
        case mnemonic('P', 'E'):
            // Encoded polyline: its data holds letters and runs to ";".
            while (i_ < n_ && s_[i_] != u';')
                ++i_;
            unreadMove();
            return;
        case mnemonic('L', 'B'):
            // A label's text may hold anything up to its terminator.
            while (i_ < n_ && s_[i_] != labelEnd_)
                ++i_;
            ++i_;
            unreadMove();
            return;
        case mnemonic('D', 'T'):
            labelEnd_ = i_ < n_ && s_[i_] != u';' ? s_[i_++] : char16_t(0x03);
            readNumbers();
            return;
        default:
            readNumbers();
            return;
        }
    }

    // Reads the command's numbers into numbers_ and says how many there are.
    std::size_t readNumbers() {
        numbers_.clear();
        while (i_ < n_) {
            const char16_t c = s_[i_];
            if (c == u';' || c == kEsc || isLetter(c))
                break;
            if (c == u'"') { // a quoted string parameter
                for (++i_; i_ < n_ && s_[i_] != u'"'; ++i_) {
                }
                ++i_;
                continue;
            }
            if (!isNumberChar(c)) {
                ++i_;
                continue;
            }
            const qsizetype start = i_;
            while (i_ < n_ && isNumberChar(s_[i_]))
                ++i_;
            qint64 v = 0;
            if (readNumber(s_ + start, i_ - start, v))
                numbers_.push_back(v);
        }
        return numbers_.size();
    }

    // The command's pairs as pen moves; an odd last number is dropped, as a plotter drops it.
    void moves(bool absolute) {
        readNumbers();
        for (std::size_t k = 0; k + 1 < numbers_.size(); k += 2) {
            if (!absolute || scaled_ || rotated_)
                unreadMove();
            else
                moveTo(CutPoint(numbers_[k], numbers_[k + 1]));
        }
    }

    void moveTo(const CutPoint& p) {
        if (penDown_ && started_) {
            // The stroke starts where the pen went down; after a move that was not read that place is
            // unknown, and the cut starts at this point instead.
            if (points_.empty() && known_)
                points_.push_back(pos_);
            points_.push_back(p);
        }
        pos_ = p;
        known_ = true;
    }

    // The pen went somewhere this reader does not follow: a cut in progress ends here.
    void unreadMove() {
        if (penDown_)
            endStroke();
        known_ = false;
    }

    void endStroke() {
        const std::size_t size = points_.size();
        if (size >= 3) {
            // The working list itself becomes the stroke's, moved rather than copied point by point. A list that
            // grew well past its stroke is cut to size (a copy, but rare: the next list starts with room for a
            // stroke like this one, and outlines of one template come in similar sizes).
            if (points_.capacity() - size > size / 4)
                points_.shrink_to_fit();
            RefArray<CutPath> cuts;
            cuts.append(CutPath(RefArray<CutPoint>(std::move(points_))));
            templates_->append(Template::Create(cuts));
            points_ = PointList();
            points_.reserve(size);
        }
        points_.clear();
    }

    // Printer and plotter escape sequences that may wrap a job: ESC E, ESC %0B, ESC %-12345X, ESC .( and
    // the plotter's ESC .@...: forms.
    void skipEscape() {
        ++i_;
        if (i_ >= n_)
            return;
        const char16_t c = s_[i_++];
        if (c == u'.') {
            if (i_ >= n_)
                return;
            ++i_; // the device command's letter or sign
            qsizetype j = i_;
            while (j < n_ && j - i_ < 64 && ((s_[j] >= u'0' && s_[j] <= u'9') || s_[j] == u';'))
                ++j;
            if (j < n_ && s_[j] == u':')
                i_ = j + 1;
            return;
        }
        if (c >= 0x21 && c <= 0x2F) { // parameterised: ends with an upper-case letter or "@"
            for (qsizetype k = 0; i_ < n_ && k < 64; ++k) {
                const char16_t e = s_[i_++];
                if (e >= 0x40 && e <= 0x5E)
                    return;
            }
        }
    }

    const char16_t* s_;
    qsizetype n_;
    qsizetype i_ = 0;
    RefArray<TemplateRef>* templates_ = nullptr;
    std::vector<qint64> numbers_;
    PointList points_;
    CutPoint pos_;
    char16_t labelEnd_ = 0x03;
    bool started_ = false; // a "PU" has been seen: what came before is a header and gives no points
    bool penDown_ = false;
    bool absolute_ = true;
    bool scaled_ = false;
    bool rotated_ = false;
    bool known_ = true; // pos_ is where the pen is
};

} // namespace

std::shared_ptr<TemplateGroup> ReadPLTData(const QString& data, bool combine) {
    RefArray<TemplateRef> templates;
    {
        // A point takes at least four characters of text ("0,0;"); the lists may leave as much room again unused.
        const PointRegion points(std::size_t(data.size()) / 4 * sizeof(CutPoint) * 2);
        if (!Reader(data).read(templates))
            return EmptyTemplateGroup;
    }

    if (combine)
        templates = TemplateGroup::Create(templates)->CheckContains(templates)->Templates;

    RefArray<TemplateRef> kept;
    for (const TemplateRef& t : templates)
        if (t)
            kept.append(t);
    return TemplateGroup::Create(kept);
}

} // namespace PLTUtilities
