#pragma once
// Reads one HTTP/1.x reply from the bytes of a connection, as they arrive: the status line, the header fields
// and the body framed by Content-Length, chunked transfer coding or the end of the connection. A reply is
// complete only when its framing says so; a connection that ends before that has delivered a truncated reply,
// which the caller must not take for the document.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

class HttpReplyReader {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // A reply to HEAD has no body whatever its header fields say. Head and body beyond the limits are refused.
    explicit HttpReplyReader(bool headRequest = false, qsizetype maxHead = 64 * 1024,
                             qsizetype maxBody = qsizetype(256) << 20);

    // Takes the next bytes of the connection. False once the reply is malformed or too large (see error()).
    // Bytes after a complete reply are ignored.
    bool feed(QByteArrayView bytes);
    // The connection has ended: true when that completes the reply (a body that runs to the end of the
    // connection, or a reply already complete); false for a truncated one.
    bool finish();

    bool complete() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    // The reply was refused because its body is (or announced to be) larger than the limit.
    bool tooLarge() const { return tooLarge_; }
    const QString& error() const { return error_; }

    int status() const { return status_; }
    const Headers& headers() const { return headers_; }
    // First value of a header field (name in any letter case); empty when missing.
    QByteArray header(QByteArrayView name) const;
    // The body as far as it has come; empty once the reply is refused.
    const QByteArray& body() const { return body_; }

private:
    enum class State {
        StatusLine,
        HeaderLines,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        UntilClose,
        Done,
        Failed
    };

    bool fail(const char* why);
    bool tooLargeBody();
    // Takes one line (without its line end) from the buffer; false when no whole line is there yet.
    bool takeLine(QByteArray& line, qsizetype limit);
    bool statusLine(const QByteArray& line);
    bool headerLine(const QByteArray& line);
    bool headersDone();
    bool appendBody(QByteArrayView bytes);

    bool head_;
    qsizetype maxHead_;
    qsizetype maxBody_;
    State state_ = State::StatusLine;
    bool tooLarge_ = false;
    QString error_;
    QByteArray buffer_; // bytes not yet parsed
    qsizetype headBytes_ = 0;
    int status_ = 0;
    Headers headers_;
    QByteArray body_;
    qsizetype remaining_ = 0; // of the Content-Length body or of the current chunk
};
