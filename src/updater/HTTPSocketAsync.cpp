#include "updater/HTTPSocketAsync.h"

#include "platform/Busy.h"
#include "platform/ModuleState.h"
#include "platform/Ui.h"
#include "service/URLConnection.h"
#include "updater/Rore.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

namespace Rore {

std::chrono::milliseconds HTTPSocketAsync::RequestTimeout{60000};

namespace {

const bool registered =
    (ModuleState::registerReset([] { HTTPSocketAsync::RequestTimeout = std::chrono::milliseconds(60000); }), true);

QString errorName(QNetworkReply::NetworkError e) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(e);
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(e));
}

// A connection's failure in words.
QString describe(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The server refused the connection.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection before its answer was complete.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server's name could not be found.");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The connection to the server timed out.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("No secure connection could be made: the server's certificate was not accepted.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not available.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy server could not be used.");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("The server's answer could not be read.");
    default:
        return QStringLiteral("The connection to the server failed.");
    }
}

bool isHttpScheme(const QUrl& url) {
    const QString s = url.scheme().toLower();
    return s == u"http" || s == u"https";
}

// The charset a reply names in its Content-Type, when the program knows that encoding.
QByteArray charsetOf(const QNetworkReply& reply) {
    static const QRegularExpression rx(QStringLiteral(R"(;\s*charset\s*=\s*"?([^";\s]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString type = QString::fromLatin1(reply.rawHeader("Content-Type"));
    const QRegularExpressionMatch m = rx.match(type);
    if (!m.hasMatch())
        return {};
    const QByteArray name = m.captured(1).toLatin1();
    return QStringDecoder(name.constData()).isValid() ? name : QByteArray();
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString EncodedText::toString() const {
    if (!encoding.isEmpty()) {
        QStringDecoder decoder(encoding.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

struct HTTPSocketAsync::Outcome {
    enum class Kind { Content, File, Error } kind = Kind::Error;
    QString url;
    int status = 0;
    EncodedText content;
    QString file;
    QString error;
    int errorNumber = 0;
};

HTTPSocketAsync::HTTPSocketAsync()
    : nam_(new QNetworkAccessManager()), timer_(new QTimer(this)), rateTimer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { failNow(timeLimitText(), QNetworkReply::TimeoutError); });
    connect(rateTimer_, &QTimer::timeout, this, [this] {
        if (windowBytes_ < MinWindowBytes) {
            failNow(tooSlowText(), QNetworkReply::TimeoutError);
            return;
        }
        windowBytes_ = 0;
    });
    connect(nam_, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply* reply, QAuthenticator* auth) {
                if (reply != reply_ || authAnswered_)
                    return; // asked once per request: a second demand is the server's last word
                authAnswered_ = true;
                QString name;
                QString password;
                if (AuthenticationRequested && AuthenticationRequested(*this, auth->realm(), name, password)) {
                    auth->setUser(name);
                    auth->setPassword(password);
                    return;
                }
                // The address's own credentials, to the address's own server, and over TLS only.
                const QUrl at = reply->url();
                if (!urlUser_.isEmpty() && at.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                    URLOrigin::same(at, requestedOrigin_)) {
                    auth->setUser(urlUser_);
                    auth->setPassword(urlPassword_);
                }
            });
}

HTTPSocketAsync::~HTTPSocketAsync() {
    Disconnect();
    // The manager owns the replies; one may still be inside its own signal when its owner lets go of us.
    nam_->deleteLater();
}

void HTTPSocketAsync::RequestHeader(const QString& name, const QString& value) {
    headers_.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers_.append({name, value});
}

QString HTTPSocketAsync::RequestHeaderValue(const QString& name) const {
    for (const auto& h : headers_) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

void HTTPSocketAsync::Disconnect() {
    timer_->stop();
    rateTimer_->stop();
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    if (file_) {
        file_->close();
        file_.reset();
    }
    buffer_.clear();
    syncOutcome_.reset();
}

void HTTPSocketAsync::SetSecure(QString& url) {
    headers_.clear();
    RequestHeader(QStringLiteral("Cache-Control"), QStringLiteral("private, no-cache, max-age=0"));
    RequestHeader(QStringLiteral("Pragma"), QStringLiteral("no-cache"));
    requestedUrl_ = StripURLCredentials(url);
}

void HTTPSocketAsync::Get(const QString& url, bool allowRedirect) {
    start(url, nullptr, allowRedirect, RequestTimeout);
}

void HTTPSocketAsync::Get(const QString& url, const QString& file, bool allowRedirect) {
    start(url, &file, allowRedirect, RequestTimeout);
}

void HTTPSocketAsync::start(const QString& urlText, const QString* file, bool allowRedirect,
                            std::chrono::milliseconds timeout) {
    allowRedirection_ = allowRedirect;
    Disconnect();
    QString url = urlText;
    SetSecure(url);
    QUrl target(url);
    if (!target.isValid() || target.host().isEmpty() || !isHttpScheme(target))
        throw NetworkException(QStringLiteral("Not an http(s) address"));
    // The credentials of an address stay with this request: kept apart from the address (so nothing sends them
    // unasked), and nothing of an earlier request (its connections, the credentials it used) is kept.
    urlUser_ = target.userName(QUrl::FullyDecoded);
    urlPassword_ = target.password(QUrl::FullyDecoded);
    target.setUserInfo(QString());
    requestedOrigin_ = target;
    authAnswered_ = false;
    nam_->clearAccessCache();

    status_ = 0;
    received_ = 0;
    redirects_ = 0;
    failure_.clear();
    failureNumber_ = 0;
    currentUrl_ = target;
    filePath_.clear();
    if (file) {
        auto out = std::make_unique<QFile>(*file);
        if (!out->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw IOException(QStringLiteral("Could not write the file: ") + out->errorString());
        file_ = std::move(out);
        filePath_ = *file;
    }

    timeout_ = timeout;
    windowBytes_ = 0;
    // An answer kept in memory has one deadline from here, whatever redirects it takes: a host that sends each
    // redirect just inside the limit cannot hold the request for the limit once per redirect. A download's bound
    // is its lowest rate, which runs from here across redirects too.
    if (file_)
        rateTimer_->start(RateWindow);
    else
        timer_->start(timeout_);
    send(target);
}

void HTTPSocketAsync::send(const QUrl& target) {
    QNetworkRequest request(target);
    for (const auto& h : headers_)
        request.setRawHeader(h.first.toLatin1(), h.second.toUtf8());
    request.setSslConfiguration(URLTls::configuration());
    // Redirects are followed here, one request at a time, so that each is checked and counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);

    QNetworkReply* reply = nam_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // An answer that announces more than is accepted is refused before any of it is taken.
        bool known = false;
        const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&known);
        if (known && !isRedirect(*reply) && announced > (file_ ? MaxFileBytes : MaxContentBytes))
            failNow(tooLargeText(), QNetworkReply::UnknownContentError);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (isRedirect(*reply))
            return; // a redirect's own body is nobody's answer
        const QByteArray chunk = reply->readAll();
        received_ += chunk.size();
        if (received_ > (file_ ? MaxFileBytes : MaxContentBytes)) {
            failNow(tooLargeText(), QNetworkReply::UnknownContentError);
            return;
        }
        if (file_) {
            windowBytes_ += chunk.size();
            if (file_->write(chunk) != chunk.size()) {
                failNow(QStringLiteral("Could not write the file: ") + file_->errorString(),
                        QNetworkReply::UnknownContentError);
                return;
            }
            // A download fails on silence, not on its length.
            if (!chunk.isEmpty())
                timer_->start(timeout_);
            return;
        }
        buffer_ += chunk;
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (ReceivingProgressed && !sync_ && !isRedirect(*reply))
            ReceivingProgressed(*this, received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
    // A download fails on silence: each request of it, redirected or not, has the time limit to begin answering.
    if (file_)
        timer_->start(timeout_);
}

bool HTTPSocketAsync::isRedirect(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
           !reply.rawHeader("Location").trimmed().isEmpty();
}

// Follows an answer that sends the request elsewhere, when it is one: true when the next request has been sent
// (or the refusal recorded in the outcome).
bool HTTPSocketAsync::followRedirect(QNetworkReply& reply, Outcome& o) {
    if (!failure_.isEmpty() || !isRedirect(reply))
        return false;
    const QUrl next = currentUrl_.resolved(QUrl::fromEncoded(reply.rawHeader("Location").trimmed()));
    if (!allowRedirection_) {
        // Not followed: the owner learns where the answer would have come from, with no content.
        o.kind = file_ ? Outcome::Kind::File : Outcome::Kind::Content;
        o.url = StripURLCredentials(next.toString());
        o.status = 302;
        return true;
    }
    // Never from https to plain http, never to another kind of address, and not without end.
    const bool downgrade = currentUrl_.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                           next.scheme().compare(u"https", Qt::CaseInsensitive) != 0;
    if (downgrade || !isHttpScheme(next) || !next.isValid() || next.host().isEmpty()) {
        o.error = QStringLiteral("Redirect refused: the server sent the request on to an address the updater does "
                                 "not follow.");
        o.errorNumber = QNetworkReply::InsecureRedirectError;
        return true;
    }
    if (++redirects_ > kMaxRedirects) {
        o.error = QStringLiteral("Too many redirects: the server kept sending the request elsewhere.");
        o.errorNumber = QNetworkReply::TooManyRedirectsError;
        return true;
    }
    reply.deleteLater();
    currentUrl_ = next;
    received_ = 0;
    buffer_.clear();
    if (file_ && (!file_->resize(0) || !file_->seek(0))) {
        o.error = QStringLiteral("Could not write the file: ") + file_->errorString();
        o.errorNumber = QNetworkReply::UnknownContentError;
        return true;
    }
    send(next);
    return true;
}

QString HTTPSocketAsync::tooSlowText() const {
    const QString least = MinWindowBytes % 1024 == 0 && MinWindowBytes < 1024 * 1024
                              ? QStringLiteral("%1 KB").arg(MinWindowBytes / 1024)
                              : SizeText(MinWindowBytes);
    return QStringLiteral("The server sends too slowly: less than %1 came in %2.").arg(least, DurationText(RateWindow));
}

QString HTTPSocketAsync::TimeLimitText(std::chrono::milliseconds limit, bool answerStarted) {
    return answerStarted ? QStringLiteral("The server stopped sending for %1.").arg(DurationText(limit))
                         : QStringLiteral("The server did not answer within %1.").arg(DurationText(limit));
}

QString HTTPSocketAsync::timeLimitText() const {
    if (file_ || redirects_ == 0)
        return TimeLimitText(timeout_, file_ && received_ > 0);
    // The whole chain had the one limit: the user learns where the time went.
    return QStringLiteral("The server did not answer within %1 (it sent the request elsewhere %2 in that time).")
        .arg(DurationText(timeout_),
             redirects_ == 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(redirects_));
}

QString HTTPSocketAsync::tooLargeText() const {
    return QStringLiteral("The answer is larger than the %1 the updater accepts.")
        .arg(SizeText(file_ ? MaxFileBytes : MaxContentBytes));
}

void HTTPSocketAsync::failNow(const QString& why, int number) {
    if (!reply_)
        return;
    if (failure_.isEmpty()) {
        failure_ = why;
        failureNumber_ = number;
    }
    // Aborting finishes the reply at once, and its owner may let go of us there: nothing may follow this.
    reply_->abort();
}

void HTTPSocketAsync::finish() {
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    reply_ = nullptr;
    QObject::disconnect(reply, nullptr, this, nullptr);

    Outcome o;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (followRedirect(*reply, o)) {
        if (reply_)
            return; // the next request is on its way, within the deadline that runs on
    } else if (!failure_.isEmpty()) {
        o.error = failure_;
        o.errorNumber = failureNumber_;
    } else if (status.isValid() && status.toInt() < 200) {
        // 1xx is never a final answer, however long the server keeps sending them.
        o.error = QStringLiteral("The server never gave a final answer: it sent only interim replies (status %1).")
                      .arg(status.toInt());
        o.errorNumber = QNetworkReply::ProtocolFailure;
    } else if ((reply->error() > 0 && reply->error() < 200) || !status.isValid()) {
        o.error = describe(reply->error() != QNetworkReply::NoError ? reply->error() : QNetworkReply::ProtocolFailure);
        o.errorNumber = reply->error() != QNetworkReply::NoError ? int(reply->error()) : QNetworkReply::ProtocolFailure;
    } else {
        const QByteArray rest = reply->readAll();
        received_ += rest.size();
        bool lengthOk = false;
        const qint64 announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
        if (received_ > (file_ ? MaxFileBytes : MaxContentBytes)) {
            o.error = tooLargeText();
            o.errorNumber = QNetworkReply::UnknownContentError;
        } else if (lengthOk && !reply->hasRawHeader("Content-Encoding") && announced != received_) {
            // The connection ended before the body it announced: a part is no answer.
            o.error = QStringLiteral("The answer was cut short.");
            o.errorNumber = QNetworkReply::ProtocolFailure;
        } else if (file_ && !rest.isEmpty() && file_->write(rest) != rest.size()) {
            o.error = QStringLiteral("Could not write the file: ") + file_->errorString();
            o.errorNumber = QNetworkReply::UnknownContentError;
        } else {
            o.kind = file_ ? Outcome::Kind::File : Outcome::Kind::Content;
            o.url = StripURLCredentials(reply->url().toString());
            o.status = status.toInt();
            o.content.bytes = buffer_ + (file_ ? QByteArray() : rest);
            o.content.encoding = charsetOf(*reply);
            if (o.content.encoding.isEmpty() && isValidUtf8(o.content.bytes))
                o.content.encoding = "UTF-8";
        }
    }
    reply->deleteLater();
    timer_->stop();
    rateTimer_->stop();
    buffer_.clear();
    if (file_) {
        if (!file_->flush() && o.kind != Outcome::Kind::Error)
            o = Outcome{Outcome::Kind::Error,
                        {},
                        0,
                        {},
                        {},
                        QStringLiteral("Could not write the file"),
                        QNetworkReply::UnknownContentError};
        file_->close();
        file_.reset();
        o.file = filePath_;
    }
    status_ = o.kind == Outcome::Kind::Error ? 0 : o.status;
    if (o.kind == Outcome::Kind::Error)
        Ui::debugLogWithPath(QStringLiteral("The updater's request for %1 failed: %2 (%3, %4; HTTP status %5)")
                                 .arg(requestedUrl_, o.error, errorName(reply->error()))
                                 .arg(o.errorNumber)
                                 .arg(status.isValid() ? QString::number(status.toInt()) : QStringLiteral("none")));
    if (sync_) {
        syncOutcome_ = std::make_shared<Outcome>(o);
        return;
    }
    deliver(o);
}

void HTTPSocketAsync::deliver(const Outcome& o) {
    // The owner may delete us inside its handler: this is the last thing done.
    switch (o.kind) {
    case Outcome::Kind::Content:
        if (ContentReceived)
            ContentReceived(*this, o.url, o.status, o.content);
        break;
    case Outcome::Kind::File:
        if (FileReceived)
            FileReceived(*this, o.url, o.status, o.file);
        break;
    case Outcome::Kind::Error:
        if (Error)
            Error(*this, NetworkException(o.error, o.errorNumber));
        break;
    }
}

std::shared_ptr<HTTPSocketAsync::Outcome> HTTPSocketAsync::runSync(const QString& url, const QString* file,
                                                                   int timeoutSeconds) {
    sync_ = true;
    try {
        start(url, file, true, std::chrono::seconds(timeoutSeconds));
    } catch (...) {
        sync_ = false;
        throw;
    }
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!reply_)
            loop.quit();
    });
    poll.start(5);
    if (reply_) {
        // A wait like any synchronous request: timers and closes that come meanwhile take effect after it.
        Busy::Wait wait;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    sync_ = false;
    std::shared_ptr<Outcome> o = std::move(syncOutcome_);
    if (!o || o->kind == Outcome::Kind::Error)
        throw NetworkException(o ? o->error : QStringLiteral("Request failed"), o ? o->errorNumber : 0);
    return o;
}

EncodedText HTTPSocketAsync::GetSync(const QString& url, int timeoutSeconds) {
    return runSync(url, nullptr, timeoutSeconds)->content;
}

void HTTPSocketAsync::GetSync(const QString& url, const QString& file, int timeoutSeconds) {
    runSync(url, &file, timeoutSeconds);
}

} // namespace Rore
