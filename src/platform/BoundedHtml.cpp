#include "platform/BoundedHtml.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace BoundedHtml {

namespace {

enum class Kind { Inline, Block, Void, List, ListItem, DefList, DefItem, Table, Section, Row, Cell, Caption };

struct Rule {
    Kind kind;
    QStringList attributes; // besides "style", which every element keeps in part
    int id = 0;             // the element's number among those kept, from 0
};

const QHash<QString, Rule>& rules() {
    static const QHash<QString, Rule> table = [] {
        QHash<QString, Rule> t;
        for (const char* name :
             {"abbr", "b",    "big",   "cite", "code",   "del",    "dfn", "em",  "i",  "ins", "kbd", "q",
              "s",    "samp", "small", "span", "strike", "strong", "sub", "sup", "tt", "u",   "var"})
            t.insert(QString::fromLatin1(name), {Kind::Inline, {}});
        t.insert(QStringLiteral("a"), {Kind::Inline, {"href", "name", "target"}});
        t.insert(QStringLiteral("font"), {Kind::Inline, {"color", "face", "size"}});
        for (const char* name :
             {"p", "div", "center", "blockquote", "pre", "address", "h1", "h2", "h3", "h4", "h5", "h6"})
            t.insert(QString::fromLatin1(name), {Kind::Block, {"align"}});
        t.insert(QStringLiteral("br"), {Kind::Void, {}});
        t.insert(QStringLiteral("hr"), {Kind::Void, {"align", "width"}});
        t.insert(QStringLiteral("ul"), {Kind::List, {"type"}});
        t.insert(QStringLiteral("ol"), {Kind::List, {"type", "start"}});
        t.insert(QStringLiteral("li"), {Kind::ListItem, {}});
        t.insert(QStringLiteral("dl"), {Kind::DefList, {}});
        t.insert(QStringLiteral("dt"), {Kind::DefItem, {}});
        t.insert(QStringLiteral("dd"), {Kind::DefItem, {}});
        t.insert(QStringLiteral("table"),
                 {Kind::Table, {"border", "cellpadding", "cellspacing", "width", "align", "bgcolor"}});
        for (const char* name : {"thead", "tbody", "tfoot"})
            t.insert(QString::fromLatin1(name), {Kind::Section, {"align", "valign"}});
        t.insert(QStringLiteral("tr"), {Kind::Row, {"align", "valign", "bgcolor"}});
        for (const char* name : {"td", "th"})
            t.insert(QString::fromLatin1(name),
                     {Kind::Cell, {"colspan", "rowspan", "align", "valign", "bgcolor", "width", "nowrap"}});
        t.insert(QStringLiteral("caption"), {Kind::Caption, {"align"}});
        int id = 0;
        for (Rule& rule : t)
            rule.id = id++;
        return t;
    }();
    return table;
}

// The rule of an element kept, nullptr for any other.
const Rule* ruleOf(const QString& name) {
    const auto rule = rules().constFind(name);
    return rule == rules().constEnd() ? nullptr : &*rule;
}

int idOf(const char* name) {
    return rules().value(QString::fromLatin1(name)).id;
}

// Elements whose content is no markup and is not shown: skipped up to their end tag.
bool skippedWhole(const QString& name) {
    static const QSet<QString> names = {"script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes"};
    return names.contains(name);
}

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isHexLetter(QChar c) {
    return (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The length of the character reference at s[at] ("&amp;", "&#233;", "&#xE9;"), 0 when there is none there.
qsizetype referenceLength(QStringView s, qsizetype at) {
    qsizetype i = at + 1;
    const qsizetype n = s.size();
    if (i < n && s[i] == u'#') {
        ++i;
        const bool hex = i < n && (s[i] == u'x' || s[i] == u'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        while (i < n && i - digits < 7 && (isAsciiDigit(s[i]) || (hex && isHexLetter(s[i]))))
            ++i;
        if (i == digits || i >= n || s[i] != u';')
            return 0;
        bool ok = false;
        const uint code = s.mid(digits, i - digits).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        return i + 1 - at;
    }
    const qsizetype start = i;
    while (i < n && i - start < 32 && (isAsciiLetter(s[i]) || isAsciiDigit(s[i])))
        ++i;
    if (i == start || i >= n || s[i] != u';')
        return 0;
    return i + 1 - at;
}

// Text (or an attribute's value) as HTML that means that text; character references are kept.
void appendEscaped(QString& out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\0':
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'&': {
            const qsizetype length = referenceLength(text, i);
            if (length == 0) {
                out += QLatin1String("&amp;");
                break;
            }
            out += text.mid(i, length);
            i += length - 1;
            break;
        }
        default:
            out += c;
        }
    }
}

// --- Text as the document reads it ---

// The characters the document's HTML reader knows by name: name=hexadecimal code.
const QHash<QString, char16_t>& namedCharacters() {
    static const QHash<QString, char16_t> table = [] {
        static const char* const names =
            "AElig=C6 AMP=26 Aacute=C1 Acirc=C2 Agrave=C0 Alpha=391 Aring=C5 Atilde=C3 Auml=C4 Beta=392 Ccedil=C7 "
            "Chi=3A7 Dagger=2021 Delta=394 ETH=D0 Eacute=C9 Ecirc=CA Egrave=C8 Epsilon=395 Eta=397 Euml=CB GT=3E "
            "Gamma=393 Iacute=CD Icirc=CE Igrave=CC Iota=399 Iuml=CF Kappa=39A LT=3C Lambda=39B Mu=39C Ntilde=D1 "
            "Nu=39D OElig=152 Oacute=D3 Ocirc=D4 Ograve=D2 Omega=3A9 Omicron=39F Oslash=D8 Otilde=D5 Ouml=D6 Phi=3A6 "
            "Pi=3A0 Prime=2033 Psi=3A8 QUOT=22 Rho=3A1 Scaron=160 Sigma=3A3 THORN=DE Tau=3A4 Theta=398 Uacute=DA "
            "Ucirc=DB Ugrave=D9 Upsilon=3A5 Uuml=DC Xi=39E Yacute=DD Yuml=178 Zeta=396 aacute=E1 acirc=E2 acute=B4 "
            "aelig=E6 agrave=E0 alefsym=2135 alpha=3B1 amp=26 and=22A5 ang=2220 apos=27 aring=E5 asymp=2248 atilde=E3 "
            "auml=E4 bdquo=201E beta=3B2 brvbar=A6 bull=2022 cap=2229 ccedil=E7 cedil=B8 cent=A2 chi=3C7 circ=2C6 "
            "clubs=2663 cong=2245 copy=A9 crarr=21B5 cup=222A curren=A4 dArr=21D3 dagger=2020 darr=2193 deg=B0 "
            "delta=3B4 diams=2666 divide=F7 eacute=E9 ecirc=EA egrave=E8 empty=2205 emsp=2003 ensp=2002 epsilon=3B5 "
            "equiv=2261 eta=3B7 eth=F0 euml=EB euro=20AC exist=2203 fnof=192 forall=2200 frac12=BD frac14=BC frac34=BE "
            "frasl=2044 gamma=3B3 ge=2265 gt=3E hArr=21D4 harr=2194 hearts=2665 hellip=2026 iacute=ED icirc=EE "
            "iexcl=A1 igrave=EC image=2111 infin=221E int=222B iota=3B9 iquest=BF isin=2208 iuml=EF kappa=3BA "
            "lArr=21D0 lambda=3BB lang=2329 laquo=AB larr=2190 lceil=2308 ldquo=201C le=2264 lfloor=230A lowast=2217 "
            "loz=25CA lrm=200E lsaquo=2039 lsquo=2018 lt=3C macr=AF mdash=2014 micro=B5 middot=B7 minus=2212 mu=3BC "
            "nabla=2207 nbsp=A0 ndash=2013 ne=2260 ni=220B not=AC notin=2209 nsub=2284 ntilde=F1 nu=3BD oacute=F3 "
            "ocirc=F4 oelig=153 ograve=F2 oline=203E omega=3C9 omicron=3BF oplus=2295 or=22A6 ordf=AA ordm=BA "
            "oslash=F8 otilde=F5 otimes=2297 ouml=F6 para=B6 part=2202 percnt=25 permil=2030 perp=22A5 phi=3C6 pi=3C0 "
            "piv=3D6 plusmn=B1 pound=A3 prime=2032 prod=220F prop=221D psi=3C8 quot=22 rArr=21D2 radic=221A rang=232A "
            "raquo=BB rarr=2192 rceil=2309 rdquo=201D real=211C reg=AE rfloor=230B rho=3C1 rlm=200F rsaquo=203A "
            "rsquo=2019 sbquo=201A scaron=161 sdot=22C5 sect=A7 shy=AD sigma=3C3 sigmaf=3C2 sim=223C spades=2660 "
            "sub=2282 sube=2286 sum=2211 sup=2283 sup1=B9 sup2=B2 sup3=B3 supe=2287 szlig=DF tau=3C4 there4=2234 "
            "theta=3B8 thetasym=3D1 thinsp=2009 thorn=FE tilde=2DC times=D7 trade=2122 uArr=21D1 uacute=FA uarr=2191 "
            "ucirc=FB ugrave=F9 uml=A8 upsih=3D2 upsilon=3C5 uuml=FC weierp=2118 xi=3BE yacute=FD yen=A5 yuml=FF "
            "zeta=3B6 zwj=200D zwnj=200C";
        QHash<QString, char16_t> t;
        for (const QString& entry : QString::fromLatin1(names).split(u' ')) {
            const qsizetype equals = entry.indexOf(u'=');
            t.insert(entry.left(equals), char16_t(entry.mid(equals + 1).toUInt(nullptr, 16)));
        }
        return t;
    }();
    return table;
}

// What the reader puts in place of a numeric reference to 0x80-0x9F: the character Windows-1252 has there.
constexpr char16_t kWindows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The character a reference ("&eacute;", "&#233;") stands for in the document; 0 when the reader takes it for
// text (a name it does not know, or one longer than it reads).
char32_t referencedCharacter(QStringView reference) {
    const QStringView body = reference.mid(1, reference.size() - 2);
    if (body.size() > 8)
        return 0;
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const uint code = body.mid(hex ? 2 : 1).toUInt(nullptr, hex ? 16 : 10);
        return code >= 0x80 && code < 0xA0 ? char32_t(kWindows1252[code - 0x80]) : char32_t(code);
    }
    return namedCharacters().value(body.toString(), 0);
}

// A space the document may break a line at (not a no-break one).
bool isBreakingSpace(char32_t c) {
    return QChar::isSpace(c) && QChar::decompositionTag(c) != QChar::NoBreak;
}

constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kWhiteSquare = 0x25A1; // put for a character no face has

// Tells the runs of text that the document lays out as items of their own: a run of one script and one
// direction. Digits are a run of their own after right-to-left letters (and Arabic digits always); explicit
// embeddings, overrides and isolates start runs. Everything else joins the run it stands in.
class ScriptRuns {
public:
    // Whether the character starts a run.
    bool add(char32_t c) {
        if (c < 0x80) {
            // Most text: Latin letters, and digits, spaces and signs that join the run they stand in.
            if (!isAsciiLetter(QChar(c)))
                return isAsciiDigit(QChar(c)) && strong_ == Strong::Right && add(QChar::DirEN, c);
            strong_ = Strong::Left;
            script_ = QChar::Script_Latin;
            return started(kLatin);
        }
        return add(QChar::direction(c), c);
    }

private:
    enum class Strong { None, Left, Right };
    static constexpr int kLatin = 1 * 1024 + int(QChar::Script_Latin);

    bool add(QChar::Direction d, char32_t c) {
        int direction = 0;
        switch (d) {
        case QChar::DirL:
            strong_ = Strong::Left;
            direction = 1;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            strong_ = Strong::Right;
            direction = 2;
            break;
        case QChar::DirEN:
            if (strong_ != Strong::Right)
                return false;
            direction = 3;
            break;
        case QChar::DirAN:
            direction = 3;
            break;
        case QChar::DirLRE:
        case QChar::DirRLE:
        case QChar::DirLRO:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            key_ = -1;
            return true;
        default:
            return false;
        }
        const QChar::Script script = QChar::script(c);
        if (direction != 3 && script != QChar::Script_Common && script != QChar::Script_Inherited)
            script_ = script;
        return started(direction * 1024 + (direction == 3 ? 0 : int(script_)));
    }

    bool started(int key) {
        if (key == key_)
            return false;
        key_ = key;
        return true;
    }

    int key_ = -1;
    QChar::Script script_ = QChar::Script_Common;
    Strong strong_ = Strong::None;
};

std::optional<int> number(const QString& value, int low, int high) {
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::clamp(v, low, high);
}

// Each pattern is made once: a page may carry thousands of attributes.
struct Patterns {
    QRegularExpression colour{QStringLiteral(R"(\A\s*#?[A-Za-z0-9]{1,20}\s*\z)")};
    QRegularExpression face{QStringLiteral(R"(\A[A-Za-z0-9 ,'-]{1,100}\z)")};
    QRegularExpression fontSize{QStringLiteral(R"(\A\s*[+-]?[1-7]\s*\z)")};
    QRegularExpression align{QStringLiteral(R"(\A\s*(?i:left|right|center|justify)\s*\z)")};
    QRegularExpression valign{QStringLiteral(R"(\A\s*(?i:top|middle|bottom|baseline)\s*\z)")};
    QRegularExpression listType{QStringLiteral(R"(\A\s*(?:1|a|A|i|I|(?i:disc|circle|square))\s*\z)")};
    QRegularExpression width{QStringLiteral(R"(\A\s*(\d{1,4})(%?)\s*\z)")};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

bool matches(const QString& value, const QRegularExpression& rx) {
    return rx.match(value).hasMatch();
}

// A length as a width: pixels up to 2000 or a percentage.
bool isWidth(const QString& value) {
    const QRegularExpressionMatch m = patterns().width.match(value);
    if (!m.hasMatch())
        return false;
    return m.captured(1).toInt() <= (m.captured(2).isEmpty() ? 2000 : 100);
}

// The style declarations that change how text looks and never how much room it takes beyond reason.
QString boundedStyle(const QString& style) {
    static const QSet<QString> kept = {"color",       "background-color", "font-weight",     "font-style",
                                       "font-family", "font-size",        "text-decoration", "text-align"};
    static const QRegularExpression safeValue(QStringLiteral(R"(\A[A-Za-z0-9#%., '"()+-]{1,100}\z)"));
    static const QRegularExpression fontSize(QStringLiteral(R"(\A(\d{1,3})(?:\.\d+)?(pt|px|em|%)\z)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QSet<QString> sizeWords = {"xx-small", "x-small",  "small",   "medium", "large",
                                            "x-large",  "xx-large", "smaller", "larger"};
    QStringList out;
    if (style.size() > 1000)
        return {};
    for (const QString& declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (!kept.contains(property) || !safeValue.match(value).hasMatch())
            continue;
        if (property == u"font-size" && !sizeWords.contains(value.toLower())) {
            const QRegularExpressionMatch m = fontSize.match(value);
            if (!m.hasMatch())
                continue;
            const int size = m.captured(1).toInt();
            const QString unit = m.captured(2).toLower();
            if ((unit == u"em" && size > 4) || (unit == u"%" && size > 400) || size > 72)
                continue;
        }
        out << property + QStringLiteral(": ") + value;
    }
    return out.join(QStringLiteral("; "));
}

struct Attribute {
    QString name;
    QString value;
};

// The attribute as it may stay, "" when it goes.
QString boundedAttribute(const Attribute& a, const Limits& limits) {
    const QString& v = a.value;
    std::optional<QString> kept;
    if (a.name == u"href")
        kept = v.size() <= 2048 ? std::optional<QString>(v) : std::nullopt;
    else if (a.name == u"name" || a.name == u"target")
        kept = v.size() <= 200 ? std::optional<QString>(v) : std::nullopt;
    else if (a.name == u"color" || a.name == u"bgcolor")
        kept = matches(v, patterns().colour) ? std::optional<QString>(v.trimmed()) : std::nullopt;
    else if (a.name == u"face")
        kept = matches(v, patterns().face) ? std::optional<QString>(v) : std::nullopt;
    else if (a.name == u"size")
        kept = matches(v, patterns().fontSize) ? std::optional<QString>(v.trimmed()) : std::nullopt;
    else if (a.name == u"colspan" || a.name == u"rowspan") {
        if (const auto n = number(v, 1, limits.maxSpan))
            kept = QString::number(*n);
    } else if (a.name == u"border") {
        if (const auto n = number(v, 0, 10))
            kept = QString::number(*n);
    } else if (a.name == u"cellpadding" || a.name == u"cellspacing") {
        if (const auto n = number(v, 0, 20))
            kept = QString::number(*n);
    } else if (a.name == u"start") {
        if (const auto n = number(v, 0, 100000))
            kept = QString::number(*n);
    } else if (a.name == u"width")
        kept = isWidth(v) ? std::optional<QString>(v.trimmed()) : std::nullopt;
    else if (a.name == u"align")
        kept = matches(v, patterns().align) ? std::optional<QString>(v.trimmed()) : std::nullopt;
    else if (a.name == u"valign")
        kept = matches(v, patterns().valign) ? std::optional<QString>(v.trimmed()) : std::nullopt;
    else if (a.name == u"type")
        kept = matches(v, patterns().listType) ? std::optional<QString>(v.trimmed()) : std::nullopt;
    else if (a.name == u"nowrap")
        return QStringLiteral(" nowrap");
    else if (a.name == u"style") {
        const QString style = boundedStyle(v);
        if (!style.isEmpty())
            kept = style;
    }
    if (!kept)
        return {};
    QString out = u' ' + a.name + QStringLiteral("=\"");
    appendEscaped(out, *kept);
    return out + u'"';
}

// One character of a text as the document reads it: a character (a surrogate pair whole) or a reference.
struct Piece {
    qsizetype at;
    qsizetype length;
    char32_t code; // what the document reads; 0 for a reference it reads as text, and for a NUL
    bool reference;
};

Piece pieceAt(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c == u'&') {
        if (const qsizetype length = referenceLength(text, i); length > 0)
            return {i, length, referencedCharacter(text.mid(i, length)), true};
    }
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {i, 2, QChar::surrogateToUcs4(c, text[i + 1]), false};
    return {i, 1, c.unicode(), false};
}

// The piece as the document reads it.
void appendRead(QString& out, QStringView text, const Piece& p) {
    if (p.code != 0)
        out += QStringView(QChar::fromUcs4(p.code));
    else
        out += text.mid(p.at, p.length);
}

// Bounds the runs of a page's text (see the header) as it is appended, text by text between the tags, and counts
// what laying it out will cost.
class TextRuns {
public:
    TextRuns(const Limits& limits, const HasFace& hasFace)
        : maxRun_(limits.maxRun), maxText_(limits.maxText), maxScriptRuns_(limits.maxScriptRuns), hasFace_(hasFace) {}

    // Where a text stands: in preformatted text every space is kept; `cost` is what each of its characters and
    // runs counts for (text in tables is laid out again for each table around it).
    struct Place {
        bool preformatted = false;
        qsizetype cost = 1;
    };

    // Appends the text as HTML that means it, with its runs bounded, while `out` holds at most `room` characters;
    // false when the page is to be cut where the appended part ends.
    bool append(QString& out, QStringView text, const Place& where, qsizetype room) {
        qsizetype place = -1;  // where the next zero width space goes
        qsizetype looked = -1; // where the look for it ended
        qsizetype copied = 0;  // the text before this is in out
        for (qsizetype i = 0; i < text.size();) {
            Piece p = pieceAt(text, i);
            i += p.length;
            if (!p.reference && p.code == 0) {
                // A NUL: nothing to show.
                out += text.mid(copied, p.at - copied);
                copied = i;
                continue;
            }
            // A character no face has is put as a white square, the box the document would show for it.
            const bool replaced = p.code != 0 && hasFace_ && standsAlone(p.code) && !hasFace_(p.code);
            if (replaced)
                p.code = kWhiteSquare;
            bool keep = keep_;
            const Step step = stepOf(p, keep, where.preformatted);
            if (!counted(text, p, step, where.cost)) {
                out += text.mid(copied, p.at - copied);
                return false;
            }
            bool breakHere = false;
            if (!step.breaks && step.length > 0 && run_ >= maxRun_) {
                if (place < p.at && looked <= p.at)
                    place = breakPlace(text, p.at, where, looked);
                breakHere = place == p.at || run_ >= 2 * maxRun_;
            }
            // What the page holds in place of the piece, when not the piece as it stands.
            const QStringView written = replaced ? QStringView(u"\u25A1") : escape(p);
            if (out.size() + (p.at - copied) + (breakHere ? 1 : 0) + (written.isNull() ? p.length : written.size()) >
                room) {
                out += text.mid(copied, p.at - copied);
                return false;
            }
            if (breakHere) {
                out += text.mid(copied, p.at - copied);
                copied = p.at;
                out += QChar(kZeroWidthSpace);
                run_ = 0;
                place = looked = -1;
            }
            if (!written.isNull()) {
                out += text.mid(copied, p.at - copied);
                out += written;
                copied = i;
            }
            keep_ = keep;
            run_ = step.breaks ? 0 : run_ + step.length;
        }
        out += text.mid(copied);
        tail_ = (tail_ + text.right(kTail).toString()).right(kTail);
        return true;
    }

    // A tag: one that starts a line (or ends one) ends the run; after any but an inline one the document drops the
    // spaces that follow.
    void tag(bool startsLine, bool isInline) {
        if (startsLine) {
            run_ = 0;
            tail_ = QChar(QChar::LineSeparator);
        }
        if (!isInline)
            keep_ = false;
    }

private:
    // What a piece of text is to the document's line breaking: whether a line surely may break after it (a space
    // the document keeps, a zero width space) and how many characters it adds to a run otherwise.
    struct Step {
        bool breaks;
        qsizetype length;
    };
    // As the document reads spaces: outside preformatted text it keeps one after a word and drops the rest, and
    // those after a tag that is not inline. `keep` is whether it would keep a space now.
    static Step stepOf(const Piece& p, bool& keep, bool preformatted) {
        if (p.code != 0 && isBreakingSpace(p.code)) {
            const bool kept = keep || preformatted;
            keep = preformatted;
            return {kept, kept ? 1 : 0};
        }
        keep = true;
        return {p.code == kZeroWidthSpace, p.code != 0 ? 1 : p.length};
    }

    // The escape a character of the text needs in HTML, or none.
    static QStringView escape(const Piece& p) {
        if (p.reference)
            return {};
        switch (p.code) {
        case u'<':
            return u"&lt;";
        case u'>':
            return u"&gt;";
        case u'"':
            return u"&quot;";
        case u'&':
            return u"&amp;";
        default:
            return {};
        }
    }

    // Whether a character stands for a glyph of its own: a letter, a digit, a sign or a symbol, a private-use or
    // unassigned one; not a space, a control, a format character (the breaks put in, the marks of direction) nor
    // a mark, which goes with the character before it.
    static bool standsAlone(char32_t c) {
        if (c < 0x80)
            return false; // every face has these
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            return true;
        default:
            return false;
        }
    }

    // Counts what the piece costs: its characters and the script runs it starts, each times `cost`; false when
    // the page would go over what it may hold of either.
    bool counted(QStringView text, const Piece& p, const Step& step, qsizetype cost) {
        qsizetype runs = 0;
        if (p.code != 0) {
            runs += scriptRuns_.add(p.code);
        } else {
            for (const QChar c : text.mid(p.at, p.length))
                runs += scriptRuns_.add(c.unicode());
        }
        textCost_ += step.length * cost;
        runsCost_ += runs * cost;
        return textCost_ <= maxText_ && runsCost_ <= maxScriptRuns_;
    }

    // The place before which the zero width space goes in a run that reached maxRun at `from`: the first where a
    // whole character ends and the text may break already; a quarter of maxRun further on, the first where a whole
    // character ends; -1 when the text surely breaks first or ends before. `looked` is where the look ended.
    qsizetype breakPlace(QStringView text, qsizetype from, const Place& where, qsizetype& looked) const {
        // What comes before decides too; references are left as they are there, which is near enough.
        QString read = (tail_ + text.left(from).right(kTail).toString()).right(kTail);
        std::vector<std::pair<Piece, qsizetype>> places; // each piece looked at and where it is in `read`
        const qsizetype nearby = maxRun_ + maxRun_ / 4;
        bool keep = keep_;
        for (qsizetype i = from, run = run_; i < text.size() && run < std::min(2 * maxRun_, nearby + maxRun_ / 4);) {
            const Piece p = pieceAt(text, i);
            const Step step = stepOf(p, keep, where.preformatted);
            if (step.breaks)
                break;
            places.emplace_back(p, read.size());
            appendRead(read, text, p);
            i += p.length;
            run += step.length;
        }
        if (places.empty()) {
            looked = from + 1;
            return -1;
        }
        looked = places.back().first.at + 1;
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, read);
        QTextBoundaryFinder lines(QTextBoundaryFinder::Line, read);
        qsizetype run = run_;
        keep = keep_;
        for (const auto& [p, at] : places) {
            const Step step = stepOf(p, keep, where.preformatted);
            characters.setPosition(at);
            lines.setPosition(at);
            if (step.length > 0 && characters.isAtBoundary() && (run >= nearby || lines.isAtBoundary()))
                return p.at;
            run += step.length;
        }
        return -1;
    }

    // How much of the text before a place is looked at to know whether the text may break there.
    static constexpr qsizetype kTail = 16;

    const qsizetype maxRun_;
    const qsizetype maxText_;
    const qsizetype maxScriptRuns_;
    const HasFace& hasFace_;
    ScriptRuns scriptRuns_;
    qsizetype run_ = 0;      // characters since the last place the text surely breaks
    bool keep_ = false;      // whether the document would keep a space here
    QString tail_;           // the end of the text so far
    qsizetype textCost_ = 0; // what the text so far costs to lay out, in characters
    qsizetype runsCost_ = 0; // and in script runs
};

// The notices put where the page was shortened: the page's own words to its reader.
constexpr QStringView kTableShortened = u"The notes were shortened here: the table is longer than this window shows.";
constexpr QStringView kPageShortened = u"The notes were shortened here: they are longer than this window shows.";

class Builder {
public:
    Builder(const Limits& limits, const HasFace& hasFace) : limits_(limits), textRuns_(limits, hasFace) {}

    // The page rebuilt; `shortened` when the page given was cut already (at maxRead).
    QString run(QStringView in, bool shortened) {
        const qsizetype n = in.size();
        qsizetype i = 0;
        while (i < n && !cut_) {
            if (in[i] != u'<') {
                qsizetype next = in.indexOf(u'<', i);
                if (next < 0)
                    next = n;
                if (!skip_)
                    cut_ = !textRuns_.append(out_, in.mid(i, next - i), textPlace(), room());
                i = next;
                continue;
            }
            if (in.mid(i).startsWith(u"<!--")) {
                const qsizetype end = in.indexOf(u"-->", i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const bool endTag = i + 1 < n && in[i + 1] == u'/';
            const qsizetype nameAt = i + (endTag ? 2 : 1);
            if (nameAt >= n)
                break; // the page was cut inside a tag
            if (!isAsciiLetter(in[nameAt])) {
                if (endTag || in[nameAt] == u'!' || in[nameAt] == u'?') {
                    // A declaration, a processing instruction or a broken end tag: nothing to show.
                    const qsizetype end = in.indexOf(u'>', i);
                    i = end < 0 ? n : end + 1;
                } else {
                    if (!skip_)
                        cut_ = !textRuns_.append(out_, u"<", textPlace(), room());
                    ++i;
                }
                continue;
            }
            qsizetype k = nameAt;
            while (k < n && (isAsciiLetter(in[k]) || isAsciiDigit(in[k])))
                ++k;
            // The name in a buffer of its own, kept from tag to tag: most tags of a long page are left out.
            name_.resize(k - nameAt);
            for (qsizetype c = nameAt; c < k; ++c)
                name_[c - nameAt] = isAsciiLetter(in[c]) ? QChar(in[c].unicode() | 0x20) : in[c];
            const QString& name = name_;
            const Rule* rule = ruleOf(name);
            std::vector<Attribute> attributes;
            bool complete = false;
            // Only the start tags of elements kept have attributes that matter.
            i = readAttributes(in, k, endTag || !rule ? nullptr : &attributes, complete);
            if (!complete)
                break; // a tag cut off at the end of the page
            if (endTag) {
                if (!skipped(rule, true))
                    end(name, rule);
                continue;
            }
            if (!rule && skippedWhole(name)) {
                const qsizetype close = in.indexOf(QString(QStringLiteral("</") + name), i, Qt::CaseInsensitive);
                const qsizetype gt = close < 0 ? -1 : in.indexOf(u'>', close);
                i = gt < 0 ? n : gt + 1;
                continue;
            }
            if (!skipped(rule, false))
                start(name, rule, attributes);
        }
        // A table the page ends in says it was shortened as it closes, unless the page was cut there: the page
        // says so, once, where the cut is (in place of the table's line, when nothing came after that).
        closeDownTo(0);
        if (cut_ || shortened) {
            if (out_.endsWith(noticeHtml(kTableShortened)))
                truncate(out_.size() - noticeHtml(kTableShortened).size());
            notice(kPageShortened);
        }
        return out_;
    }

private:
    struct Open {
        QString name;
        Kind kind;
        int count = 0; // a table's rows, a row's columns, a list's items
        // A table's grid as the document makes it: as many columns as its widest row, and for each column the cell
        // that took it last: the row it ends before (its rowspan) and its columns (its colspan).
        int columns = 0;
        std::vector<std::pair<int, int>> takenBy;
        qsizetype tagAt = 0;    // where its start tag is in the page rebuilt
        bool shortened = false; // a table that left out cells or rows: it says so where it ends
    };

    // A part of the page left out whole: the rest of a table ended early, up to its end tag, or a cell that has no
    // place in its row, up to the next cell, row or the end of its table. Tables inside it are counted so that
    // their end tags do not end it.
    struct Skip {
        Kind what;
        int tables = 0;
    };

    // Reads a tag's attributes from at to its ">" into `out`, when there is one; answers the place after it.
    static qsizetype readAttributes(QStringView in, qsizetype at, std::vector<Attribute>* out, bool& complete) {
        const qsizetype n = in.size();
        qsizetype k = at;
        while (k < n) {
            while (k < n && isSpace(in[k]))
                ++k;
            if (k >= n)
                break;
            if (in[k] == u'>') {
                complete = true;
                return k + 1;
            }
            if (in[k] == u'/' || in[k] == u'=') {
                ++k;
                continue;
            }
            const qsizetype nameStart = k;
            while (k < n && !isSpace(in[k]) && in[k] != u'>' && in[k] != u'/' && in[k] != u'=')
                ++k;
            const QStringView name = in.mid(nameStart, k - nameStart);
            QStringView value;
            while (k < n && isSpace(in[k]))
                ++k;
            if (k < n && in[k] == u'=') {
                ++k;
                while (k < n && isSpace(in[k]))
                    ++k;
                if (k < n && (in[k] == u'"' || in[k] == u'\'')) {
                    const qsizetype close = in.indexOf(in[k], k + 1);
                    if (close < 0)
                        return n;
                    value = in.mid(k + 1, close - k - 1);
                    k = close + 1;
                } else {
                    const qsizetype valueStart = k;
                    while (k < n && !isSpace(in[k]) && in[k] != u'>')
                        ++k;
                    value = in.mid(valueStart, k - valueStart);
                }
            }
            if (out && out->size() < 32)
                out->push_back({name.toString().toLower(), value.toString()});
        }
        return n;
    }

    // The innermost open element of one of the kinds, looking no further out than a boundary kind; -1 when none.
    qsizetype find(std::initializer_list<Kind> kinds, std::initializer_list<Kind> boundaries,
                   const QString& name = {}) const {
        for (qsizetype i = qsizetype(stack_.size()) - 1; i >= 0; --i) {
            const Open& o = stack_[size_t(i)];
            if (name.isEmpty() ? std::find(kinds.begin(), kinds.end(), o.kind) != kinds.end() : o.name == name)
                return i;
            if (std::find(boundaries.begin(), boundaries.end(), o.kind) != boundaries.end())
                return -1;
        }
        return -1;
    }

    void closeDownTo(qsizetype index) {
        while (qsizetype(stack_.size()) > index) {
            const Open o = std::move(stack_.back());
            stack_.pop_back();
            if (o.kind == Kind::Table)
                --tables_;
            if (o.shortened && o.columns == 0) {
                // A table ended before its first cell shows nothing: only the notice stands for it.
                truncate(o.tagAt);
            } else {
                out_ += QStringLiteral("</") + o.name + u'>';
                // The document goes on after a div in the div's last paragraph.
                textRuns_.tag(startsLine(o.name, o.kind) && o.name != u"div", o.kind == Kind::Inline);
            }
            // Where the page itself is cut, its own notice says so there.
            if (o.shortened && !cut_)
                notice(kTableShortened);
        }
    }

    // A line of the program's own in the page: a paragraph in italics. It is never refused, so that no cut is
    // silent, but it counts like any other text; one that takes the page over its text bounds cuts the page after
    // it (every notice follows a table the page held, so there are never more of them than elements it may hold).
    void notice(QStringView text) {
        closeImplied(QStringLiteral("p"), Kind::Block); // a paragraph open here ends, as before any block
        const TextRuns::Place place = textPlace();
        elements_ += 2 * int(place.cost);
        textRuns_.tag(true, false);
        QString counted;
        const bool within = textRuns_.append(counted, text, place, std::numeric_limits<qsizetype>::max());
        const QString html = noticeHtml(text);
        notices_.push_back({out_.size(), html.size()});
        noticeChars_ += html.size();
        out_ += html;
        textRuns_.tag(true, false);
        cut_ = cut_ || !within;
    }

    static QString noticeHtml(QStringView text) { return QStringLiteral("<p><i>%1</i></p>").arg(text); }

    // How much more of the page's markup the page rebuilt may hold: maxChars of it in all, the notices aside (the
    // end tags the page rebuilt writes count, so that what it holds at the end is the page's length and the end
    // tags of what is open where it was cut).
    qsizetype room() const { return limits_.maxChars + noticeChars_; }

    // The page rebuilt from `at` on taken back, and with it the notices there.
    void truncate(qsizetype at) {
        while (!notices_.empty() && notices_.back().first >= at) {
            noticeChars_ -= notices_.back().second;
            notices_.pop_back();
        }
        out_.truncate(at);
    }

    // Whether a tag falls in a part of the page left out (see Skip); a tag that ends that part is not, when it
    // has a meaning of its own after it (a cell, a row, the end of the table a cell was left out of).
    bool skipped(const Rule* rule, bool endTag) {
        if (!skip_)
            return false;
        if (rule && rule->kind == Kind::Table) {
            if (!endTag) {
                ++skip_->tables;
                return true;
            }
            if (skip_->tables > 0) {
                --skip_->tables;
                return true;
            }
            // The end of the table ended early was written when it ended.
            const bool ended = skip_->what == Kind::Table;
            skip_.reset();
            return ended;
        }
        if (skip_->what != Kind::Cell || skip_->tables > 0)
            return true;
        if (!rule || (rule->kind != Kind::Cell && rule->kind != Kind::Row && rule->kind != Kind::Section &&
                      rule->kind != Kind::Caption))
            return true;
        skip_.reset();
        return false;
    }

    // Whether the document puts the text after the element's start tag on a line of its own, away from the text
    // before it. Not so for an address, which it sets inline, nor for the start of a table or its rows, which make
    // no paragraph when they are empty.
    static bool startsLine(const QString& name, Kind kind) {
        switch (kind) {
        case Kind::Block:
            return name != u"address";
        case Kind::Void: // br, hr
        case Kind::List:
        case Kind::ListItem:
        case Kind::DefList:
        case Kind::DefItem:
        case Kind::Cell:
            return true;
        default:
            return false;
        }
    }

    // What HTML closes by itself when an element starts (a paragraph before a block, a cell before a cell).
    void closeImplied(const QString& name, Kind kind) {
        switch (kind) {
        case Kind::Block:
        case Kind::Void:
        case Kind::List:
        case Kind::DefList:
        case Kind::Table: {
            if (kind == Kind::Void && name == u"br")
                break;
            qsizetype i = qsizetype(stack_.size()) - 1;
            while (i >= 0 && stack_[size_t(i)].kind == Kind::Inline)
                --i;
            if (i >= 0 && stack_[size_t(i)].name == u"p")
                closeDownTo(i);
            break;
        }
        case Kind::ListItem:
            if (const qsizetype i = find({Kind::ListItem}, {Kind::List, Kind::Table, Kind::Cell}); i >= 0)
                closeDownTo(i);
            break;
        case Kind::DefItem:
            if (const qsizetype i = find({Kind::DefItem}, {Kind::DefList, Kind::Table, Kind::Cell}); i >= 0)
                closeDownTo(i);
            break;
        case Kind::Section:
            if (const qsizetype i = find({Kind::Section}, {Kind::Table}); i >= 0)
                closeDownTo(i);
            break;
        case Kind::Row:
            if (const qsizetype i = find({Kind::Row}, {Kind::Table, Kind::Section}); i >= 0)
                closeDownTo(i);
            break;
        case Kind::Cell:
            if (const qsizetype i = find({Kind::Cell}, {Kind::Row, Kind::Table}); i >= 0)
                closeDownTo(i);
            break;
        default:
            break;
        }
    }

    int tables() const { return tables_; }

    // The document lays out what stands in a table again to find its columns' widths, once more for each table
    // around it: an element or a character inside one table counts twice, inside two four times, and so on.
    int cost() const { return 1 << std::min(tables(), 16); }
    TextRuns::Place textPlace() const {
        const bool preformatted =
            std::any_of(stack_.begin(), stack_.end(), [](const Open& o) { return o.name == u"pre"; });
        return {preformatted, cost()};
    }

    // A cell's span as the page rebuilt gives it: the last of its attributes of that name that is kept.
    static int span(const std::vector<Attribute>& attributes, const char16_t* name, int maxSpan) {
        int span = 1;
        for (const Attribute& a : attributes) {
            if (a.name == name)
                span = number(a.value, 1, maxSpan).value_or(span);
        }
        return span;
    }

    // What a cell of the table costs to lay out: the document lays out the whole grid of a table (every row as
    // wide as the widest, a cell of its own in every place no cell fills), once more for each table around it.
    qint64 cellCost(qsizetype table) const {
        const auto around =
            std::count_if(stack_.begin(), stack_.begin() + table, [](const Open& o) { return o.kind == Kind::Table; });
        return qint64(1) << std::min<qsizetype>(around, 16);
    }

    // The columns a new cell of the row takes in its table's grid, [first, end), as the document places it: from
    // the row's last cell on, past every cell of a row above that still reaches this row, by that cell's colspan
    // (even where a cell of a later row has taken part of its columns since).
    std::pair<int, int> cellColumns(const Open& table, const Open& row,
                                    const std::vector<Attribute>& attributes) const {
        const int rowIndex = table.count - 1;
        int first = row.count;
        while (first < int(table.takenBy.size()) && table.takenBy[size_t(first)].first > rowIndex)
            first += table.takenBy[size_t(first)].second;
        return {first, first + span(attributes, u"colspan", limits_.maxSpan)};
    }

    // Counts a grid of so many more cells; false, counting nothing, when the page would hold more than its limit.
    bool moreCells(qint64 cells) {
        if (cells > limits_.maxCells - cells_)
            return false;
        cells_ += cells;
        return true;
    }

    // A cell the document finds no place for in a row (one outside any row, say): its text joins the cell before
    // it, which costs as much as a cell of its own; when the page has no cell left for it, it is left out. (The
    // text of a table left out for its depth joins a cell deep in tables, where it counts many times.)
    void joinedCell() {
        if (tables() > 0 && !moreCells(std::max(1, cost() / 2)))
            leaveOutCell();
    }

    // A cell past its row's columns, or one that would widen its table's grid past the page's cells: it is left
    // out, text and all, and so are the rest of its row's cells that do not fit; the rows go on with their first
    // cells. (Joined to the cell before, they would pile up there in one narrow column, a page tall.)
    void leaveOutCell() {
        if (const qsizetype cell = find({Kind::Cell}, {Kind::Row, Kind::Table}); cell >= 0)
            closeDownTo(cell);
        if (const qsizetype table = find({Kind::Table}, {}); table >= 0)
            stack_[size_t(table)].shortened = true;
        skip_ = Skip{Kind::Cell, 0};
    }

    // A row past the table's rows or the page's cells, or a part of a table past the page's elements: the table
    // ends here, with its first rows, a notice says so, and the rest of it (up to its end tag) is left out. What
    // follows the table is shown.
    void endTableEarly() {
        const qsizetype table = find({Kind::Table}, {});
        if (table < 0)
            return;
        stack_[size_t(table)].shortened = true;
        closeDownTo(table);
        skip_ = Skip{Kind::Table, 0};
    }

    // Whether the table, row or list that a row, cell or item would join is full.
    bool full(Kind kind, const std::vector<Attribute>& attributes) const {
        qsizetype at = -1;
        int limit = 0;
        switch (kind) {
        case Kind::Row:
            at = find({Kind::Table}, {});
            limit = limits_.maxRows;
            break;
        case Kind::Cell: {
            at = find({Kind::Row}, {Kind::Table});
            const qsizetype table = find({Kind::Table}, {});
            if (at < 0 || table < 0)
                return false;
            return cellColumns(stack_[size_t(table)], stack_[size_t(at)], attributes).second > limits_.maxColumns;
        }
        case Kind::ListItem:
            at = find({Kind::List}, {Kind::Table, Kind::Cell});
            limit = limits_.maxListItems;
            break;
        default:
            return false;
        }
        return at >= 0 && stack_[size_t(at)].count + 1 > limit;
    }

    // Whether an element may open here: Yes, counted against its table or row; No, its tags go and its text stays;
    // Over, a row or cell that would take the page past its cells.
    enum class Fit { Yes, No, Over };

    Fit fits(Kind kind, const std::vector<Attribute>& attributes) {
        if (int(stack_.size()) >= limits_.maxDepth)
            return Fit::No;
        const Kind top = stack_.empty() ? Kind::Block : stack_.back().kind;
        const auto yes = [](bool fits) { return fits ? Fit::Yes : Fit::No; };
        switch (kind) {
        case Kind::Table: {
            // A table in another's rows, not in a cell, is one the document moves: into a cell of the table around
            // it, or the next such table into it. It goes, with its rows and cells.
            qsizetype around = qsizetype(stack_.size()) - 1;
            while (around >= 0 && stack_[size_t(around)].kind == Kind::Inline)
                --around;
            if (around >= 0 &&
                (stack_[size_t(around)].kind == Kind::Table || stack_[size_t(around)].kind == Kind::Section ||
                 stack_[size_t(around)].kind == Kind::Row))
                return Fit::No;
            return yes(tables() < limits_.maxTableDepth);
        }
        case Kind::Section:
        case Kind::Caption:
            return yes(top == Kind::Table);
        case Kind::Row: {
            if (top != Kind::Table && top != Kind::Section)
                return Fit::No;
            const qsizetype at = find({Kind::Table}, {});
            Open& table = stack_[size_t(at)];
            // Every row is as wide as the widest.
            if (table.count + 1 > limits_.maxRows || !moreCells(table.columns * cellCost(at)))
                return Fit::Over;
            ++table.count;
            return Fit::Yes;
        }
        case Kind::ListItem: {
            // The document numbers a list's items over and over as it grows: long lists take the square of
            // their length.
            const qsizetype list = find({Kind::List}, {Kind::Table, Kind::Cell});
            return yes(list < 0 || ++stack_[size_t(list)].count <= limits_.maxListItems);
        }
        case Kind::Cell: {
            const qsizetype at = find({Kind::Table}, {});
            if (top != Kind::Row || at < 0)
                return Fit::No;
            Open& table = stack_[size_t(at)];
            Open& row = stack_.back();
            const auto [first, end] = cellColumns(table, row, attributes);
            // A grid grown wider grows in every row so far.
            if (end > limits_.maxColumns ||
                (end > table.columns && !moreCells(qint64(end - table.columns) * table.count * cellCost(at))))
                return Fit::Over;
            table.columns = std::max(table.columns, end);
            const int rowSpan = span(attributes, u"rowspan", limits_.maxSpan);
            if (table.takenBy.size() < size_t(end))
                table.takenBy.resize(size_t(end), {0, 0});
            for (int column = first; column < end; ++column)
                table.takenBy[size_t(column)] = {table.count - 1 + rowSpan, end - first};
            row.count = end;
            return Fit::Yes;
        }
        default:
            return Fit::Yes;
        }
    }

    // Rows and cells of a table that was left out are left out with it, and so are the items of a list: they must
    // not end the cells and items around it.
    bool insideDropped(Kind kind) const {
        switch (kind) {
        case Kind::Section:
        case Kind::Row:
        case Kind::Cell:
        case Kind::Caption:
            return dropped_[size_t(kTable)] > 0;
        case Kind::ListItem:
            return dropped_[size_t(kUl)] + dropped_[size_t(kOl)] > 0;
        case Kind::DefItem:
            return dropped_[size_t(kDl)] > 0;
        default:
            return false;
        }
    }

    void start(const QString& name, const Rule* rule, const std::vector<Attribute>& attributes) {
        if (!rule)
            return; // unknown: its text stays
        const Kind kind = rule->kind;
        if (insideDropped(kind))
            return;
        const bool inTable = tables_ > 0;
        const bool tablePart =
            kind == Kind::Section || kind == Kind::Row || kind == Kind::Cell || kind == Kind::Caption;
        if (full(kind, attributes)) {
            if (kind == Kind::Cell)
                leaveOutCell();
            else if (kind == Kind::Row)
                endTableEarly();
            // An item that will not fit leaves the one before it open, so that its text joins that one.
            return;
        }
        // So does an element past the page's count (the cell, item or paragraph open goes on); but a table, whose
        // cells would run together, ends there, and one that would start there is left out.
        const bool counted = elements_ + cost() <= limits_.maxElements;
        if (!counted && kind == Kind::Table) {
            notice(kTableShortened);
            skip_ = Skip{Kind::Table, 0};
            return;
        }
        if (!counted && tablePart && inTable) {
            endTableEarly();
            return;
        }
        if (counted)
            closeImplied(name, kind);
        const Fit fit = !counted ? Fit::No : kind == Kind::Void ? Fit::Yes : fits(kind, attributes);
        if (fit == Fit::Over) {
            if (kind == Kind::Cell)
                leaveOutCell();
            else
                endTableEarly();
            return;
        }
        if (fit == Fit::No) {
            if (kind == Kind::Cell)
                joinedCell();
            // Its end tag, when it comes, belongs to it. Elements that end by themselves need no count.
            if (kind == Kind::Inline || kind == Kind::Block || kind == Kind::List || kind == Kind::DefList ||
                kind == Kind::Table)
                ++dropped_[size_t(rule->id)];
            return;
        }
        QString tag = u'<' + name;
        // One attribute of each name, the last kept, so that the document reads the spans counted here.
        std::vector<QString> kept(attributes.size());
        for (size_t k = 0; k < attributes.size(); ++k) {
            if (attributes[k].name == u"style" || rule->attributes.contains(attributes[k].name))
                kept[k] = boundedAttribute(attributes[k], limits_);
        }
        for (size_t k = 0; k < attributes.size(); ++k) {
            const auto later = [&](size_t j) { return attributes[j].name == attributes[k].name && !kept[j].isEmpty(); };
            bool last = true;
            for (size_t j = k + 1; j < attributes.size() && last; ++j)
                last = !later(j);
            if (last)
                tag += kept[k];
        }
        tag += u'>';
        // The page ends where its markup would pass its length.
        if (out_.size() + tag.size() > room()) {
            cut_ = true;
            return;
        }
        elements_ += cost();
        textRuns_.tag(startsLine(name, kind), kind == Kind::Inline);
        const qsizetype tagAt = out_.size();
        out_ += tag;
        if (kind != Kind::Void)
            stack_.push_back({name, kind, 0, 0, {}, tagAt, false});
        if (kind == Kind::Table)
            ++tables_;
    }

    void end(const QString& name, const Rule* rule) {
        if (!rule || rule->kind == Kind::Void || insideDropped(rule->kind))
            return;
        if (int& dropped = dropped_[size_t(rule->id)]; dropped > 0) {
            --dropped;
            return;
        }
        qsizetype at = -1;
        switch (rule->kind) {
        case Kind::Table:
            at = find({}, {}, name);
            break;
        case Kind::Section:
        case Kind::Row:
        case Kind::Cell:
        case Kind::Caption:
            at = find({}, {Kind::Table}, name);
            break;
        default:
            // Formatting never ends across a cell.
            at = find({}, {Kind::Table, Kind::Cell, Kind::Caption}, name);
            break;
        }
        if (at >= 0)
            closeDownTo(at);
    }

    const Limits& limits_;
    QString out_;
    std::vector<Open> stack_;
    std::vector<int> dropped_ = std::vector<int>(size_t(rules().size())); // by element: start tags left out
    const int kTable = idOf("table"), kUl = idOf("ul"), kOl = idOf("ol"), kDl = idOf("dl");
    int tables_ = 0; // the tables open
    QString name_;   // the name of the tag read last
    int elements_ = 0;
    qint64 cells_ = 0; // the cells of the page's tables, counted as the document lays them out
    TextRuns textRuns_;
    bool cut_ = false;                                     // the page ends here
    std::vector<std::pair<qsizetype, qsizetype>> notices_; // where each notice is in the page rebuilt, its length
    qsizetype noticeChars_ = 0;
    std::optional<Skip> skip_;
};

} // namespace

QString bounded(const QString& html, const Limits& limits, const HasFace& hasFace) {
    QStringView in(html);
    if (in.size() > limits.maxRead) {
        qsizetype cut = limits.maxRead;
        if (cut > 0 && in[cut - 1].isHighSurrogate())
            --cut;
        in = in.left(cut);
    }
    return Builder(limits, hasFace).run(in, in.size() < html.size());
}

} // namespace BoundedHtml
