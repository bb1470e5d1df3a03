#pragma once
// A synchronous HTTP(S) connection: request headers that stay set until they are cleared, an optional body for
// the next request, and SendSync, which waits for the reply on a local event loop that leaves user input queued.
//
// Every request is HTTP/1.1 on a connection of its own, so no connection, cookie or credential is carried from
// one request to the next, and a request is sent exactly once: a connection that drops is a failed request,
// never a silent second one (a POST repeated by the transport would store its record twice). A reply counts
// only when it is complete as its framing (Content-Length, chunks) says; a truncated one is a failure. TLS peers
// are verified against the system's CAs plus the CA file of the settings. Redirects are followed only when safe:
// never from https to http, and while the request carries credentials only within the same origin.
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// A request that could not be sent or completed, or that ran out of time. Its message never holds the URL,
// which can carry a session token.
class NetworkException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// A reply whose body is larger than the request allowed; refused before the rest of it is read.
class ReplyTooLargeException : public NetworkException {
public:
    using NetworkException::NetworkException;
};

class URLConnection {
public:
    URLConnection() = default;
    virtual ~URLConnection() = default;
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Removes every request header set before.
    void ClearRequestHeaders();
    // Sets one header for the following requests, replacing one of the same name (any letter case).
    void RequestHeader(const QString& name, const QString& value);
    // The body of the next request and its Content-Type; it is used by that request only.
    void SetRequestContent(const QByteArray& content, const QString& mimeType);

    // The largest reply body a request takes unless it names its own limit.
    static constexpr qsizetype kDefaultMaxReply = qsizetype(256) << 20;

    // Sends the request and waits. Answers the reply body for a reply of any status. Throws NetworkException when
    // the URL is not a plain http(s) URL, when a header value holds a line break, when the request cannot be sent
    // or completed (the connection ended before the whole reply arrived), or when the time-out passes (zero: no
    // limit). The time-out covers the whole exchange, a repeat after a challenge included. A reply body larger
    // than maxReply (announced or as it arrives) ends the exchange with ReplyTooLargeException.
    QByteArray SendSync(const QString& method, const QString& url, std::chrono::milliseconds timeout,
                        qsizetype maxReply = kDefaultMaxReply);
    // The same for callers that take a failed request as an answer rather than an error: nullopt where SendSync
    // throws, and tooLarge (when given) tells a reply refused for its size. A server that cannot be reached is
    // common (a start offline), and making and unwinding an exception there costs as much as the attempt.
    std::optional<QByteArray> TrySendSync(const QString& method, const QString& url, std::chrono::milliseconds timeout,
                                          qsizetype maxReply = kDefaultMaxReply, bool* tooLarge = nullptr);
    // The same, answering the body as UTF-8 text (as QString::fromUtf8 reads it), decoded as it arrives: a reply of
    // megabytes is not held as bytes and as text at once.
    std::optional<QString> TrySendSyncText(const QString& method, const QString& url, std::chrono::milliseconds timeout,
                                           qsizetype maxReply = kDefaultMaxReply, bool* tooLarge = nullptr);

    // Closes the connection. Requests hold nothing open once SendSync has returned, so this only drops a body
    // that was set and not sent.
    void Disconnect();

    // HTTP status of the last reply; 0 when no reply arrived.
    int HTTPStatusCode() const { return status_; }
    bool HasRequestHeader(const QString& name) const;

protected:
    // A server answered with a Basic authentication challenge for url. Fill in name and password and answer true
    // to repeat the request with them. Asked at most once per request, and only when the challenge comes from
    // the request's own origin; the default declines.
    virtual bool AuthenticationRequested(const QUrl& url, const QString& realm, QString& name, QString& password);

private:
    struct Answer;
    // The request's answer, a failure included; never throws.
    Answer send(const QString& method, const QString& url, std::chrono::milliseconds timeout, qsizetype maxReply,
                bool text);
    static Answer orThrow(Answer answer);
    // Whether the request got its reply; tells tooLarge (when given) whether it was refused for its size.
    static bool succeeded(const Answer& answer, bool* tooLarge);

    QList<QPair<QByteArray, QByteArray>> headers_;
    QByteArray content_;
    QString contentType_;
    bool hasContent_ = false;
    int status_ = 0;
};

// TLS settings of every request to a server: the system's CAs plus the CA file of the settings.
class QSslConfiguration;
namespace URLTls {
QSslConfiguration configuration();
} // namespace URLTls

namespace URLOrigin {
// Same scheme, host and port (a missing port counts as the scheme's default); letter case ignored.
bool same(const QUrl& a, const QUrl& b);
} // namespace URLOrigin
