#include "platform/BoundedHtml.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>
#include <vector>

namespace BoundedHtml {

namespace {

enum class Kind { Inline, Block, Void, List, ListItem, DefList, DefItem, Table, Section, Row, Cell, Caption };

struct Rule {
    Kind kind;
    QStringList attributes; // besides "style", which every element keeps in part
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
        return t;
    }();
    return table;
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

class Builder {
public:
    explicit Builder(const Limits& limits) : limits_(limits) {}

    QString run(QStringView in) {
        const qsizetype n = in.size();
        qsizetype i = 0;
        while (i < n) {
            if (in[i] != u'<') {
                qsizetype next = in.indexOf(u'<', i);
                if (next < 0)
                    next = n;
                appendEscaped(out_, in.mid(i, next - i));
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
                    out_ += QLatin1String("&lt;");
                    ++i;
                }
                continue;
            }
            qsizetype k = nameAt;
            while (k < n && (isAsciiLetter(in[k]) || isAsciiDigit(in[k])))
                ++k;
            const QString name = in.mid(nameAt, k - nameAt).toString().toLower();
            std::vector<Attribute> attributes;
            bool complete = false;
            i = readAttributes(in, k, attributes, complete);
            if (!complete)
                break; // a tag cut off at the end of the page
            if (endTag) {
                end(name);
                continue;
            }
            if (skippedWhole(name)) {
                const qsizetype close = in.indexOf(QString(QStringLiteral("</") + name), i, Qt::CaseInsensitive);
                const qsizetype gt = close < 0 ? -1 : in.indexOf(u'>', close);
                i = gt < 0 ? n : gt + 1;
                continue;
            }
            start(name, attributes);
        }
        closeDownTo(0);
        return out_;
    }

private:
    struct Open {
        QString name;
        Kind kind;
        int count = 0; // a table's rows, a row's columns, a list's items
    };

    // Reads a tag's attributes from at to its ">"; answers the place after it.
    static qsizetype readAttributes(QStringView in, qsizetype at, std::vector<Attribute>& out, bool& complete) {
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
            Attribute a;
            a.name = in.mid(nameStart, k - nameStart).toString().toLower();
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
                    a.value = in.mid(k + 1, close - k - 1).toString();
                    k = close + 1;
                } else {
                    const qsizetype valueStart = k;
                    while (k < n && !isSpace(in[k]) && in[k] != u'>')
                        ++k;
                    a.value = in.mid(valueStart, k - valueStart).toString();
                }
            }
            if (out.size() < 32)
                out.push_back(std::move(a));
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
            out_ += QStringLiteral("</") + stack_.back().name + u'>';
            stack_.pop_back();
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

    int tables() const {
        return int(std::count_if(stack_.begin(), stack_.end(), [](const Open& o) { return o.kind == Kind::Table; }));
    }

    static int columns(const std::vector<Attribute>& attributes, int maxSpan) {
        int span = 1;
        for (const Attribute& a : attributes) {
            if (a.name == u"colspan")
                span = number(a.value, 1, maxSpan).value_or(1);
        }
        return span;
    }

    // Whether the table, row or list that a row, cell or item would join is full.
    bool full(Kind kind, const std::vector<Attribute>& attributes) const {
        qsizetype at = -1;
        int limit = 0;
        int more = 1;
        switch (kind) {
        case Kind::Row:
            at = find({Kind::Table}, {});
            limit = limits_.maxRows;
            break;
        case Kind::Cell:
            at = find({Kind::Row}, {Kind::Table});
            limit = limits_.maxColumns;
            more = columns(attributes, limits_.maxSpan);
            break;
        case Kind::ListItem:
            at = find({Kind::List}, {Kind::Table, Kind::Cell});
            limit = limits_.maxListItems;
            break;
        default:
            return false;
        }
        return at >= 0 && stack_[size_t(at)].count + more > limit;
    }

    // Whether the element may open here; counts it against its table or row.
    bool fits(Kind kind, const std::vector<Attribute>& attributes) {
        if (elements_ >= limits_.maxElements || int(stack_.size()) >= limits_.maxDepth)
            return false;
        const Kind top = stack_.empty() ? Kind::Block : stack_.back().kind;
        switch (kind) {
        case Kind::Table:
            return tables() < limits_.maxTableDepth;
        case Kind::Section:
        case Kind::Caption:
            return top == Kind::Table;
        case Kind::Row: {
            if (top != Kind::Table && top != Kind::Section)
                return false;
            Open& table = stack_[size_t(find({Kind::Table}, {}))];
            return ++table.count <= limits_.maxRows;
        }
        case Kind::ListItem: {
            // The document numbers a list's items over and over as it grows: long lists take the square of
            // their length.
            const qsizetype list = find({Kind::List}, {Kind::Table, Kind::Cell});
            return list < 0 || ++stack_[size_t(list)].count <= limits_.maxListItems;
        }
        case Kind::Cell: {
            if (top != Kind::Row)
                return false;
            const int span = columns(attributes, limits_.maxSpan);
            Open& row = stack_.back();
            if (row.count + span > limits_.maxColumns)
                return false;
            row.count += span;
            return true;
        }
        default:
            return true;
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
            return dropped_.value(QStringLiteral("table")) > 0;
        case Kind::ListItem:
            return dropped_.value(QStringLiteral("ul")) + dropped_.value(QStringLiteral("ol")) > 0;
        case Kind::DefItem:
            return dropped_.value(QStringLiteral("dl")) > 0;
        default:
            return false;
        }
    }

    void start(const QString& name, const std::vector<Attribute>& attributes) {
        const auto rule = rules().constFind(name);
        if (rule == rules().constEnd() || insideDropped(rule->kind))
            return; // unknown: its text stays
        // A row, cell or item that will not fit leaves the one before it open, so that its text joins that one.
        if (full(rule->kind, attributes))
            return;
        closeImplied(name, rule->kind);
        const bool isVoid = rule->kind == Kind::Void;
        if (isVoid ? elements_ >= limits_.maxElements : !fits(rule->kind, attributes)) {
            // Its end tag, when it comes, belongs to it. Elements that end by themselves need no count.
            if (rule->kind == Kind::Inline || rule->kind == Kind::Block || rule->kind == Kind::List ||
                rule->kind == Kind::DefList || rule->kind == Kind::Table)
                ++dropped_[name];
            return;
        }
        ++elements_;
        out_ += u'<' + name;
        for (const Attribute& a : attributes) {
            if (a.name == u"style" || rule->attributes.contains(a.name))
                out_ += boundedAttribute(a, limits_);
        }
        out_ += u'>';
        if (!isVoid)
            stack_.push_back({name, rule->kind});
    }

    void end(const QString& name) {
        const auto rule = rules().constFind(name);
        if (rule == rules().constEnd() || rule->kind == Kind::Void || insideDropped(rule->kind))
            return;
        if (int& dropped = dropped_[name]; dropped > 0) {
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
    QHash<QString, int> dropped_;
    int elements_ = 0;
};

} // namespace

QString bounded(const QString& html, const Limits& limits) {
    QStringView in(html);
    if (in.size() > limits.maxChars) {
        qsizetype cut = limits.maxChars;
        if (cut > 0 && in[cut - 1].isHighSurrogate())
            --cut;
        in = in.left(cut);
    }
    return Builder(limits).run(in);
}

} // namespace BoundedHtml
