#include "service/HttpReplyReader.h"

#include <QList>
#include <limits>

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

QByteArray trimmedOws(QByteArrayView v) {
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t'))
        --e;
    return v.sliced(b, e - b).toByteArray();
}

// A non-negative decimal number of digits only; -1 when it is none or does not fit.
qsizetype decimal(QByteArrayView v) {
    if (v.isEmpty() || v.size() > 18)
        return -1;
    qsizetype n = 0;
    for (const char c : v) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Where the bytes may be cut so that decoding the part before on its own gives what it gives within the whole:
// before the last sequence that is not complete yet, with the continuation bytes that came of it.
qsizetype decodableEnd(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return i + length > size ? i : size;
    }
    return size;
}

} // namespace

HttpReplyReader::HttpReplyReader(bool headRequest, qsizetype maxHead, qsizetype maxBody)
    : head_(headRequest), maxHead_(maxHead), maxBody_(maxBody) {}

QByteArray HttpReplyReader::header(QByteArrayView name) const {
    for (const auto& h : headers_) {
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool HttpReplyReader::fail(const char* why) {
    state_ = State::Failed;
    error_ = QString::fromLatin1(why);
    // A refused reply has no body: what had arrived of it depends on how the bytes came in.
    buffer_.clear();
    body_.clear();
    text_.clear();
    undecoded_.clear();
    return false;
}

bool HttpReplyReader::tooLargeBody() {
    fail("The reply is too large");
    tooLarge_ = true;
    return false;
}

bool HttpReplyReader::takeLine(QByteArray& line, qsizetype limit) {
    const qsizetype lf = buffer_.indexOf('\n');
    if (lf < 0 ? buffer_.size() > limit : lf > limit) {
        fail("A line of the reply is too long");
        return false;
    }
    if (lf < 0)
        return false;
    qsizetype end = lf;
    if (end > 0 && buffer_[end - 1] == '\r')
        --end;
    line = buffer_.first(end);
    buffer_.remove(0, lf + 1);
    return true;
}

bool HttpReplyReader::statusLine(const QByteArray& line) {
    // "HTTP/1.1 200 OK": a version, a three-digit status and an optional reason.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ')
        return fail("The reply has no HTTP status line");
    const QByteArrayView code = QByteArrayView(line).sliced(9, 3);
    if (decimal(code) < 100 || (line.size() > 12 && line[12] != ' '))
        return fail("The reply has no HTTP status line");
    status_ = int(decimal(code));
    headers_.clear();
    state_ = State::HeaderLines;
    return true;
}

bool HttpReplyReader::headerLine(const QByteArray& line) {
    if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
        // An obsolete folded line continues the field before it.
        if (headers_.isEmpty())
            return fail("The reply's header begins with a continuation line");
        headers_.last().second += ' ' + trimmedOws(line);
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return fail("The reply has a malformed header line");
    const QByteArray name = line.first(colon);
    for (const char c : name) {
        if (!isTokenChar(c))
            return fail("The reply has a malformed header line");
    }
    headers_.append({name, trimmedOws(QByteArrayView(line).sliced(colon + 1))});
    return true;
}

bool HttpReplyReader::headersDone() {
    // Interim replies (100 Continue and the like) are followed by the real one.
    if (status_ >= 100 && status_ < 200) {
        if (status_ == 101)
            return fail("The server switched protocols");
        state_ = State::StatusLine;
        return true;
    }
    if (head_ || status_ == 204 || status_ == 304) {
        state_ = State::Done;
        return true;
    }

    const QByteArray coding = header("Transfer-Encoding").trimmed().toLower();
    if (!coding.isEmpty()) {
        // The last coding decides; without "chunked" last the body runs to the end of the connection.
        const QList<QByteArray> codings = coding.split(',');
        state_ = codings.last().trimmed() == "chunked" ? State::ChunkSize : State::UntilClose;
        return true;
    }

    qsizetype length = -1;
    for (const auto& h : headers_) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : h.second.split(',')) {
            const qsizetype n = decimal(trimmedOws(part));
            if (n < 0 || (length >= 0 && n != length))
                return fail("The reply's Content-Length is not one number");
            length = n;
        }
    }
    if (length < 0) {
        state_ = State::UntilClose;
        return true;
    }
    if (length > maxBody_)
        return tooLargeBody();
    remaining_ = length;
    // A UTF-8 body never decodes to more UTF-16 units than it has bytes.
    if (textBody_)
        text_.reserve(length);
    else
        body_.reserve(length);
    state_ = length == 0 ? State::Done : State::Body;
    return true;
}

bool HttpReplyReader::appendBody(QByteArrayView bytes) {
    if (bytes.size() > maxBody_ - bodyBytes_)
        return tooLargeBody();
    bodyBytes_ += bytes.size();
    if (textBody_)
        decode(bytes, false);
    else
        body_.append(bytes);
    return true;
}

void HttpReplyReader::decode(QByteArrayView bytes, bool bodyEnds) {
    QByteArray joined;
    if (!undecoded_.isEmpty()) {
        joined = undecoded_;
        joined.append(bytes);
        undecoded_.clear();
        bytes = joined;
    }
    const qsizetype end = bodyEnds ? bytes.size() : decodableEnd(bytes);
    QByteArrayView now = bytes.first(end);
    undecoded_ = bytes.sliced(end).toByteArray();
    if (now.isEmpty())
        return;
    // QString::fromUtf8 drops a byte-order mark at the start of what it is given: one that begins a later piece
    // stands within the body and stays, as it does when the body is decoded whole.
    while (decodedAny_ && now.startsWith("\xEF\xBB\xBF")) {
        text_.append(QChar(0xFEFF));
        now = now.sliced(3);
    }
    decodedAny_ = true;
    text_.append(QString::fromUtf8(now));
}

bool HttpReplyReader::feed(QByteArrayView bytes) {
    if (state_ == State::Failed)
        return false;
    if (state_ == State::Done)
        return true;
    if (state_ == State::Body || state_ == State::UntilClose) {
        // The common case, kept free of copies through the buffer.
        if (state_ == State::UntilClose)
            return appendBody(bytes);
        const qsizetype n = std::min(remaining_, bytes.size());
        if (!appendBody(bytes.first(n)))
            return false;
        remaining_ -= n;
        if (remaining_ == 0) {
            state_ = State::Done;
            if (textBody_)
                decode({}, true);
        }
        return true;
    }
    buffer_.append(bytes);

    QByteArray line;
    for (;;) {
        switch (state_) {
        case State::StatusLine:
        case State::HeaderLines: {
            const qsizetype before = buffer_.size();
            if (!takeLine(line, maxHead_ - headBytes_))
                return state_ != State::Failed;
            headBytes_ += before - buffer_.size();
            if (headBytes_ > maxHead_)
                return fail("The reply's header is too large");
            if (state_ == State::StatusLine) {
                // Blank lines before a status line are tolerated.
                if (line.isEmpty())
                    break;
                if (!statusLine(line))
                    return false;
            } else if (line.isEmpty()) {
                if (!headersDone())
                    return false;
            } else if (!headerLine(line)) {
                return false;
            }
            break;
        }
        case State::ChunkSize: {
            if (!takeLine(line, 1024))
                return state_ != State::Failed;
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray size = trimmedOws(semicolon >= 0 ? line.first(semicolon) : line);
            bool ok = false;
            const qulonglong n = size.size() <= 15 ? size.toULongLong(&ok, 16) : 0;
            if (!ok || size.startsWith('+') || size.startsWith('-') || size.startsWith("0x") || size.startsWith("0X"))
                return fail("The reply has a malformed chunk");
            if (qsizetype(n) > maxBody_ - bodyBytes_)
                return tooLargeBody();
            remaining_ = qsizetype(n);
            state_ = n == 0 ? State::Trailers : State::ChunkData;
            break;
        }
        case State::ChunkData: {
            if (buffer_.isEmpty())
                return true;
            const qsizetype n = std::min(remaining_, buffer_.size());
            if (!appendBody(QByteArrayView(buffer_).first(n)))
                return false;
            buffer_.remove(0, n);
            remaining_ -= n;
            if (remaining_ == 0)
                state_ = State::ChunkEnd;
            break;
        }
        case State::ChunkEnd:
            if (!takeLine(line, 2))
                return state_ != State::Failed;
            if (!line.isEmpty())
                return fail("The reply has a malformed chunk");
            state_ = State::ChunkSize;
            break;
        case State::Trailers:
            if (!takeLine(line, maxHead_))
                return state_ != State::Failed;
            if (line.isEmpty()) {
                state_ = State::Done;
                buffer_.clear();
                if (textBody_)
                    decode({}, true);
                return true;
            }
            break;
        case State::Body:
        case State::UntilClose: {
            // Reached right after the header: the rest of the buffer belongs to the body.
            QByteArray rest;
            rest.swap(buffer_);
            return feed(rest);
        }
        case State::Done:
            buffer_.clear();
            return true;
        case State::Failed:
            return false;
        }
    }
}

bool HttpReplyReader::finish() {
    if (state_ == State::UntilClose) {
        state_ = State::Done;
        if (textBody_)
            decode({}, true);
    }
    if (state_ == State::Done)
        return true;
    if (state_ != State::Failed)
        fail("The connection closed before the reply was complete");
    return false;
}
