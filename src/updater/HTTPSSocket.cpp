#include "updater/HTTPSSocket.h"

#include "platform/Exceptions.h"
#include "service/HttpExchange.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <exception>
#include <utility>

namespace Rore {

namespace {

QByteArray md5Hex(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// One challenge of a WWW-Authenticate field: its scheme and parameters (names in lower case).
struct Challenge {
    QString scheme;
    QHash<QString, QString> params;
};

// The Basic or Digest challenges of an answer, in the order the server gave them.
QList<Challenge> challengesOf(const InternetHeaders& headers) {
    static const QRegularExpression start(QStringLiteral(R"(^\s*(Basic|Digest)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression param(
        QStringLiteral(R"rx(([A-Za-z0-9_-]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^\s,]*)))rx"));
    QList<Challenge> out;
    for (const auto& [name, value] : headers) {
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        const QString text = QString::fromLatin1(value);
        const QRegularExpressionMatch m = start.match(text);
        if (!m.hasMatch())
            continue;
        Challenge c;
        c.scheme = m.captured(1).toLower();
        auto it = param.globalMatch(text, m.capturedEnd(0));
        while (it.hasNext()) {
            const QRegularExpressionMatch p = it.next();
            QString v = p.captured(2).isNull() ? p.captured(3) : p.captured(2);
            v.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
            c.params.insert(p.captured(1).toLower(), v);
        }
        out << c;
    }
    return out;
}

QByteArray quoted(const QString& v) {
    QByteArray q = v.toUtf8();
    q.replace('\\', "\\\\");
    q.replace('"', "\\\"");
    return '"' + q + '"';
}

QByteArray randomHex(int bytes) {
    // The system's cryptographic source: a client nonce must not be guessable.
    QByteArray b(bytes, '\0');
    for (char& c : b)
        c = char(QRandomGenerator::system()->bounded(256));
    return b.toHex();
}

// The Authorization field for a challenge (RFC 2617); empty for one this client cannot answer.
QByteArray authorization(const Challenge& c, const QString& name, const QString& password, const QByteArray& method,
                         const QByteArray& uri) {
    if (c.scheme == u"basic")
        return "Basic " + (name + u':' + password).toUtf8().toBase64();
    const QString algorithm = c.params.value(QStringLiteral("algorithm"), QStringLiteral("MD5"));
    const bool sess = algorithm.compare(u"MD5-sess", Qt::CaseInsensitive) == 0;
    if (!sess && algorithm.compare(u"MD5", Qt::CaseInsensitive) != 0)
        return {};
    const QString realm = c.params.value(QStringLiteral("realm"));
    const QByteArray nonce = c.params.value(QStringLiteral("nonce")).toUtf8();
    const QStringList qops = c.params.value(QStringLiteral("qop")).split(u',', Qt::SkipEmptyParts);
    const bool qopAuth = std::any_of(qops.begin(), qops.end(), [](const QString& q) { return q.trimmed() == u"auth"; });
    if (!qops.isEmpty() && !qopAuth)
        return {}; // only auth-int offered: it would need the body's digest
    const QByteArray cnonce = randomHex(8);
    const QByteArray nc = "00000001";
    QByteArray ha1 = md5Hex(name.toUtf8() + ':' + realm.toUtf8() + ':' + password.toUtf8());
    if (sess)
        ha1 = md5Hex(ha1 + ':' + nonce + ':' + cnonce);
    const QByteArray ha2 = md5Hex(method + ':' + uri);
    const QByteArray response = qopAuth ? md5Hex(ha1 + ':' + nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                                        : md5Hex(ha1 + ':' + nonce + ':' + ha2);
    QByteArray field = "Digest username=" + quoted(name) + ", realm=" + quoted(realm) +
                       ", nonce=" + quoted(QString::fromUtf8(nonce)) + ", uri=" + quoted(QString::fromLatin1(uri)) +
                       ", response=\"" + response + '"';
    if (c.params.contains(QStringLiteral("algorithm")))
        field += ", algorithm=" + algorithm.toLatin1();
    if (qopAuth)
        field += ", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + '"';
    if (c.params.contains(QStringLiteral("opaque")))
        field += ", opaque=" + quoted(c.params.value(QStringLiteral("opaque")));
    return field;
}

} // namespace

struct HTTPSSocket::Request {
    QByteArray method;
    QString url; // prepared: without credentials
    QUrl parsed;
    QByteArray target; // path and query
    Form form = Form::Page;
    QString file;
    bool blocking = false;
    bool withBody = false;
    std::chrono::milliseconds idle{0};
    bool authorizationSent = false;
    QByteArray authorization;
    bool ended = false;
    QByteArray result;
    std::exception_ptr raised; // by the authentication handler: passed on to the caller
};

HTTPSSocket::HTTPSSocket() = default;

HTTPSSocket::~HTTPSSocket() {
    Disconnect();
}

void HTTPSSocket::SetRequestHeader(const QString& name, const QString& value) {
    const QByteArray key = name.toLatin1();
    headers_.removeIf([&](const auto& h) { return h.first.compare(key, Qt::CaseInsensitive) == 0; });
    if (!value.isEmpty())
        headers_.append({key, value.toUtf8()});
}

void HTTPSSocket::ClearRequestHeaders() {
    headers_.clear();
}

QString HTTPSSocket::RequestHeader(const QString& name) const {
    for (const auto& h : headers_) {
        if (h.first.compare(name.toLatin1(), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(h.second);
    }
    return {};
}

void HTTPSSocket::SetRequestContent(const QByteArray& content, const QString& mimeType) {
    content_ = content;
    contentType_ = mimeType;
    hasContent_ = true;
}

void HTTPSSocket::SetSecure(QString& url) {
    if (ForceSecure) {
        secure_ = true;
        port_ = 443;
    } else {
        secure_ = url.trimmed().left(8).compare(u"https://", Qt::CaseInsensitive) == 0;
        port_ = secure_ ? 443 : 80;
    }
    SetRequestHeader(QStringLiteral("Cache-Control"), QStringLiteral("private, no-cache, max-age=0"));
    SetRequestHeader(QStringLiteral("Pragma"), QStringLiteral("no-cache"));
    static const QRegularExpression credentials(QStringLiteral(R"(^(https?://)([^:/\x20@]+):([^:/\x20@]*)@(.*))"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = credentials.match(url);
    if (m.hasMatch()) {
        Username = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
        Password = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
        url = m.captured(1) + m.captured(4);
    } else {
        Username.clear();
        Password.clear();
    }
}

void HTTPSSocket::Disconnect() {
    if (exchange_) {
        exchange_->Finished = nullptr;
        exchange_->Progress = nullptr;
        exchange_->abort();
        exchange_.release()->deleteLater();
    }
    if (request_)
        request_->ended = true;
}

void HTTPSSocket::begin(const QString& method, const QString& urlText, Form form, const QString& file, bool blocking) {
    Disconnect();
    errorCode_ = 0;
    status_ = 0;
    pageHeaders_.clear();
    errorMessage_.clear();
    QString url = urlText;
    SetSecure(url);

    auto r = std::make_unique<Request>();
    r->method = method.toUpper().toLatin1();
    r->url = url;
    r->form = form;
    r->file = file;
    r->blocking = blocking;
    r->withBody = hasContent_ && r->method != "GET" && r->method != "HEAD";
    // Read as scheme, host, port and path; a URL without a scheme names its host first.
    const QString trimmed = url.trimmed();
    r->parsed = QUrl(trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("http://") + trimmed);
    r->target = r->parsed.path(QUrl::FullyEncoded).toLatin1();
    if (r->target.isEmpty())
        r->target = "/";
    if (r->parsed.hasQuery())
        r->target += '?' + r->parsed.query(QUrl::FullyEncoded).toLatin1();
    request_ = std::move(r);
}

void HTTPSSocket::send(bool withAuthorization) {
    Request& r = *request_;
    HttpExchange::Head head;
    head.verb = r.method;
    head.target = r.target;
    const int port = r.parsed.port(port_);
    head.hostHeader = HttpExchange::hostHeader(r.parsed.host(QUrl::FullyEncoded), port, secure_);
    head.headers = headers_;
    if (withAuthorization) {
        head.headers.removeIf([](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
        head.headers.append({"Authorization", r.authorization});
    }
    head.hasContent = r.withBody;
    head.contentLength = r.withBody ? content_.size() : 0;
    head.contentType = contentType_.toLatin1();

    exchange_ = std::make_unique<HttpExchange>();
    exchange_->setMaxBody(qsizetype(MaxContentBytes));
    exchange_->Progress = [this](qint64 received, qint64 total) {
        if (ReceiveProgress && request_ && !request_->blocking)
            ReceiveProgress(*this, received, total);
    };
    exchange_->Finished = [this] { exchangeEnded(); };
    if (!r.parsed.isValid() || r.parsed.host().isEmpty()) {
        errorCode_ = kErrorConnection + 2; // host not found
        errorMessage_ = QStringLiteral("Not an http(s) address");
        complete();
        return;
    }
    const QByteArray requestHead = HttpExchange::requestHead(head);
    exchange_->start({r.parsed.host(), quint16(port), secure_}, requestHead, r.withBody ? content_ : QByteArray(),
                     r.method == "HEAD", QDeadlineTimer::Forever, r.idle);
}

bool HTTPSSocket::answerChallenge(const InternetHeaders& headers) {
    Request& r = *request_;
    const QList<Challenge> challenges = challengesOf(headers);
    if (challenges.isEmpty())
        return false;
    const Challenge& c = challenges.first();
    QString name;
    QString password;
    bool answered = false;
    if (AuthenticationRequired)
        answered = AuthenticationRequired(*this, c.params.value(QStringLiteral("realm")), headers, name, password);
    if (!answered) {
        // Credentials from the address go over a secure connection only: a plain one would show them to anyone
        // on the way (Basic) or to a server that merely pretends to be the one asked (Digest).
        if (Username.isEmpty() || !secure_)
            return false;
        name = Username;
        password = Password;
    }
    if (!request_ || request_.get() != &r)
        return false; // the handler started another request
    r.authorization = authorization(c, name, password, r.method, r.target);
    return !r.authorization.isEmpty();
}

void HTTPSSocket::exchangeEnded() {
    std::unique_ptr<HttpExchange> x = std::move(exchange_);
    x->Finished = nullptr;
    x->Progress = nullptr;
    Request& r = *request_;
    if (x->failure() != HttpExchange::Failure::None) {
        switch (x->failure()) {
        case HttpExchange::Failure::TimedOut:
            errorCode_ = kErrorTimedOut;
            break;
        case HttpExchange::Failure::Connection:
            errorCode_ = kErrorConnection + std::max(0, x->socketError());
            break;
        default:
            errorCode_ = kErrorReply;
            break;
        }
        errorMessage_ = x->failureText();
        status_ = x->reply().status();
        pageHeaders_ = x->reply().headers();
        x.release()->deleteLater();
        complete();
        return;
    }
    status_ = x->reply().status();
    pageHeaders_ = x->reply().headers();
    if (status_ == 401 && !r.authorizationSent) {
        const Request* asked = &r;
        bool answered = false;
        try {
            answered = answerChallenge(pageHeaders_);
        } catch (...) {
            // The handler's error goes to the caller of the request, which ends with the server's 401.
            if (request_.get() == asked)
                r.raised = std::current_exception();
        }
        if (answered && request_.get() == asked && !r.ended) {
            r.authorizationSent = true;
            x.release()->deleteLater();
            status_ = 0;
            send(true);
            return;
        }
        if (request_.get() != asked || r.ended) {
            x.release()->deleteLater();
            return;
        }
    }
    QByteArray body = x->reply().body();
    x.release()->deleteLater();
    if (r.form == Form::File) {
        QFile out(r.file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(body) != body.size() || !out.flush()) {
            errorCode_ = kErrorFile;
            errorMessage_ = QStringLiteral("Could not write the file: ") + out.errorString();
        }
        body.clear();
    }
    r.authorization.clear();
    r.result = std::move(body);
    complete();
}

void HTTPSSocket::complete() {
    Request& r = *request_;
    r.ended = true;
    if (r.blocking)
        return;
    if (r.raised) {
        try {
            std::rethrow_exception(std::exchange(r.raised, nullptr));
        } catch (const std::exception& e) {
            Guard::reportUnhandled(e);
        } catch (...) {
            Guard::reportUnknown();
        }
    }
    // Last: a handler may start another request or let the socket go.
    if (errorCode_ != 0) {
        if (Error)
            Error(*this, errorCode_);
        return;
    }
    const QString url = r.url;
    switch (r.form) {
    case Form::Page:
        if (PageReceived)
            PageReceived(*this, url, status_, pageHeaders_, r.result);
        break;
    case Form::File:
        if (DownloadComplete)
            DownloadComplete(*this, url, status_, pageHeaders_, r.file);
        break;
    case Form::Headers:
        if (HeadersReceived)
            HeadersReceived(*this, pageHeaders_, status_);
        break;
    }
}

void HTTPSSocket::waitForEnd() {
    Request* r = request_.get();
    // The exchange ends at most twice (a repeat with credentials); each is waited for on its own loop.
    while (!r->ended && exchange_ && request_.get() == r) {
        exchange_->wait();
        if (exchange_ && exchange_->failure() == HttpExchange::Failure::Cancelled) {
            // The program is quitting: the request did not complete.
            errorCode_ = kErrorConnection;
            errorMessage_ = exchange_->failureText();
            r->ended = true;
        }
    }
    if (request_.get() == r && r->raised)
        std::rethrow_exception(std::exchange(r->raised, nullptr));
}

// --- The forms ---

namespace {
std::chrono::milliseconds idleOf(int timeoutSeconds) {
    return std::chrono::milliseconds(timeoutSeconds > 0 ? qint64(timeoutSeconds) * 1000 : 0);
}
} // namespace

QByteArray HTTPSSocket::SendRequest(const QString& method, const QString& url, int timeoutSeconds) {
    begin(method, url, Form::Page, {}, true);
    request_->idle = idleOf(timeoutSeconds);
    send(false);
    waitForEnd();
    return errorCode_ == 0 ? request_->result : QByteArray();
}

bool HTTPSSocket::SendRequest(const QString& method, const QString& url, const QString& file, int timeoutSeconds) {
    begin(method, url, Form::File, file, true);
    request_->idle = idleOf(timeoutSeconds);
    send(false);
    waitForEnd();
    return errorCode_ == 0;
}

QByteArray HTTPSSocket::Get(const QString& url, int timeoutSeconds) {
    return SendRequest(QStringLiteral("GET"), url, timeoutSeconds);
}

bool HTTPSSocket::Get(const QString& url, const QString& file, int timeoutSeconds) {
    return SendRequest(QStringLiteral("GET"), url, file, timeoutSeconds);
}

InternetHeaders HTTPSSocket::GetHeaders(const QString& url, int timeoutSeconds) {
    begin(QStringLiteral("HEAD"), url, Form::Headers, {}, true);
    request_->idle = idleOf(timeoutSeconds);
    send(false);
    waitForEnd();
    return pageHeaders_;
}

QByteArray HTTPSSocket::Post(const QString& url, int timeoutSeconds) {
    return SendRequest(QStringLiteral("POST"), url, timeoutSeconds);
}

void HTTPSSocket::SendRequest(const QString& method, const QString& url) {
    begin(method, url, Form::Page, {}, false);
    send(false);
}

void HTTPSSocket::SendRequest(const QString& method, const QString& url, const QString& file) {
    begin(method, url, Form::File, file, false);
    send(false);
}

void HTTPSSocket::Get(const QString& url) {
    SendRequest(QStringLiteral("GET"), url);
}

void HTTPSSocket::Get(const QString& url, const QString& file) {
    SendRequest(QStringLiteral("GET"), url, file);
}

void HTTPSSocket::GetHeaders(const QString& url) {
    begin(QStringLiteral("HEAD"), url, Form::Headers, {}, false);
    send(false);
}

void HTTPSSocket::Post(const QString& url) {
    SendRequest(QStringLiteral("POST"), url);
}

} // namespace Rore
