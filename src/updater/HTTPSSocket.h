#pragma once
// The updater's blocking HTTP(S) client. Every request is prepared the same way before it goes out (SetSecure):
// a secure connection on port 443 when ForceSecure is set or the URL begins with "https://", else a plain one on
// port 80 (a port in the URL wins); the no-cache headers "Cache-Control" and "Pragma"; and a user name and
// password written into the URL ("https://name:password@host/...") taken out of it into Username and Password.
// A server's demand for authentication (401) is answered once, by the AuthenticationRequired handler or else with
// those credentials (Basic or Digest, as the server asks).
//
// Credentials from a URL go only over a secure connection, and no error text holds a URL. Every request runs on a
// connection of its own: nothing of one request (connection, credentials) is carried into the next. A redirect is
// never followed: a 3xx answer is the request's result.
//
//   Rore::HTTPSSocket socket;
//   const QByteArray body = socket.Get(url, 5); // waits; at most 5 seconds without progress
//   if (socket.ErrorCode() == 0 && socket.HTTPStatusCode() == 200) ...
#include "service/HttpReplyReader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class HttpExchange;

namespace Rore {

using InternetHeaders = HttpReplyReader::Headers;

class HTTPSSocket : public QObject {
    Q_OBJECT
public:
    HTTPSSocket();
    ~HTTPSSocket() override;
    HTTPSSocket(const HTTPSSocket&) = delete;
    HTTPSSocket& operator=(const HTTPSSocket&) = delete;

    // Every prepared request uses a secure connection on port 443, whatever the URL's scheme.
    bool ForceSecure = false;
    // Answers with a larger body fail with kErrorReply (a hostile server cannot fill memory).
    qint64 MaxContentBytes = qint64(256) << 20;
    // Taken from the URL of the last prepared request; empty when it had none.
    QString Username;
    QString Password;

    // --- Blocking forms: wait until the answer is complete, an error occurs or timeoutSeconds pass without
    // progress (0 or less: no limit). Then ErrorCode() and HTTPStatusCode() tell what came. ---
    QByteArray Get(const QString& url, int timeoutSeconds);
    bool Get(const QString& url, const QString& file, int timeoutSeconds); // the body into the file
    InternetHeaders GetHeaders(const QString& url, int timeoutSeconds);
    QByteArray SendRequest(const QString& method, const QString& url, int timeoutSeconds);
    bool SendRequest(const QString& method, const QString& url, const QString& file, int timeoutSeconds);
    // A POST of the content set with SetPostContent, prepared like every other request.
    QByteArray Post(const QString& url, int timeoutSeconds);

    // --- Event-driven forms: return at once; the end comes through PageReceived, DownloadComplete,
    // HeadersReceived or Error. ---
    void Get(const QString& url);
    void Get(const QString& url, const QString& file);
    void GetHeaders(const QString& url);
    void SendRequest(const QString& method, const QString& url);
    void SendRequest(const QString& method, const QString& url, const QString& file);
    void Post(const QString& url);

    // Abandons the request in progress; none of its events follow.
    void Disconnect();

    // A header of every following request, replacing one of the same name; an empty value removes it.
    void SetRequestHeader(const QString& name, const QString& value);
    void ClearRequestHeaders();
    QString RequestHeader(const QString& name) const;
    // The body of the following requests and its type.
    void SetRequestContent(const QByteArray& content, const QString& mimeType);
    void SetPostContent(const QByteArray& content, const QString& mimeType) { SetRequestContent(content, mimeType); }

    // Set by the last prepared request.
    bool Secure() const { return secure_; }
    int Port() const { return port_; }
    // 0 at the start of every request and after one without error; -1 after a time-out; kErrorConnection +
    // the socket's error, kErrorReply for a malformed or truncated answer, kErrorFile for a file not written.
    int ErrorCode() const { return errorCode_; }
    // The status of the last answer; 0 when none came.
    int HTTPStatusCode() const { return status_; }
    const InternetHeaders& PageHeaders() const { return pageHeaders_; }
    // Why the last request failed (no address in it); empty when it did not.
    const QString& ErrorMessage() const { return errorMessage_; }

    static constexpr int kErrorTimedOut = -1;
    static constexpr int kErrorConnection = 100;
    static constexpr int kErrorReply = 200;
    static constexpr int kErrorFile = 201;

    // --- Events (the socket first) ---
    // The server demands authentication: fill name and password and answer true to send them.
    std::function<bool(HTTPSSocket&, const QString& realm, const InternetHeaders& headers, QString& name,
                       QString& password)>
        AuthenticationRequired;
    std::function<void(HTTPSSocket&, const QString& url, int status, const InternetHeaders& headers,
                       const QByteArray& content)>
        PageReceived;
    std::function<void(HTTPSSocket&, const QString& url, int status, const InternetHeaders& headers,
                       const QString& file)>
        DownloadComplete;
    std::function<void(HTTPSSocket&, const InternetHeaders& headers, int status)> HeadersReceived;
    std::function<void(HTTPSSocket&, qint64 received, qint64 total)> ReceiveProgress;
    std::function<void(HTTPSSocket&, int code)> Error;

    // The preparation of a request (open for tests): connection kind and port, no-cache headers, credentials
    // taken out of the URL, which loses them.
    void SetSecure(QString& url);

private:
    enum class Form { Page, File, Headers };
    struct Request;
    void begin(const QString& method, const QString& url, Form form, const QString& file, bool blocking);
    void send(bool withAuthorization);
    void exchangeEnded();
    void complete();
    bool answerChallenge(const InternetHeaders& headers);
    void waitForEnd();

    std::unique_ptr<Request> request_;
    std::unique_ptr<HttpExchange> exchange_;
    QList<QPair<QByteArray, QByteArray>> headers_;
    QByteArray content_;
    QString contentType_;
    bool hasContent_ = false;
    bool secure_ = false;
    int port_ = 80;
    int errorCode_ = 0;
    int status_ = 0;
    InternetHeaders pageHeaders_;
    QString errorMessage_;
};

} // namespace Rore
