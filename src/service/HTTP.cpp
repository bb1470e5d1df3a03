#include "service/HTTP.h"

#include "platform/Json.h"
#include "platform/ModuleState.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/Ui.h"

#include <cctype>
#include <functional>
#include <optional>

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
bool isDocument(int status, const QString& text) {
    if (status >= 400)
        return false;
    const qsizetype cr = text.indexOf(u'\r');
    if (cr > 0 && cr + 1 < text.size() && text[cr + 1] == u'"' && !text.left(cr).contains(u'<'))
        return true;
    // Checked without building the document: a reply may run to megabytes.
    const QByteArray utf8 = text.toUtf8();
    qsizetype first = 0;
    while (first < utf8.size() && std::isspace(static_cast<unsigned char>(utf8[first])))
        ++first;
    return first < utf8.size() && (utf8[first] == '{' || utf8[first] == '[') &&
           Json::accept(utf8.constData(), utf8.constData() + utf8.size());
}

Download refused(const ReplyLimit& limit) {
    Ui::MsgBox(tooLargeMessage(limit));
    return {kTooLarge};
}

Download get(const QString& file, const QString& baseAddress, const QString& folder, bool withAccount,
             const ReplyLimit& limit) {
    // Joined as they are: the callers encode the segments they build from data (a second encoding here would
    // turn their "%2F" into "%252F").
    const QString url = baseAddress + folder + file;
    const std::shared_ptr<URLConnector> conn = URLConnect;
    if (!conn)
        return {kNetwork};
    try {
        conn->ClearRequestHeaders();
        // The account goes only to the file server, never to whatever host a caller's address names.
        const bool account = withAccount && isFileServer(QUrl(url));
        if (account)
            conn->RequestHeader(QStringLiteral("Authorization"), basic(UserID() + u':' + UserPW()));
        conn->AnswerChallenges = account;
        struct Restore {
            URLConnector& c;
            ~Restore() { c.AnswerChallenges = true; }
        } restore{*conn};

        const QString text = conn->SendSyncText(QStringLiteral("GET"), url, RequestTimeout, limit.bytes);
        const int status = conn->HTTPStatusCode();
        if (Text::containsCI(text, QStringLiteral("not found")) && !isDocument(status, text))
            return {kNotFound, status};
        conn->Disconnect();
        return {text, status};
    } catch (const ReplyTooLargeException&) {
        return refused(limit);
    } catch (const std::exception&) {
        return {kNetwork};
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
        QByteArray body = conn->SendSync(method, url, RequestTimeout, ReplyLimits::DataApi.bytes);
        conn->Disconnect();
        return body;
    } catch (const ReplyTooLargeException&) {
        // Told here; the callers read the answer as the failure it is.
        return refused(ReplyLimits::DataApi).text.toUtf8();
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
    return get(file, baseAddress, folder, true, limit).text;
}

Download download(const QString& file, const QString& baseAddress, const QString& folder, const ReplyLimit& limit) {
    return get(file, baseAddress, folder, true, limit);
}

QString HTTP_Get_noauth(const QString& file, const QString& baseAddress, const QString& folder,
                        const ReplyLimit& limit) {
    return get(file, baseAddress, folder, false, limit).text;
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
