#include "service/URLConnection.h"

#include "platform/Settings.h"
#include "service/HttpExchange.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <algorithm>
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

constexpr int kMaxRedirects = 20;

struct Outgoing {
    QUrl url;
    qsizetype maxReply = URLConnection::kDefaultMaxReply;
    QByteArray verb;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool hasContent = false;
    QByteArray content;
    QString contentType;
    bool text = false; // the body wanted as text
};

struct Reply {
    int status = 0;
    QByteArray body;
    QString text; // the body, when it was wanted as text
    QByteArray location;
    QByteArray challenge; // WWW-Authenticate
    // Why no reply counts (empty: it does), and whether that was a body over the limit.
    QString failure;
    bool tooLarge = false;
};

Reply failedReply(QString why, bool tooLarge = false) {
    Reply r;
    r.failure = std::move(why);
    r.tooLarge = tooLarge;
    return r;
}

// One request on a connection of its own, and its reply. Nothing is ever sent twice: a connection that fails
// or ends before the reply is complete fails the request, whatever the server may have done with it.
Reply exchange(const Outgoing& out, const QDeadlineTimer& deadline) {
    HttpExchange::Head head;
    head.verb = out.verb;
    head.target = out.url.path(QUrl::FullyEncoded).toLatin1();
    if (out.url.hasQuery())
        head.target += '?' + out.url.query(QUrl::FullyEncoded).toLatin1();
    const bool tls = out.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const int port = out.url.port(defaultPort(out.url.scheme().toLower()));
    head.hostHeader = HttpExchange::hostHeader(out.url.host(QUrl::FullyEncoded), port, tls);
    head.headers = out.headers;
    head.hasContent = out.hasContent;
    head.contentLength = out.content.size();
    head.contentType = out.contentType.toLatin1();
    const QByteArray request = HttpExchange::requestHead(head);

    HttpExchange x;
    x.setMaxBody(out.maxReply);
    x.setTextBody(out.text);
    x.start({out.url.host(), quint16(port), tls}, request, out.content, out.verb == "HEAD", deadline);
    x.wait();
    if (x.failure() != HttpExchange::Failure::None)
        return failedReply(x.failureText(), x.reply().tooLarge());
    Reply r;
    r.status = x.reply().status();
    r.body = x.reply().body();
    r.text = x.reply().text();
    r.location = x.reply().header("Location");
    r.challenge = x.reply().header("WWW-Authenticate");
    return r;
}

// Follows redirects when safe: never from https to http, never to an address with credentials or a "." or ".."
// segment, and while the request carries credentials only within its origin. Answers the final reply and sets
// finalUrl to where it came from.
Reply exchangeFollowing(Outgoing out, bool credentialled, const QDeadlineTimer& deadline, QUrl& finalUrl) {
    for (int hops = 0;; ++hops) {
        Reply r = exchange(out, deadline);
        const bool redirect =
            r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 || r.status == 308;
        if (!r.failure.isEmpty() || !redirect || r.location.trimmed().isEmpty()) {
            finalUrl = out.url;
            return r;
        }
        if (hops >= kMaxRedirects)
            return failedReply(QStringLiteral("Too many redirects"));
        const QUrl next = out.url.resolved(QUrl::fromEncoded(r.location.trimmed()));
        const QString scheme = next.scheme().toLower();
        const bool downgrade = out.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme != u"https";
        if (!next.isValid() || next.host().isEmpty() || (scheme != u"https" && scheme != u"http") || downgrade ||
            !next.userInfo().isEmpty() || (credentialled && !URLOrigin::same(next, out.url)) || hasDotSegment(next))
            return failedReply(QStringLiteral("Redirect refused"));
        // As browsers do: "See Other", and a moved POST, continue as a GET without the body.
        if ((r.status == 303 && out.verb != "HEAD") || ((r.status == 301 || r.status == 302) && out.verb == "POST")) {
            out.verb = "GET";
            out.hasContent = false;
            out.content.clear();
        }
        out.url = next;
        if (deadline.hasExpired())
            return failedReply(QStringLiteral("No reply within the time limit"));
    }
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

struct URLConnection::Answer {
    QByteArray body;
    QString text;
    QString failure; // empty when the request got its reply
    bool tooLarge = false;
};

QByteArray URLConnection::SendSync(const QString& method, const QString& url, std::chrono::milliseconds timeout,
                                   qsizetype maxReply) {
    return orThrow(send(method, url, timeout, maxReply, false)).body;
}

std::optional<QByteArray> URLConnection::TrySendSync(const QString& method, const QString& url,
                                                     std::chrono::milliseconds timeout, qsizetype maxReply,
                                                     bool* tooLarge) {
    Answer a = send(method, url, timeout, maxReply, false);
    return succeeded(a, tooLarge) ? std::optional<QByteArray>(std::move(a.body)) : std::nullopt;
}

std::optional<QString> URLConnection::TrySendSyncText(const QString& method, const QString& url,
                                                      std::chrono::milliseconds timeout, qsizetype maxReply,
                                                      bool* tooLarge) {
    Answer a = send(method, url, timeout, maxReply, true);
    return succeeded(a, tooLarge) ? std::optional<QString>(std::move(a.text)) : std::nullopt;
}

bool URLConnection::succeeded(const Answer& a, bool* tooLarge) {
    if (tooLarge)
        *tooLarge = a.tooLarge;
    return a.failure.isEmpty();
}

URLConnection::Answer URLConnection::orThrow(Answer a) {
    if (a.tooLarge)
        throw ReplyTooLargeException(a.failure);
    if (!a.failure.isEmpty())
        throw NetworkException(a.failure);
    return a;
}

URLConnection::Answer URLConnection::send(const QString& method, const QString& urlText,
                                          std::chrono::milliseconds timeout, qsizetype maxReply, bool text) {
    status_ = 0;
    // The body belongs to this request alone, whatever happens to it.
    Outgoing out;
    out.hasContent = hasContent_;
    out.content = content_;
    out.contentType = contentType_;
    Disconnect();

    // Every way out, a failure included, goes through here; only a reply that counts sets the status.
    const auto answer = [this](Reply r) -> Answer {
        if (r.failure.isEmpty())
            status_ = r.status;
        return {std::move(r.body), std::move(r.text), std::move(r.failure), r.tooLarge};
    };
    out.url = QUrl(urlText);
    const QString scheme = out.url.scheme().toLower();
    if (!out.url.isValid() || out.url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return answer(failedReply(QStringLiteral("Not an http(s) address")));
    // Credentials go only as the caller sets them in headers, never from an address.
    if (!out.url.userInfo().isEmpty())
        return answer(failedReply(QStringLiteral("The address holds credentials")));
    if (hasDotSegment(out.url))
        return answer(failedReply(QStringLiteral("The address holds a \".\" or \"..\" path segment")));

    out.maxReply = maxReply;
    out.text = text;
    out.verb = method.toUpper().toLatin1();
    out.headers = headers_;
    const QDeadlineTimer deadline = timeout.count() > 0 ? QDeadlineTimer(timeout) : QDeadlineTimer::Forever;
    const bool credentialled = HasRequestHeader(QStringLiteral("Authorization"));
    QUrl finalUrl;
    // A request the exchange cannot even write (a header value with a line break) is rare: it still throws
    // there, and is answered as any other failure.
    try {
        Reply r = exchangeFollowing(out, credentialled, deadline, finalUrl);

        // A Basic challenge is put to the handler once; its answer repeats the request, and a second challenge is
        // the server's last word. Only a challenge from the request's own origin is answered.
        if (r.failure.isEmpty() && r.status == 401 && URLOrigin::same(finalUrl, out.url)) {
            const std::optional<QString> realm = basicRealm(r.challenge);
            QString name;
            QString password;
            if (realm && AuthenticationRequested(finalUrl, *realm, name, password)) {
                out.headers.removeIf(
                    [](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
                out.headers.append({"Authorization", "Basic " + (name + u':' + password).toUtf8().toBase64()});
                if (deadline.hasExpired())
                    return answer(failedReply(QStringLiteral("No reply within the time limit")));
                r = exchangeFollowing(out, true, deadline, finalUrl);
            }
        }
        return answer(std::move(r));
    } catch (const NetworkException& e) {
        return answer(failedReply(e.message()));
    }
}
