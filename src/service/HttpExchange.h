#pragma once
// One HTTP/1.1 request on a connection of its own (plain or TLS), and its reply, read as it arrives: the
// transport beneath the program's synchronous clients. Nothing is ever sent twice: a connection that fails or
// ends before the reply is complete (as its framing says) fails the exchange. TLS peers are verified against the
// system's CAs plus the CA file of the settings.
//
//   HttpExchange x;
//   x.start({host, port, tls}, HttpExchange::requestHead(head), body, /*headRequest*/ false, deadline, idle);
//   x.wait(); // or bind Finished and return to the event loop
//   if (x.failure().isEmpty()) ... x.reply().status() ...
#include "service/HttpReplyReader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;
class QAbstractSocket;
class QTimer;

class HttpExchange : public QObject {
    Q_OBJECT
public:
    // Where the request goes.
    struct Peer {
        QString host;
        quint16 port = 0;
        bool tls = false;
    };
    // What the request line and header fields are made of.
    struct Head {
        QByteArray verb;
        QByteArray target;     // path and query, "/" at least
        QByteArray hostHeader; // the Host field
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hasContent = false;
        qsizetype contentLength = 0;
        QByteArray contentType;
    };
    // Why an exchange failed.
    enum class Failure { None, Connection, Reply, TimedOut, Cancelled };

    HttpExchange();
    ~HttpExchange() override;
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // The request line and header fields. Framing (length, connection) is ours alone; a caller's header name
    // that is no token, or a value with a line break, raises NetworkException (it could add fields of its own).
    static QByteArray requestHead(const Head& head);
    // "host" or "host:port" (IPv6 in brackets), the port left out when it is the default of the connection kind.
    static QByteArray hostHeader(const QString& host, int port, bool tls);

    // Starts the exchange; its end comes as Finished. The deadline bounds the whole exchange, idle the time
    // without progress (connection state changing or bytes arriving); zero or less is no limit for idle.
    void start(const Peer& peer, const QByteArray& head, const QByteArray& body, bool headRequest,
               QDeadlineTimer deadline, std::chrono::milliseconds idle = std::chrono::milliseconds(0));
    // Runs a local event loop (user input stays queued; a wait of the busy state) until the exchange has ended
    // (Finished has run). A loop ended from outside (the program quitting) cancels it, without Finished.
    void wait();
    // Replies with a larger body fail (Failure::Reply); 256 MiB unless set before start.
    void setMaxBody(qsizetype bytes) { maxBody_ = bytes; }
    // The body is kept as text (HttpReplyReader::setTextBody); set before start.
    void setTextBody(bool text) { textBody_ = text; }
    // Stops the exchange without an event.
    void abort();
    bool running() const { return running_; }

    Failure failure() const { return failure_; }
    // Why it failed, without the address; empty when it did not.
    const QString& failureText() const { return failureText_; }
    // The socket's error of a connection failure (QAbstractSocket::SocketError), -1 when there was none.
    int socketError() const { return socketError_; }
    const HttpReplyReader& reply() const { return *reader_; }

    // Body bytes so far and the total the reply announced (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> Progress;
    // The exchange has ended, well or not. The owner may delete the exchange here.
    std::function<void()> Finished;

private:
    void readAvailable();
    void ended();
    void finish(Failure failure, const QString& why);
    // Stops the timers and drops the connection (deleted later: this may run inside its own signal).
    void stopConnection();
    void progressed();
    void listen(QAbstractSocket* socket);
    void failed(int socketError);
    void startTls(const Peer& peer, const QByteArray& head, const QByteArray& body);

    // The connection: plain, and for TLS handed to a TLS socket once the server has answered.
    std::unique_ptr<QAbstractSocket> socket_;
    std::unique_ptr<QTimer> deadlineTimer_;
    std::unique_ptr<QTimer> idleTimer_;
    std::unique_ptr<HttpReplyReader> reader_;
    Failure failure_ = Failure::None;
    QString failureText_;
    int socketError_ = -1;
    bool running_ = false;
    qint64 reportedBody_ = -1;
    QEventLoop* waitLoop_ = nullptr;
    qsizetype maxBody_ = qsizetype(256) << 20;
    bool textBody_ = false;
};
