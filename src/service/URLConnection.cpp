#include "service/URLConnection.h"

#include "platform/Settings.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

int defaultPort(const QString& scheme) {
    if (scheme == u"https")
        return 443;
    if (scheme == u"http")
        return 80;
    return -1;
}

// A path segment "." or ".." would let a segment built from data climb out of its folder, and it cannot be
// escaped: URL parsers decode "%2E" back to ".".
bool hasDotSegment(const QUrl& url) {
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/');
    for (const QString& s : segments) {
        if (s == u"." || s == u"..")
            return true;
    }
    return false;
}

QString errorName(QNetworkReply::NetworkError e) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(e);
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(e));
}

} // namespace

namespace URLTls {
QSslConfiguration configuration() {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const QString caFile = Settings::get().caFile;
    if (!caFile.isEmpty())
        conf.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    return conf;
}
} // namespace URLTls

namespace URLOrigin {
bool same(const QUrl& a, const QUrl& b) {
    const QString sa = a.scheme().toLower();
    const QString sb = b.scheme().toLower();
    return !sa.isEmpty() && sa == sb && !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(sa)) == b.port(defaultPort(sb));
}
} // namespace URLOrigin

void URLConnection::ClearRequestHeaders() {
    headers_.clear();
}

void URLConnection::RequestHeader(const QString& name, const QString& value) {
    const QByteArray key = name.toLatin1();
    headers_.removeIf([&](const auto& h) { return h.first.compare(key, Qt::CaseInsensitive) == 0; });
    headers_.append({key, value.toUtf8()});
}

bool URLConnection::HasRequestHeader(const QString& name) const {
    const QByteArray key = name.toLatin1();
    for (const auto& h : headers_) {
        if (h.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void URLConnection::SetRequestContent(const QByteArray& content, const QString& mimeType) {
    content_ = content;
    contentType_ = mimeType;
    hasContent_ = true;
}

void URLConnection::Disconnect() {
    content_.clear();
    contentType_.clear();
    hasContent_ = false;
}

bool URLConnection::AuthenticationRequested(const QUrl&, const QString&, QString&, QString&) {
    return false;
}

namespace {

// One exchange on its own network session, redirects included.
struct Exchange {
    QByteArray body;
    QVariant status;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray challenge; // WWW-Authenticate of the final reply
    QUrl finalUrl;
};

Exchange exchange(const QNetworkRequest& request, const QByteArray& verb, bool hasContent, const QByteArray& content,
                  bool credentialled, const QDeadlineTimer& deadline) {
    QNetworkAccessManager manager;
    QNetworkReply* raw = nullptr;
    if (verb == "GET" && !hasContent)
        raw = manager.get(request);
    else if (verb == "POST")
        raw = manager.post(request, content); // always sends a Content-Length, also for no body
    else if (verb == "DELETE" && !hasContent)
        raw = manager.deleteResource(request);
    else
        raw = manager.sendCustomRequest(request, verb, content);
    const std::unique_ptr<QNetworkReply> reply(raw);

    QString refusal;
    QUrl current = request.url(); // the reply's own url already names the target when redirected() arrives
    QObject::connect(reply.get(), &QNetworkReply::redirected, [&](const QUrl& target) {
        const QUrl next = current.resolved(target);
        const bool downgrade = current.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                               next.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
        if (downgrade || (credentialled && !URLOrigin::same(next, current)) || hasDotSegment(next)) {
            refusal = QStringLiteral("Redirect refused");
            reply->abort();
            return;
        }
        current = next;
        emit reply->redirectAllowed();
    });

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        refusal = QStringLiteral("No reply within the time limit");
        reply->abort();
    });
    if (!deadline.isForever())
        timer.start(std::max<qint64>(deadline.remainingTime(), 1));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (!refusal.isEmpty())
        throw NetworkException(refusal);
    Exchange ex;
    ex.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    ex.error = reply->error();
    if (!ex.status.isValid())
        throw NetworkException(QStringLiteral("Request failed: ") + errorName(ex.error));
    ex.body = reply->readAll();
    ex.challenge = reply->rawHeader("WWW-Authenticate");
    ex.finalUrl = current;
    return ex;
}

// The realm of a Basic challenge; nullopt for any other kind of challenge.
std::optional<QString> basicRealm(const QByteArray& challenge) {
    static const QRegularExpression basic(QStringLiteral("^\\s*Basic\\b(?:.*\\brealm=\"([^\"]*)\")?"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = basic.match(QString::fromLatin1(challenge));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

} // namespace

QByteArray URLConnection::SendSync(const QString& method, const QString& urlText, std::chrono::milliseconds timeout) {
    status_ = 0;
    // The body belongs to this request alone, whatever happens to it.
    const bool hasContent = hasContent_;
    const QByteArray content = content_;
    const QString contentType = contentType_;
    Disconnect();

    const QUrl url(urlText);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        throw NetworkException(QStringLiteral("Not an http(s) address"));
    // Credentials go only as the caller sets them in headers, never from an address.
    if (!url.userInfo().isEmpty())
        throw NetworkException(QStringLiteral("The address holds credentials"));
    if (hasDotSegment(url))
        throw NetworkException(QStringLiteral("The address holds a \".\" or \"..\" path segment"));

    QNetworkRequest request(url);
    for (const auto& h : headers_)
        request.setRawHeader(h.first, h.second);
    if (hasContent)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setSslConfiguration(URLTls::configuration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Credentials are ours to give, request by request: Qt's own cache and challenge answers stay out of it.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    const QByteArray verb = method.toUpper().toLatin1();
    const QDeadlineTimer deadline = timeout.count() > 0 ? QDeadlineTimer(timeout) : QDeadlineTimer::Forever;
    const bool credentialled = HasRequestHeader(QStringLiteral("Authorization"));
    Exchange ex = exchange(request, verb, hasContent, content, credentialled, deadline);

    // A Basic challenge is put to the handler once; its answer repeats the request, and a second challenge is the
    // server's last word. Only a challenge from the request's own origin is answered.
    if (ex.status.toInt() == 401 && URLOrigin::same(ex.finalUrl, url)) {
        const std::optional<QString> realm = basicRealm(ex.challenge);
        QString name;
        QString password;
        if (realm && AuthenticationRequested(ex.finalUrl, *realm, name, password)) {
            request.setRawHeader("Authorization", "Basic " + (name + u':' + password).toUtf8().toBase64());
            if (deadline.hasExpired())
                throw NetworkException(QStringLiteral("No reply within the time limit"));
            ex = exchange(request, verb, hasContent, content, true, deadline);
        }
    }
    status_ = ex.status.toInt();
    return ex.body;
}
