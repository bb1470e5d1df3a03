#pragma once
// JSON as the program's replies need it: members keep the order in which they stand in the text, because
// several readers take members by position. Every reader here takes an escape of half a surrogate pair alone
// ("\ud800") as U+FFFD, as bytes that are no UTF-8 read, instead of refusing the whole text.
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

using Json = nlohmann::ordered_json;

namespace JsonUtil {

// Arrays and objects nested deeper than this are refused by parse.
inline constexpr int kMaxDepth = 256;

// Parses UTF-8 text; nullopt (and the parser's message in error, when given) on malformed text and on text
// nested deeper than kMaxDepth.
std::optional<Json> parse(const QString& text, QString* error = nullptr);
std::optional<Json> parse(const QByteArray& utf8, QString* error = nullptr);
QString dump(const Json& j, int indent = -1);

// What forEachEntry found: the outermost value's kind, or a text that is no JSON (error says why).
struct Streamed {
    enum Kind { Array, Object, Other, Malformed };
    Kind kind;
    QString error;
};
// Reads a JSON text as parse does, handing each element of its outermost array, or each member of its outermost
// object (its name in key; empty for an element), to `each` as soon as it is complete, and letting it go: a reply
// of megabytes is never held as a whole document. Entries come in the text's order; a name that comes again
// comes again. The whole text is read, so a text damaged after some entries is still Malformed, and callers
// keep nothing of such a text. Any other outermost value hands nothing.
Streamed forEachEntry(const QString& text, const std::function<void(std::string&& key, Json&& value)>& each);
// The same on the text's UTF-8 form: a reply kept as it came is read without being held as text as well.
Streamed forEachEntry(const QByteArray& utf8, const std::function<void(std::string&& key, Json&& value)>& each);

// Reads what is sound of a JSON text that may be damaged (a file cut short, overwritten or edited by hand):
// the whole value when the text is valid; otherwise, when the text opens an object, that object with the
// members that were complete before the damage (a member cut off in the middle is left out whole); otherwise
// null. Nesting deeper than maxDepth counts as damage, so no text can exhaust the stack. `damage`, when given,
// receives the parser's message, and stays empty for a sound text.
Json parseSalvaging(const QByteArray& utf8, QString* damage = nullptr, int maxDepth = kMaxDepth);

// Where each member name of one object stands, for setMember.
using MemberIndex = std::unordered_map<std::string, std::size_t>;
// Sets a member of an object in constant time, where the ordered object's own operator[] looks the name up among
// every member before it: a new name goes onto the end, a repeated one keeps its first place and takes the last
// value (as the library's reader does). places must hold every member the object has; the member is answered.
Json& setMember(Json& object, MemberIndex& places, const std::string& key, Json value);

// A JSON string's text exactly (a leading U+FEFF included).
QString toQString(const std::string& s);
inline std::string toStd(const QString& s) {
    return s.toStdString();
}

// The text of a member as the program shows and compares it: strings as they are, numbers as written
// (whole numbers without a decimal point), booleans as "True"/"False", null as "".
QString valueText(const Json& j);
// Member by name ignoring letter case; nullptr when absent or when j is not an object.
const Json* memberCI(const Json& j, const QString& name);
// Member name and value by position; the object must have more than index members.
std::pair<QString, const Json*> memberAt(const Json& j, size_t index);

} // namespace JsonUtil
