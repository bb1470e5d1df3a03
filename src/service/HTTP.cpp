#include "service/HTTP.h"

#include "platform/Json.h"
#include "platform/ModuleState.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <cctype>
#include <functional>
#include <optional>
#include <type_traits>

namespace HTTP {

namespace {

const QString kNetwork = QStringLiteral("error.Network");
const QString kNotFound = QStringLiteral("error.NotFound");

QString basic(const QString& account) {
    // toBase64 never breaks lines, so a long account still gives a one-line header value.
    return QStringLiteral("Basic ") + QString::fromLatin1(account.toUtf8().toBase64());
}

bool isFileServer(const QUrl& url) {
    return URLOrigin::same(url, QUrl(Settings::get().fileServerUrl));
}
bool isDataApi(const QUrl& url) {
    return URLOrigin::same(url, QUrl(Settings::get().dataApiUrl));
}

// "not found" in a reply marks a server's error page standing in for a missing file. A reply that reads as one of
// the documents the program downloads (a JSON object or array, or a ".mer" list: a header line of names, then a
// row in quotes) is that document, whatever its values say: a vehicle may well be called "Not Found Edition".
bool isDocument(int status, QByteArrayView utf8) {
    if (status >= 400)
        return false;
    const qsizetype cr = utf8.indexOf('\r');
    if (cr > 0 && cr + 1 < utf8.size() && utf8[cr + 1] == '"' && !utf8.first(cr).contains('<'))
        return true;
    // Checked without building the document: a reply may run to megabytes.
    qsizetype first = 0;
    while (first < utf8.size() && std::isspace(static_cast<unsigned char>(utf8[first])))
        ++first;
    return first < utf8.size() && (utf8[first] == '{' || utf8[first] == '[') &&
           Json::accept(utf8.data(), utf8.data() + utf8.size());
}
bool isErrorPage(int status, const QString& text) {
    return Text::containsCI(text, QStringLiteral("not found")) && !isDocument(status, text.toUtf8());
}
bool isErrorPage(int status, const QByteArray& utf8) {
    // Read as Latin-1, no byte of a longer UTF-8 sequence folds to a letter of "not found": the same answer as
    // the text gives, without decoding it.
    return QLatin1StringView(utf8).contains(QLatin1StringView("not found"), Qt::CaseInsensitive) &&
           !isDocument(status, utf8);
}

// The bytes of the text QString::fromUtf8 makes of a body: the body itself when it is sound UTF-8, as a reply
// almost always is, less a byte-order mark at its start.
QByteArray asTextBytes(QByteArray body) {
    if (!body.isValidUtf8())
        return QString::fromUtf8(body).toUtf8();
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    return body;
}

std::optional<QString> receive(URLConnector& conn, const QString& url, qsizetype maxReply, bool& tooLarge,
                               const QString*) {
    return conn.TrySendSyncText(QStringLiteral("GET"), url, RequestTimeout, maxReply, &tooLarge);
}
std::optional<QByteArray> receive(URLConnector& conn, const QString& url, qsizetype maxReply, bool& tooLarge,
                                  const QByteArray*) {
    std::optional<QByteArray> body = conn.TrySendSync(QStringLiteral("GET"), url, RequestTimeout, maxReply, &tooLarge);
    if (body)
        *body = asTextBytes(std::move(*body));
    return body;
}

template <class Body> struct Got {
    Body body;
    int status = 0;
};
template <class Body> Body failure(const QString& text) {
    if constexpr (std::is_same_v<Body, QString>)
        return text;
    else
        return text.toUtf8();
}

QString refused(const ReplyLimit& limit) {
    Ui::MsgBox(tooLargeMessage(limit));
    return kTooLarge;
}

// The reply as text (QString) or as the UTF-8 bytes of that text (QByteArray).
template <class Body>
Got<Body> get(const QString& file, const QString& baseAddress, const QString& folder, bool withAccount,
              const ReplyLimit& limit) {
    // Joined as they are: the callers encode the segments they build from data (a second encoding here would
    // turn their "%2F" into "%252F").
    const QString url = baseAddress + folder + file;
    const std::shared_ptr<URLConnector> conn = URLConnect;
    if (!conn)
        return {failure<Body>(kNetwork)};
    try {
        conn->ClearRequestHeaders();
        // The account goes only to the file server, never to whatever host a caller's address names.
        const bool account = withAccount && isFileServer(QUrl(url));
        if (account)
            conn->RequestHeader(QStringLiteral("Authorization"), basic(UserID() + u':' + UserPW()));
        conn->AnswerChallenges = account;
        bool tooLarge = false;
        std::optional<Body> body;
        {
            struct Restore {
                URLConnector& c;
                ~Restore() { c.AnswerChallenges = true; }
            } restore{*conn};
            body = receive(*conn, url, limit.bytes, tooLarge, static_cast<const Body*>(nullptr));
        }
        // Restored before the refusal's message box, whose event loop may run other requests.
        if (!body)
            return {failure<Body>(tooLarge ? refused(limit) : kNetwork)};
        const int status = conn->HTTPStatusCode();
        if (isErrorPage(status, *body))
            return {failure<Body>(kNotFound), status};
        conn->Disconnect();
        return {std::move(*body), status};
    } catch (const std::exception&) {
        return {failure<Body>(kNetwork)};
    }
}

// Sends one Data API request on conn. Session tokens and the account go only to the Data API's origin, so a
// request for any other address is not sent at all. A reply over the limit answers kTooLarge.
template <class Conn>
std::optional<QByteArray> dataApi(const std::shared_ptr<Conn>& conn, const QString& method, const QString& url,
                                  const std::function<void(Conn&)>& prepare) {
    if (!conn || !isDataApi(QUrl(url)))
        return std::nullopt;
    try {
        conn->ClearRequestHeaders();
        prepare(*conn);
        bool tooLarge = false;
        std::optional<QByteArray> body =
            conn->TrySendSync(method, url, RequestTimeout, ReplyLimits::DataApi.bytes, &tooLarge);
        // A reply over the limit is told here; the callers read the answer as the failure it is.
        if (!body)
            return tooLarge ? std::optional<QByteArray>(refused(ReplyLimits::DataApi).toUtf8()) : std::nullopt;
        conn->Disconnect();
        return body;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A session token goes into "Authorization: Bearer ..." of the next requests and into the logout's path. Only
// the characters of a bearer credential and of an HTTP token may stand in it: a line break or a blank from the
// server would otherwise write header lines of its choosing into our requests.
bool isUsableToken(const QString& token) {
    if (token.isEmpty())
        return false;
    for (const QChar ch : token) {
        const char16_t c = ch.unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        QStringView(u"-._~+/=!#$%&'*^`|").contains(ch);
        if (!ok)
            return false;
    }
    return true;
}

QString bearer(const QString& token) {
    return QStringLiteral("Bearer ") + token;
}

QString post(const QString& jsonBody, const QString& url, const QString& token) {
    const auto body = dataApi<URLConnector>(URLConnect, QStringLiteral("POST"), url, [&](URLConnector& c) {
        c.RequestHeader(QStringLiteral("Authorization"), bearer(token));
        c.SetRequestContent(jsonBody.toUtf8(), QStringLiteral("application/json"));
    });
    return body ? QString::fromUtf8(*body) : kNetwork;
}

void resetState() {
    URLAuth.reset();
    URLConnect.reset();
    RequestTimeout = std::chrono::milliseconds(30000);
}
const bool registered = (ModuleState::registerReset(&resetState), true);

} // namespace

bool URLConnector::AuthenticationRequested(const QUrl& url, const QString&, QString& name, QString& password) {
    // Whatever the realm, but only for the file server: any other host asking gets no account.
    if (!AnswerChallenges || !isFileServer(url))
        return false;
    name = UserID();
    password = UserPW();
    return true;
}

void CreateConnections() {
    URLAuth = std::make_shared<URLAuthenticate>();
    URLConnect = std::make_shared<URLConnector>();
}

QString UserID() {
    return Settings::get().fileServerUser;
}
QString UserPW() {
    return Settings::get().fileServerPassword;
}
QString DataApiAccount() {
    return Settings::get().dataApiUser + u':' + Settings::get().dataApiPassword;
}

QString tooLargeMessage(const ReplyLimit& limit) {
    const QString size = limit.bytes % ReplyLimits::kMiB == 0
                             ? QStringLiteral("%1 MB").arg(limit.bytes / ReplyLimits::kMiB)
                             : QStringLiteral("%1 bytes").arg(limit.bytes);
    return QString::fromLatin1(limit.what) + QStringLiteral(" from the server is larger than ") + size +
           QStringLiteral(" and was not used.");
}

QString HTTP_Get(const QString& file, const QString& baseAddress, const QString& folder, const ReplyLimit& limit) {
    return get<QString>(file, baseAddress, folder, true, limit).body;
}

QByteArray HTTP_Get_utf8(const QString& file, const QString& baseAddress, const QString& folder,
                         const ReplyLimit& limit) {
    return get<QByteArray>(file, baseAddress, folder, true, limit).body;
}

Download download(const QString& file, const QString& baseAddress, const QString& folder, const ReplyLimit& limit) {
    Got<QByteArray> got = get<QByteArray>(file, baseAddress, folder, true, limit);
    return {std::move(got.body), got.status};
}

QByteArray HTTP_Get_noauth(const QString& file, const QString& baseAddress, const QString& folder,
                           const ReplyLimit& limit) {
    return get<QByteArray>(file, baseAddress, folder, false, limit).body;
}

QString HTTP_Token_Get(const QString& baseAddress, const QString& sessionsPath, const QString& account) {
    const auto body =
        dataApi<URLAuthenticate>(URLAuth, QStringLiteral("POST"), baseAddress + sessionsPath, [&](URLAuthenticate& c) {
            c.RequestHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
            c.RequestHeader(QStringLiteral("Authorization"), basic(account));
        });
    if (!body)
        return kNetwork;
    const auto json = JsonUtil::parse(*body);
    if (!json || !json->is_object())
        return kNetwork;
    const auto response = json->find("response");
    if (response == json->end() || !response->is_object())
        return kNetwork;
    const auto token = response->find("token");
    if (token == response->end() || !token->is_string())
        return QStringLiteral("No Token Acquired");
    const QString text = JsonUtil::toQString(token->get<std::string>());
    return isUsableToken(text) ? text : QStringLiteral("No Token Acquired");
}

QString HTTP_POST_Send(const QString& jsonBody, const QString& baseAddress, const QString& layoutPath,
                       const QString& token) {
    return post(jsonBody, baseAddress + layoutPath + QStringLiteral("records"), token);
}

QString HTTP_POST_Find(const QString& jsonBody, const QString& baseAddress, const QString& findPath,
                       const QString& token) {
    return post(jsonBody, baseAddress + findPath, token);
}

QString HTTP_Token_Delete(const QString& baseAddress, const QString& sessionsPath, const QString& token) {
    const QString url = baseAddress + sessionsPath + u'/' + PathSegment(token);
    const auto body = dataApi<URLAuthenticate>(URLAuth, QStringLiteral("DELETE"), url, [&](URLAuthenticate& c) {
        c.RequestHeader(QStringLiteral("Authorization"), bearer(token));
    });
    return body ? QString::fromUtf8(*body) : kNetwork;
}

QString PathSegment(const QString& segment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

} // namespace HTTP
