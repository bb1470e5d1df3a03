#include "platform/Json.h"

#include "platform/Text.h"

#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

namespace JsonUtil {

namespace {

inline char16_t unit(char c) {
    return static_cast<unsigned char>(c);
}
inline char16_t unit(QChar c) {
    return c.unicode();
}

int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the escape "\uXXXX" that begins at `at`, or -1 where none begins there.
template <class Text> int escapedUnit(const Text& text, qsizetype at) {
    if (at + 6 > qsizetype(text.size()) || unit(text[at]) != '\\' || unit(text[at + 1]) != 'u')
        return -1;
    int value = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int d = hexDigit(unit(text[i]));
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

bool isHigh(int u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(int u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// What a text holds that the library's reader cannot take as it stands.
struct Scan {
    // Nested deeper than kMaxDepth: the library parses nesting by recursion and would overflow the stack on a
    // hostile reply long before memory runs short. No document of ours comes near this depth.
    bool tooDeep = false;
    // Where an escape of half a surrogate pair begins ("\ud800" alone): the reader refuses the whole text for
    // it, though other programs write such escapes (JavaScript's JSON.stringify of a cut string does).
    std::vector<qsizetype> loneSurrogates;
};

// Every character it looks at is ASCII, so UTF-16 text is read as it stands.
template <class Text> Scan scan(const Text& text, int maxDepth = kMaxDepth) {
    Scan found;
    int depth = 0;
    bool inString = false;
    const qsizetype n = qsizetype(text.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = unit(text[i]);
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                const int u = escapedUnit(text, i);
                if (u < 0) {
                    ++i; // the escaped character
                } else if (isHigh(u) && isLow(escapedUnit(text, i + 6))) {
                    i += 11; // a whole pair
                } else {
                    if (isHigh(u) || isLow(u))
                        found.loneSurrogates.push_back(i);
                    i += 5;
                }
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                found.tooDeep = true;
                return found;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return found;
}

// The text with each lone surrogate escape written as the escape of U+FFFD, as invalid UTF-8 bytes are read;
// the escapes have the same length, so nothing else moves. The text itself when it holds none.
template <class Text> Text readable(const Text& text, const Scan& found) {
    if (found.loneSurrogates.empty())
        return text;
    Text out = text;
    for (const qsizetype at : found.loneSurrogates)
        for (qsizetype i = 0; i < 4; ++i)
            out[at + 2 + i] = typename Text::value_type("fffd"[i]);
    return out;
}

QString tooDeepText() {
    return QStringLiteral("the JSON text is nested deeper than %1 levels").arg(kMaxDepth);
}

// Builds the value as the library's own reader would (a repeated member name keeps its first place and takes the
// last value), but in time linear in the number of members: the library's ordered object looks every new member
// up among all before it, so an object of a hundred thousand members, a few megabytes from a hostile server,
// took minutes.
// The reader's events handed to a builder's put, open, close and setKey; the reader's error kept as text.
template <class Builder> class SaxEvents : public nlohmann::json_sax<Json> {
public:
    QString error;

    bool null() override { return self().put(Json(nullptr)); }
    bool boolean(bool v) override { return self().put(Json(v)); }
    bool number_integer(number_integer_t v) override { return self().put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return self().put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return self().put(Json(v)); }
    bool string(string_t& v) override { return self().put(Json(std::move(v))); }
    bool binary(binary_t& v) override { return self().put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return self().open(Json::object()); }
    bool key(string_t& k) override { return self().setKey(std::move(k)); }
    bool end_object() override { return self().close(); }
    bool start_array(std::size_t) override { return self().open(Json::array()); }
    bool end_array() override { return self().close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = QString::fromUtf8(e.what());
        return false;
    }

private:
    Builder& self() { return static_cast<Builder&>(*this); }
};

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON values it holds throw only when memory runs out
class LinearBuilder : public SaxEvents<LinearBuilder> {
public:
    Json root;

private:
    friend class SaxEvents<LinearBuilder>;

    struct Open {
        Json* value;
        MemberIndex places; // objects only
        std::string key;
    };

    // Puts a finished value where it belongs: the root, the end of the open array, or the open object's member.
    // Only the innermost open container grows, so the pointers to the outer ones stay valid.
    Json* place(Json&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Open& top = stack_.back();
        if (top.value->is_array()) {
            auto& array = top.value->get_ref<Json::array_t&>();
            array.push_back(std::move(v));
            return &array.back();
        }
        return &setMember(*top.value, top.places, top.key, std::move(v));
    }
    bool put(Json&& v) {
        place(std::move(v));
        return true;
    }
    bool setKey(std::string&& k) {
        stack_.back().key = std::move(k);
        return true;
    }
    bool open(Json&& container) {
        stack_.push_back({place(std::move(container)), {}, {}});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<Open> stack_;
};

} // namespace

Json& setMember(Json& object, MemberIndex& places, const std::string& key, Json value) {
    // The ordered object is a vector of members underneath; new members go straight onto its end.
    Json::object_t::Container& members = object.get_ref<Json::object_t&>();
    const auto [at, fresh] = places.try_emplace(key, members.size());
    if (fresh) {
        members.emplace_back(key, std::move(value));
        return members.back().second;
    }
    members[at->second].second = std::move(value);
    return members[at->second].second;
}

std::optional<Json> parse(const QByteArray& text, QString* error) {
    const Scan found = scan(text);
    if (found.tooDeep) {
        if (error)
            *error = tooDeepText();
        return std::nullopt;
    }
    const QByteArray utf8 = readable(text, found);
    LinearBuilder builder;
    const char* begin = utf8.constData();
    if (!Json::sax_parse(begin, begin + utf8.size(), &builder)) {
        if (error)
            *error = builder.error;
        return std::nullopt;
    }
    return std::move(builder.root);
}

namespace {

// The UTF-8 form of a text, as QString::toUtf8 makes it, a block at a time: the reader never needs the whole of it
// beside the text (replies run to megabytes).
class Utf8Blocks {
public:
    explicit Utf8Blocks(QStringView text) : rest_(text) { fill(); }

    bool atEnd() const { return at_ == block_.size(); }
    char current() const { return block_[at_]; }
    void advance() {
        if (++at_ == block_.size())
            fill();
    }

private:
    void fill() {
        constexpr qsizetype kBlock = 16 * 1024;
        qsizetype n = qMin(kBlock, rest_.size());
        // A surrogate pair is encoded together, as within the whole text.
        if (n < rest_.size() && rest_[n - 1].isHighSurrogate())
            ++n;
        block_ = rest_.first(n).toUtf8();
        rest_ = rest_.sliced(n);
        at_ = 0;
    }

    QStringView rest_;
    QByteArray block_;
    qsizetype at_ = 0;
};

// The reader's input: the bytes of Utf8Blocks one by one. Iterators of one text share its blocks; the end
// iterator has none.
class Utf8Iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    explicit Utf8Iterator(Utf8Blocks* blocks = nullptr) : blocks_(blocks) {}
    char operator*() const { return blocks_->current(); }
    Utf8Iterator& operator++() {
        blocks_->advance();
        return *this;
    }
    Utf8Iterator operator++(int) {
        Utf8Iterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const Utf8Iterator& other) const { return ended() == other.ended(); }
    bool operator!=(const Utf8Iterator& other) const { return !(*this == other); }

private:
    bool ended() const { return !blocks_ || blocks_->atEnd(); }
    Utf8Blocks* blocks_;
};

template <class Sax> bool saxParse(const QString& text, Sax& sax) {
    Utf8Blocks blocks(text);
    return Json::sax_parse(Utf8Iterator(&blocks), Utf8Iterator(), &sax);
}

// Hands on each entry of the outermost array or object once it is complete, building nothing else.
// NOLINTNEXTLINE(bugprone-exception-escape): the JSON values it holds throw only when memory runs out
class EntryStream : public nlohmann::json_sax<Json> {
public:
    explicit EntryStream(const std::function<void(std::string&&, Json&&)>& each) : each_(each) {}

    Streamed::Kind kind = Streamed::Other;
    QString error;

    bool null() override {
        return scalar([&](auto& b) { return b.null(); }, Json(nullptr));
    }
    bool boolean(bool v) override {
        return scalar([&](auto& b) { return b.boolean(v); }, Json(v));
    }
    bool number_integer(number_integer_t v) override {
        return scalar([&](auto& b) { return b.number_integer(v); }, Json(v));
    }
    bool number_unsigned(number_unsigned_t v) override {
        return scalar([&](auto& b) { return b.number_unsigned(v); }, Json(v));
    }
    bool number_float(number_float_t v, const string_t& s) override {
        return scalar([&](auto& b) { return b.number_float(v, s); }, Json(v));
    }
    bool string(string_t& v) override {
        if (depth_ == 1) {
            entry(Json(std::move(v)));
            return true;
        }
        return depth_ == 0 || element_.string(v);
    }
    bool binary(binary_t& v) override {
        if (depth_ == 1) {
            entry(Json::binary(std::move(v)));
            return true;
        }
        return depth_ == 0 || element_.binary(v);
    }
    bool start_object(std::size_t n) override {
        return open(Streamed::Object, [&] { return element_.start_object(n); });
    }
    bool start_array(std::size_t n) override {
        return open(Streamed::Array, [&] { return element_.start_array(n); });
    }
    bool key(string_t& k) override {
        if (depth_ == 1) {
            key_ = std::move(k);
            return true;
        }
        return element_.key(k);
    }
    bool end_object() override {
        return close([&] { return element_.end_object(); });
    }
    bool end_array() override {
        return close([&] { return element_.end_array(); });
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = QString::fromUtf8(e.what());
        return false;
    }

private:
    template <class Event> bool scalar(Event&& event, Json&& value) {
        if (depth_ == 1) {
            entry(std::move(value));
            return true;
        }
        return depth_ == 0 || event(element_);
    }
    template <class Event> bool open(Streamed::Kind rootKind, Event&& event) {
        if (depth_++ == 0) {
            kind = rootKind;
            return true;
        }
        return event();
    }
    template <class Event> bool close(Event&& event) {
        if (--depth_ == 0)
            return true;
        const bool ok = event();
        if (depth_ == 1)
            entry(std::move(element_.root));
        return ok;
    }
    void entry(Json&& value) {
        each_(std::move(key_), std::move(value));
        key_.clear();
    }

    const std::function<void(std::string&&, Json&&)>& each_;
    int depth_ = 0;
    std::string key_;
    LinearBuilder element_;
};

} // namespace

std::optional<Json> parse(const QString& text, QString* error) {
    const Scan found = scan(text);
    if (found.tooDeep) {
        if (error)
            *error = tooDeepText();
        return std::nullopt;
    }
    LinearBuilder builder;
    if (!saxParse(readable(text, found), builder)) {
        if (error)
            *error = builder.error;
        return std::nullopt;
    }
    return std::move(builder.root);
}

namespace {

template <class Sax> bool saxParse(const QByteArray& utf8, Sax& sax) {
    const char* begin = utf8.constData();
    return Json::sax_parse(begin, begin + utf8.size(), &sax);
}

template <class Text>
Streamed streamEntries(const Text& text, const std::function<void(std::string&& key, Json&& value)>& each) {
    const Scan found = scan(text);
    if (found.tooDeep)
        return {Streamed::Malformed, tooDeepText()};
    EntryStream stream(each);
    if (!saxParse(readable(text, found), stream))
        return {Streamed::Malformed, stream.error};
    return {stream.kind, QString()};
}

} // namespace

Streamed forEachEntry(const QString& text, const std::function<void(std::string&& key, Json&& value)>& each) {
    return streamEntries(text, each);
}

Streamed forEachEntry(const QByteArray& utf8, const std::function<void(std::string&& key, Json&& value)>& each) {
    return streamEntries(utf8, each);
}

QString toQString(const std::string& s) {
    return Text::fromUtf8Exact(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
}

QString dump(const Json& j, int indent) {
    return toQString(j.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace));
}

namespace {

// Builds the value on an explicit stack, so that a member enters its object only once it is complete.
class SalvagingBuilder : public SaxEvents<SalvagingBuilder> {
public:
    explicit SalvagingBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    // The whole value, or what was complete of the outermost object when the text broke off.
    Json result() {
        if (error.isEmpty())
            return std::move(root_);
        if (!stack_.empty())
            return stack_.front().value.is_object() ? std::move(stack_.front().value) : Json();
        return root_.is_object() ? std::move(root_) : Json(); // damage after a complete value
    }
    const QString& damage() const { return error; }

private:
    friend class SaxEvents<SalvagingBuilder>;

    struct Frame {
        Json value;
        std::string key;
        MemberIndex places; // objects only
    };

    bool put(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (top.value.is_object())
            setMember(top.value, top.places, top.key, std::move(v)); // in time linear in the members
        else
            top.value.push_back(std::move(v));
        return true;
    }
    bool open(Json container) {
        if (static_cast<int>(stack_.size()) >= maxDepth_) {
            error = QStringLiteral("nested deeper than %1 levels").arg(maxDepth_);
            return false;
        }
        stack_.push_back({std::move(container), {}, {}});
        return true;
    }
    bool setKey(std::string&& k) {
        stack_.back().key = std::move(k);
        return true;
    }
    bool close() {
        Json v = std::move(stack_.back().value);
        stack_.pop_back();
        return put(std::move(v));
    }

    int maxDepth_;
    std::vector<Frame> stack_;
    Json root_;
};

} // namespace

Json parseSalvaging(const QByteArray& text, QString* damage, int maxDepth) {
    SalvagingBuilder builder(maxDepth);
    // The depth is the builder's to find: the members complete before it stay.
    const QByteArray utf8 = readable(text, scan(text, std::numeric_limits<int>::max()));
    const char* begin = utf8.constData();
    Json::sax_parse(begin, begin + utf8.size(), &builder);
    if (damage)
        *damage = builder.damage();
    return builder.result();
}

QString valueText(const Json& j) {
    if (j.is_string())
        return toQString(j.get<std::string>());
    if (j.is_boolean())
        return j.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (j.is_null())
        return {};
    if (j.is_number_integer())
        return QString::number(j.get<qint64>());
    if (j.is_number_unsigned())
        return QString::number(j.get<quint64>());
    if (j.is_number_float())
        return Text::cstr(j.get<double>());
    return dump(j);
}

const Json* memberCI(const Json& j, const QString& name) {
    if (!j.is_object())
        return nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (Text::equalsCI(toQString(it.key()), name))
            return &it.value();
    }
    return nullptr;
}

std::pair<QString, const Json*> memberAt(const Json& j, size_t index) {
    auto it = j.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return {toQString(it.key()), &it.value()};
}

} // namespace JsonUtil
