#include "service/HttpExchange.h"

#include "platform/Busy.h"
#include "service/URLConnection.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr qint64 kReadBuffer = 256 * 1024;

QString socketErrorName(QAbstractSocket::SocketError e) {
    const char* key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(e);
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(e));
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

bool breaksLine(const QByteArray& value) {
    return value.contains('\r') || value.contains('\n') || value.contains('\0');
}

} // namespace

HttpExchange::HttpExchange() : reader_(std::make_unique<HttpReplyReader>()) {}

HttpExchange::~HttpExchange() {
    abort();
    if (waitLoop_)
        waitLoop_->quit();
}

QByteArray HttpExchange::hostHeader(const QString& host, int port, bool tls) {
    QByteArray h = host.toLatin1();
    if (h.contains(':'))
        h = '[' + h + ']'; // an IPv6 address
    if (port >= 0 && port != (tls ? 443 : 80))
        h += ':' + QByteArray::number(port);
    return h;
}

QByteArray HttpExchange::requestHead(const Head& in) {
    if (breaksLine(in.target) || breaksLine(in.hostHeader) || !isHeaderName(in.verb))
        throw NetworkException(QStringLiteral("The request line is not valid"));
    QByteArray head = in.verb + ' ' + (in.target.isEmpty() ? QByteArray("/") : in.target) +
                      " HTTP/1.1\r\nHost: " + in.hostHeader + "\r\n";
    for (const auto& [name, value] : in.headers) {
        if (!isHeaderName(name) || breaksLine(value))
            throw NetworkException(QStringLiteral("A request header is not a valid header line"));
        static const QByteArrayView framing[] = {"Content-Length", "Transfer-Encoding", "Connection", "Host"};
        if (std::any_of(std::begin(framing), std::end(framing),
                        [&name = name](QByteArrayView f) { return f.compare(name, Qt::CaseInsensitive) == 0; }))
            continue;
        if (in.hasContent && name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (in.hasContent) {
        if (breaksLine(in.contentType))
            throw NetworkException(QStringLiteral("A request header is not a valid header line"));
        head += "Content-Type: " + in.contentType + "\r\n";
    }
    if (in.hasContent || in.verb == "POST" || in.verb == "PUT" || in.verb == "PATCH")
        head += "Content-Length: " + QByteArray::number(in.contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

void HttpExchange::start(const Peer& peer, const QByteArray& head, const QByteArray& body, bool headRequest,
                         QDeadlineTimer deadline, std::chrono::milliseconds idle) {
    abort();
    reader_ = std::make_unique<HttpReplyReader>(headRequest, 64 * 1024, maxBody_);
    reader_->setTextBody(textBody_);
    failure_ = Failure::None;
    failureText_.clear();
    socketError_ = -1;
    reportedBody_ = -1;
    running_ = true;

    // The connection is made plain first. For TLS it is handed to a TLS socket once the server has answered:
    // making a TLS socket loads the TLS backend, OpenSSL and its configuration, which a server that refuses or
    // cannot be reached (a program started offline) never needs.
    socket_ = std::make_unique<QTcpSocket>();
    QAbstractSocket* socket = socket_.get();
    if (peer.tls) {
        connect(socket, &QAbstractSocket::stateChanged, this, [this] { progressed(); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { failed(e); });
        connect(socket, &QAbstractSocket::connected, this, [this, peer, head, body] { startTls(peer, head, body); });
    } else {
        listen(socket);
    }

    if (!deadline.isForever()) {
        deadlineTimer_ = std::make_unique<QTimer>();
        deadlineTimer_->setSingleShot(true);
        connect(deadlineTimer_.get(), &QTimer::timeout, this,
                [this] { finish(Failure::TimedOut, QStringLiteral("No reply within the time limit")); });
        // QTimer counts in int milliseconds: a limit beyond about 24 days waits that long at most.
        deadlineTimer_->start(
            static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, std::numeric_limits<int>::max())));
    }
    if (idle.count() > 0) {
        idleTimer_ = std::make_unique<QTimer>();
        idleTimer_->setSingleShot(true);
        idleTimer_->setInterval(idle);
        connect(idleTimer_.get(), &QTimer::timeout, this,
                [this] { finish(Failure::TimedOut, QStringLiteral("No reply within the time limit")); });
        idleTimer_->start();
    }

    socket->connectToHost(peer.host, peer.port);
    if (!peer.tls && running_) {
        // Buffered until the connection is up.
        socket->write(head);
        if (!body.isEmpty())
            socket->write(body);
    }
}

void HttpExchange::listen(QAbstractSocket* socket) {
    // The reply is taken as it comes: bytes the program has not taken yet wait in the system's buffers rather than
    // pile up in the socket's own when the server sends faster than the reply is read.
    socket->setReadBufferSize(kReadBuffer);
    connect(socket, &QIODevice::readyRead, this, [this] { readAvailable(); });
    connect(socket, &QAbstractSocket::disconnected, this, [this] { ended(); });
    connect(socket, &QAbstractSocket::stateChanged, this, [this] { progressed(); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { failed(e); });
}

void HttpExchange::failed(int error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
        ended();
        return;
    }
    socketError_ = error;
    finish(Failure::Connection,
           QStringLiteral("Request failed: ") + socketErrorName(static_cast<QAbstractSocket::SocketError>(error)));
}

void HttpExchange::startTls(const Peer& peer, const QByteArray& head, const QByteArray& body) {
    if (!running_)
        return;
    // The TLS socket takes a copy of the connection's descriptor; the plain socket lets go of its own once this
    // signal has returned. Nothing can be read in between: the server waits for the TLS hello.
    QAbstractSocket* plain = socket_.release();
    QObject::disconnect(plain, nullptr, this, nullptr);
    const int descriptor = ::fcntl(int(plain->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    QMetaObject::invokeMethod(
        plain,
        [plain] {
            plain->abort();
            plain->deleteLater();
        },
        Qt::QueuedConnection);
    auto tls = std::make_unique<QSslSocket>();
    QSslSocket* socket = tls.get();
    socket_ = std::move(tls);
    listen(socket);
    socket->setSslConfiguration(URLTls::configuration());
    socket->setPeerVerifyName(peer.host);
    if (descriptor < 0 || !socket->setSocketDescriptor(descriptor)) {
        if (descriptor >= 0)
            ::close(descriptor);
        failed(QAbstractSocket::UnknownSocketError);
        return;
    }
    socket->startClientEncryption();
    // Buffered until the handshake is done.
    if (running_)
        socket->write(head);
    if (running_ && !body.isEmpty())
        socket->write(body);
}

void HttpExchange::progressed() {
    if (running_ && idleTimer_)
        idleTimer_->start();
}

void HttpExchange::readAvailable() {
    if (!running_)
        return;
    progressed();
    if (!reader_->feed(socket_->readAll())) {
        finish(Failure::Reply, reader_->error());
        return;
    }
    const qint64 body = reader_->bodySize();
    if (Progress && body != reportedBody_ && reader_->status() != 0) {
        reportedBody_ = body;
        bool ok = false;
        const qint64 total = reader_->header("Content-Length").trimmed().toLongLong(&ok);
        Progress(body, ok ? total : -1);
        if (!running_)
            return;
    }
    if (reader_->complete())
        finish(Failure::None, QString());
}

void HttpExchange::ended() {
    readAvailable();
    if (!running_)
        return;
    if (reader_->finish())
        finish(Failure::None, QString());
    else
        finish(Failure::Reply, reader_->error());
}

void HttpExchange::finish(Failure failure, const QString& why) {
    if (!running_)
        return;
    running_ = false;
    failure_ = failure;
    failureText_ = why;
    stopConnection();
    if (waitLoop_)
        waitLoop_->quit();
    // Last: the owner may delete the exchange in its handler.
    if (Finished)
        Finished();
}

void HttpExchange::abort() {
    running_ = false;
    stopConnection();
}

void HttpExchange::stopConnection() {
    if (deadlineTimer_)
        deadlineTimer_->stop();
    if (idleTimer_)
        idleTimer_->stop();
    if (socket_) {
        QObject::disconnect(socket_.get(), nullptr, this, nullptr);
        socket_->abort();
        // Not deleted here: this may run inside one of the socket's own signals.
        socket_.release()->deleteLater();
    }
}

void HttpExchange::wait() {
    if (!running_)
        return;
    QEventLoop loop;
    QPointer<HttpExchange> self(this);
    waitLoop_ = &loop;
    {
        Busy::Wait wait;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!self)
        return; // its owner let it go when it ended
    waitLoop_ = nullptr;
    // The loop can also be ended from outside, when the program quits: the request then did not complete.
    if (running_) {
        abort();
        failure_ = Failure::Cancelled;
        failureText_ = QStringLiteral("The request was cancelled");
    }
}
