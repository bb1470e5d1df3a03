#include "platform/Json.h"

#include "platform/Text.h"

namespace JsonUtil {

namespace {

// The library parses nesting by recursion and would overflow the stack on a hostile reply long before memory
// runs short. No document of ours comes near this depth.
bool tooDeep(const QByteArray& utf8) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parse(const QByteArray& utf8, QString* error) {
    if (tooDeep(utf8)) {
        if (error)
            *error = QStringLiteral("the JSON text is nested deeper than %1 levels").arg(kMaxDepth);
        return std::nullopt;
    }
    try {
        return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const Json::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<Json> parse(const QString& text, QString* error) {
    return parse(text.toUtf8(), error);
}

QString toQString(const std::string& s) {
    return Text::fromUtf8Exact(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
}

QString dump(const Json& j, int indent) {
    return toQString(j.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace));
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
