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

    // Keeps the body as text (UTF-8 decoded as QString::fromUtf8 decodes it whole) rather than as bytes: a reply
    // of megabytes is then held once, not as bytes and as their text side by side. Set before the first bytes.
    void setTextBody(bool text) { textBody_ = text; }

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
    // The body as far as it has come; empty once the reply is refused, and with a text body.
    const QByteArray& body() const { return body_; }
    // The text body (setTextBody): as far as it has come, whole once the reply is complete.
    const QString& text() const { return text_; }
    // Bytes of the body so far, kept as bytes or as text.
    qsizetype bodySize() const { return bodyBytes_; }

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
    // Decodes body bytes onto the text; a sequence cut at the end of the bytes waits for the next ones unless
    // the body has ended.
    void decode(QByteArrayView bytes, bool bodyEnds);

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
    bool textBody_ = false;
    QString text_;
    QByteArray undecoded_;    // the start of a UTF-8 sequence whose rest has not come yet
    bool decodedAny_ = false; // a byte-order mark is dropped only at the very start of the body
    qsizetype bodyBytes_ = 0;
    qsizetype remaining_ = 0; // of the Content-Length body or of the current chunk
};
