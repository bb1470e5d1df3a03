#include "service/URLConnection.h"

#include "platform/Settings.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>

namespace {

int defaultPort(const QString& scheme) {
    if (scheme == u"https")
        return 443;
    if (scheme == u"http")
        return 80;
    return -1;
}

QSslConfiguration sslConfiguration() {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const QString caFile = Settings::get().caFile;
    if (!caFile.isEmpty())
        conf.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    return conf;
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

namespace URLOrigin {
bool same(const QUrl& a, const QUrl& b) {
    const QString sa = a.scheme().toLower();
    const QString sb = b.scheme().toLower();
    return !sa.isEmpty() && sa == sb && !a.host().isEmpty() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(sa)) == b.port(defaultPort(sb));
}
} // namespace URLOrigin

void URLConnection::ClearRequestHeaders() {
    m_headers.clear();
}

void URLConnection::RequestHeader(const QString& name, const QString& value) {
    const QByteArray key = name.toLatin1();
    m_headers.removeIf([&](const auto& h) { return h.first.compare(key, Qt::CaseInsensitive) == 0; });
    m_headers.append({key, value.toUtf8()});
}

bool URLConnection::HasRequestHeader(const QString& name) const {
    const QByteArray key = name.toLatin1();
    for (const auto& h : m_headers) {
        if (h.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void URLConnection::SetRequestContent(const QByteArray& content, const QString& mimeType) {
    m_content = content;
    m_contentType = mimeType;
    m_hasContent = true;
}

void URLConnection::Disconnect() {
    m_content.clear();
    m_contentType.clear();
    m_hasContent = false;
}

bool URLConnection::AuthenticationRequested(const QUrl&, const QString&, QString&, QString&) {
    return false;
}

QByteArray URLConnection::SendSync(const QString& method, const QString& urlText, std::chrono::milliseconds timeout) {
    m_status = 0;
    // The body belongs to this request alone, whatever happens to it.
    const bool hasContent = m_hasContent;
    const QByteArray content = m_content;
    const QString contentType = m_contentType;
    Disconnect();

    const QUrl url(urlText);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        throw NetworkException(QStringLiteral("Not an http(s) address"));
    if (hasDotSegment(url))
        throw NetworkException(QStringLiteral("The address holds a \".\" or \"..\" path segment"));

    QNetworkRequest request(url);
    for (const auto& h : m_headers)
        request.setRawHeader(h.first, h.second);
    if (hasContent)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setSslConfiguration(sslConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const bool hasAuthorization = HasRequestHeader(QStringLiteral("Authorization"));

    QNetworkAccessManager manager;
    bool answeredChallenge = false;
    bool refused = false; // aborted by us: refused redirect or time-out
    QString refusal;

    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                     [&](QNetworkReply* reply, QAuthenticator* authenticator) {
                         // A second challenge means the account was refused: asking again would only repeat it.
                         if (answeredChallenge)
                             return;
                         QString name;
                         QString password;
                         if (AuthenticationRequested(reply->url(), authenticator->realm(), name, password)) {
                             answeredChallenge = true;
                             authenticator->setUser(name);
                             authenticator->setPassword(password);
                         }
                     });

    const QByteArray verb = method.toUpper().toLatin1();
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

    QObject::connect(reply.get(), &QNetworkReply::redirected, [&](const QUrl& target) {
        const QUrl next = reply->url().resolved(target);
        const bool downgrade = reply->url().scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                               next.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
        const bool credentialled = hasAuthorization || answeredChallenge;
        if (downgrade || (credentialled && !URLOrigin::same(next, reply->url())) || hasDotSegment(next)) {
            refused = true;
            refusal = QStringLiteral("Redirect refused");
            reply->abort();
            return;
        }
        emit reply->redirectAllowed();
    });

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        refused = true;
        refusal = QStringLiteral("No reply within the time limit");
        reply->abort();
    });
    if (timeout.count() > 0)
        timer.start(timeout);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (refused)
        throw NetworkException(refusal);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkException(QStringLiteral("Request failed: ") + errorName(reply->error()));
    m_status = status.toInt();
    return reply->readAll();
}
