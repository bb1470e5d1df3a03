#pragma once
// The updater's HTTP client: GET requests only, each set up the same way (certificate check on, no-cache
// headers, the address remembered without credentials), answered later through events on the main loop.
//
//   auto socket = std::make_unique<Rore::HTTPSocketAsync>();
//   socket->ContentReceived = [](Rore::HTTPSocketAsync&, const QString& url, int status,
//                                const Rore::EncodedText& content) { ... };
//   socket->Error = [](Rore::HTTPSocketAsync&, const RuntimeException& e) { ... };
//   socket->Get(url, false); // a redirect is then reported as status 302 with no content
//
// An owner may delete the socket from inside its own event handlers. A new Get abandons the request before it.
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace Rore {

// Bytes as they came, with the name of their text encoding when it is known ("" when not).
struct EncodedText {
    QByteArray bytes;
    QByteArray encoding;

    // The text decoded by its encoding (UTF-8 when it has none or one the program does not know).
    QString toString() const;
    bool isEmpty() const { return bytes.isEmpty(); }
};

class HTTPSocketAsync : public QObject {
    Q_OBJECT
public:
    HTTPSocketAsync();
    ~HTTPSocketAsync() override;
    HTTPSocketAsync(const HTTPSocketAsync&) = delete;
    HTTPSocketAsync& operator=(const HTTPSocketAsync&) = delete;

    // Starts a GET of url; the answer comes as ContentReceived (or FileReceived with a file) or Error, whose
    // message says what failed in words (the details, such as the connection's own error, go to the debug log).
    // Throws NetworkException at once for an address that is not http(s), IOException when the file cannot be
    // opened for writing.
    void Get(const QString& url, bool allowRedirect);
    void Get(const QString& url, const QString& file, bool allowRedirect);
    // The same, waiting for the answer (redirects followed). Raises NetworkException when no answer came.
    EncodedText GetSync(const QString& url, int timeoutSeconds);
    void GetSync(const QString& url, const QString& file, int timeoutSeconds);
    // Abandons the request in flight; none of its events follow.
    void Disconnect();
    bool IsRunning() const { return reply_ != nullptr; }

    // The bytes of the answer's body that came so far (of its last request: a redirect starts the count again).
    qint64 BytesReceived() const { return received_; }
    // Status of the last answer; 0 when none came.
    int HTTPStatusCode() const { return status_; }
    // The address of the current request, without credentials.
    const QString& RequestedURL() const { return requestedUrl_; }
    bool AllowRedirection() const { return allowRedirection_; }
    void RequestHeader(const QString& name, const QString& value);
    QString RequestHeaderValue(const QString& name) const;
    void ClearRequestHeaders() { headers_.clear(); }

    // Answers kept in memory larger than this are refused with an error (a hostile server cannot fill memory).
    qint64 MaxContentBytes = 8 * 1024 * 1024;
    // The same for answers written into a file (a package: some megabytes for this program, about 20 MB for a
    // debugging build with sanitizers), refused as soon as the answer announces more or brings more, whether or
    // not it announces its length; the file then holds what came until then, for its owner to remove.
    qint64 MaxFileBytes = kMaxFileBytes;
    static constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;
    // The time limit of a request (60 seconds; tests shorten it). An answer kept in memory must come whole within
    // it, the redirects on the way included; a download into a file only fails when no byte arrives for that long,
    // so a slow line that keeps delivering gets the whole package however long it takes. Its error names the
    // limit: "The server did not answer within 60 seconds." (with the redirects taken in that time, when any), or
    // for a download that stopped coming "The server stopped sending for 60 seconds.".
    static std::chrono::milliseconds RequestTimeout;
    // What a time limit that ran out says: nothing of the answer came within it, or (once some came) the answer
    // stopped coming for that long. The update window's own limit on a download says the same.
    static QString TimeLimitText(std::chrono::milliseconds limit, bool answerStarted);
    // The lowest rate of a download into a file: at least MinWindowBytes in every RateWindow from the request on
    // (4 KB in 30 seconds; a package of some megabytes comes at hundreds of times that on the slowest line). A
    // server that drips a byte every few seconds never falls silent for the time limit and would hold the download
    // without end: it is stopped with an error that says it sends too slowly.
    qint64 MinWindowBytes = kMinWindowBytes;
    std::chrono::milliseconds RateWindow = kRateWindow;
    static constexpr qint64 kMinWindowBytes = 4 * 1024;
    static constexpr std::chrono::milliseconds kRateWindow{30000};
    // How many redirects an allowed redirection may take.
    static constexpr int kMaxRedirects = 5;

    // --- Events (the socket comes first) ---
    std::function<void(HTTPSocketAsync&, const QString& url, int status, const EncodedText& content)> ContentReceived;
    std::function<void(HTTPSocketAsync&, const QString& url, int status, const QString& file)> FileReceived;
    std::function<void(HTTPSocketAsync&, const RuntimeException& error)> Error;
    std::function<void(HTTPSocketAsync&, qint64 received, qint64 total)> ReceivingProgressed;
    // A server asked for credentials: fill name and password and answer true to send them. Asked once per request;
    // without an answer, the address's own credentials answer, over TLS and to the address's own server only.
    std::function<bool(HTTPSocketAsync&, const QString& realm, QString& name, QString& password)>
        AuthenticationRequested;

private:
    struct Outcome;
    void SetSecure(QString& url);
    void start(const QString& url, const QString* file, bool allowRedirect, std::chrono::milliseconds timeout);
    void send(const QUrl& target);
    static bool isRedirect(const QNetworkReply& reply);
    bool followRedirect(QNetworkReply& reply, Outcome& outcome);
    std::shared_ptr<Outcome> runSync(const QString& url, const QString* file, int timeoutSeconds);
    void finish();
    void failNow(const QString& why, int number);
    QString tooLargeText() const;
    QString tooSlowText() const;
    QString timeLimitText() const;
    void deliver(const Outcome& outcome);

    QNetworkAccessManager* nam_ = nullptr; // deleted later, so that a reply may end while its owner goes
    QNetworkReply* reply_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* rateTimer_ = nullptr; // ends each window of a download's lowest rate
    qint64 windowBytes_ = 0;      // what came in the current window
    std::unique_ptr<QFile> file_;
    QString filePath_;
    QByteArray buffer_;
    qint64 received_ = 0;
    QList<QPair<QString, QString>> headers_;
    QString requestedUrl_;
    QUrl currentUrl_;
    QString failure_;
    int failureNumber_ = 0;
    QString urlUser_;
    QString urlPassword_;
    QUrl requestedOrigin_;
    bool authAnswered_ = false;
    int redirects_ = 0;
    int status_ = 0;
    bool allowRedirection_ = false;
    bool sync_ = false;
    std::chrono::milliseconds timeout_{0};
    std::shared_ptr<Outcome> syncOutcome_;
};

} // namespace Rore
