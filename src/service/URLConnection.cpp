#include "service/URLConnection.h"

#include "platform/Busy.h"
#include "platform/Settings.h"
#include "service/HttpReplyReader.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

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
    QByteArray verb;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool hasContent = false;
    QByteArray content;
    QString contentType;
};

struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray location;
    QByteArray challenge; // WWW-Authenticate
};

QString socketErrorName(QAbstractSocket::SocketError e) {
    const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(e);
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(e));
}

QByteArray hostHeader(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']'; // an IPv6 address
    const int port = url.port(-1);
    if (port >= 0 && port != defaultPort(url.scheme().toLower()))
        host += ':' + QByteArray::number(port);
    return host;
}

bool isHeaderName(const QByteArray& name) {
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// The request line and header fields. Framing (length, connection) is ours alone, and no caller's value may
// end a line: a line break in a value would let it add header fields of its own.
QByteArray requestHead(const Outgoing& out) {
    QByteArray target = out.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (out.url.hasQuery())
        target += '?' + out.url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = out.verb + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(out.url) + "\r\n";
    for (const auto& [name, value] : out.headers) {
        if (!isHeaderName(name) || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            throw NetworkException(QStringLiteral("A request header is not a valid header line"));
        static const QByteArrayView framing[] = {"Content-Length", "Transfer-Encoding", "Connection", "Host"};
        if (std::any_of(std::begin(framing), std::end(framing),
                        [&name = name](QByteArrayView f) { return f.compare(name, Qt::CaseInsensitive) == 0; }))
            continue;
        if (out.hasContent && name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (out.hasContent) {
        const QByteArray type = out.contentType.toLatin1();
        if (type.contains('\r') || type.contains('\n'))
            throw NetworkException(QStringLiteral("A request header is not a valid header line"));
        head += "Content-Type: " + type + "\r\n";
    }
    if (out.hasContent || out.verb == "POST" || out.verb == "PUT" || out.verb == "PATCH")
        head += "Content-Length: " + QByteArray::number(out.content.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

// One request on a connection of its own, and its reply. Nothing is ever sent twice: a connection that fails
// or ends before the reply is complete fails the request, whatever the server may have done with it.
Reply exchange(const Outgoing& out, const QDeadlineTimer& deadline) {
    const QByteArray head = requestHead(out);
    const bool tls = out.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const QString host = out.url.host();
    const quint16 port = quint16(out.url.port(defaultPort(out.url.scheme().toLower())));

    HttpReplyReader reader(out.verb == "HEAD");
    QString failure;
    bool done = false;
    QEventLoop loop;
    QTimer timer;
    // The connection is made plain first. For https it is handed to a TLS socket once the server has answered:
    // making a TLS socket loads the TLS backend, OpenSSL and its configuration, which a server that refuses or
    // cannot be reached (a program started offline) never needs.
    QTcpSocket tcp;
    std::unique_ptr<QSslSocket> tlsSocket;
    QAbstractSocket* socket = &tcp;

    const auto finish = [&](const QString& why) {
        if (done)
            return;
        done = true;
        failure = why;
        loop.quit();
    };
    const auto readAvailable = [&] {
        if (done)
            return;
        if (!reader.feed(socket->readAll()))
            finish(reader.error());
        else if (reader.complete())
            finish(QString());
    };
    const auto ended = [&] {
        readAvailable();
        if (!done)
            finish(reader.finish() ? QString() : reader.error());
    };
    const auto failed = [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            ended();
        else
            finish(QStringLiteral("Request failed: ") + socketErrorName(e));
    };
    const auto send = [&] {
        // Buffered until the connection (and its TLS handshake) is up.
        socket->write(head);
        if (!out.content.isEmpty())
            socket->write(out.content);
    };
    const auto listen = [&](QAbstractSocket* s) {
        QObject::connect(s, &QIODevice::readyRead, &loop, readAvailable);
        QObject::connect(s, &QAbstractSocket::disconnected, &loop, ended);
        QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, failed);
    };
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop,
                     [&] { finish(QStringLiteral("No reply within the time limit")); });
    if (!deadline.isForever())
        timer.start(std::max<qint64>(deadline.remainingTime(), 1));

    if (tls) {
        QObject::connect(&tcp, &QAbstractSocket::errorOccurred, &loop, failed);
        QObject::connect(&tcp, &QAbstractSocket::connected, &loop, [&] {
            QObject::disconnect(&tcp, nullptr, &loop, nullptr);
            // The TLS socket takes a copy of the connection's descriptor; the plain socket lets go of its own once
            // this signal has returned. Nothing can be read in between: the server waits for the TLS hello.
            const int descriptor = ::fcntl(int(tcp.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
            QMetaObject::invokeMethod(
                &tcp, [&tcp] { tcp.abort(); }, Qt::QueuedConnection);
            tlsSocket = std::make_unique<QSslSocket>();
            socket = tlsSocket.get();
            listen(socket);
            tlsSocket->setSslConfiguration(URLTls::configuration());
            tlsSocket->setPeerVerifyName(host);
            if (descriptor < 0 || !tlsSocket->setSocketDescriptor(descriptor)) {
                if (descriptor >= 0)
                    ::close(descriptor);
                finish(QStringLiteral("Request failed: ") + socketErrorName(QAbstractSocket::UnknownSocketError));
                return;
            }
            tlsSocket->startClientEncryption();
            send();
        });
        tcp.connectToHost(host, port);
    } else {
        listen(&tcp);
        tcp.connectToHost(host, port);
        send();
    }

    if (!done) {
        Busy::Wait wait;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    // The loop can also be ended from outside, when the program quits: the request then did not complete.
    if (!done)
        failure = QStringLiteral("The request was cancelled");
    for (QAbstractSocket* s : {static_cast<QAbstractSocket*>(&tcp), static_cast<QAbstractSocket*>(tlsSocket.get())}) {
        if (s) {
            QObject::disconnect(s, nullptr, nullptr, nullptr);
            s->abort();
        }
    }

    if (!failure.isEmpty())
        throw NetworkException(failure);
    Reply r;
    r.status = reader.status();
    r.body = reader.body();
    r.location = reader.header("Location");
    r.challenge = reader.header("WWW-Authenticate");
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
        if (!redirect || r.location.trimmed().isEmpty()) {
            finalUrl = out.url;
            return r;
        }
        if (hops >= kMaxRedirects)
            throw NetworkException(QStringLiteral("Too many redirects"));
        const QUrl next = out.url.resolved(QUrl::fromEncoded(r.location.trimmed()));
        const QString scheme = next.scheme().toLower();
        const bool downgrade = out.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme != u"https";
        if (!next.isValid() || next.host().isEmpty() || (scheme != u"https" && scheme != u"http") || downgrade ||
            !next.userInfo().isEmpty() || (credentialled && !URLOrigin::same(next, out.url)) || hasDotSegment(next))
            throw NetworkException(QStringLiteral("Redirect refused"));
        // As browsers do: "See Other", and a moved POST, continue as a GET without the body.
        if ((r.status == 303 && out.verb != "HEAD") || ((r.status == 301 || r.status == 302) && out.verb == "POST")) {
            out.verb = "GET";
            out.hasContent = false;
            out.content.clear();
        }
        out.url = next;
        if (deadline.hasExpired())
            throw NetworkException(QStringLiteral("No reply within the time limit"));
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

QByteArray URLConnection::SendSync(const QString& method, const QString& urlText, std::chrono::milliseconds timeout) {
    status_ = 0;
    // The body belongs to this request alone, whatever happens to it.
    Outgoing out;
    out.hasContent = hasContent_;
    out.content = content_;
    out.contentType = contentType_;
    Disconnect();

    out.url = QUrl(urlText);
    const QString scheme = out.url.scheme().toLower();
    if (!out.url.isValid() || out.url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        throw NetworkException(QStringLiteral("Not an http(s) address"));
    // Credentials go only as the caller sets them in headers, never from an address.
    if (!out.url.userInfo().isEmpty())
        throw NetworkException(QStringLiteral("The address holds credentials"));
    if (hasDotSegment(out.url))
        throw NetworkException(QStringLiteral("The address holds a \".\" or \"..\" path segment"));

    out.verb = method.toUpper().toLatin1();
    out.headers = headers_;
    const QDeadlineTimer deadline = timeout.count() > 0 ? QDeadlineTimer(timeout) : QDeadlineTimer::Forever;
    const bool credentialled = HasRequestHeader(QStringLiteral("Authorization"));
    QUrl finalUrl;
    Reply r = exchangeFollowing(out, credentialled, deadline, finalUrl);

    // A Basic challenge is put to the handler once; its answer repeats the request, and a second challenge is the
    // server's last word. Only a challenge from the request's own origin is answered.
    if (r.status == 401 && URLOrigin::same(finalUrl, out.url)) {
        const std::optional<QString> realm = basicRealm(r.challenge);
        QString name;
        QString password;
        if (realm && AuthenticationRequested(finalUrl, *realm, name, password)) {
            out.headers.removeIf(
                [](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
            out.headers.append({"Authorization", "Basic " + (name + u':' + password).toUtf8().toBase64()});
            if (deadline.hasExpired())
                throw NetworkException(QStringLiteral("No reply within the time limit"));
            r = exchangeFollowing(out, true, deadline, finalUrl);
        }
    }
    status_ = r.status;
    return r.body;
}
