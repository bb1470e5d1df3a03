// The reply reader on byte streams other servers send: every framing, fed whole and byte by byte, and the
// truncated and malformed forms that must never pass for a complete reply.
#include "service/HttpReplyReader.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct ReplyCase {
    const char* name;
    std::string bytes;
    bool closed; // the connection ended after the bytes
    bool head;
    // Expected: complete with this status and body, or not (then failed says whether it is refused outright).
    bool complete;
    int status;
    std::string body;
    bool failed;
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// Feeds the bytes in pieces of the given size, then the end of the connection when the case says so.
HttpReplyReader read(const ReplyCase& c, size_t piece, bool text = false) {
    HttpReplyReader r(c.head, 1024, 4096);
    r.setTextBody(text);
    for (size_t i = 0; i < c.bytes.size(); i += piece)
        r.feed(QByteArrayView(c.bytes.data() + i, qsizetype(std::min(piece, c.bytes.size() - i))));
    if (c.closed)
        r.finish();
    return r;
}

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, WholeAndBytewise) {
    const ReplyCase& c = GetParam();
    for (const size_t piece : {c.bytes.size() + 1, size_t(1), size_t(7)}) {
        const HttpReplyReader r = read(c, piece);
        EXPECT_EQ(r.complete(), c.complete) << "pieces of " << piece << ": " << r.error().toStdString();
        EXPECT_EQ(r.failed(), c.failed) << "pieces of " << piece;
        if (c.complete) {
            EXPECT_EQ(r.status(), c.status);
            EXPECT_EQ(r.body().toStdString(), c.body);
        }
        // The same reply with its body kept as text.
        const HttpReplyReader t = read(c, piece, true);
        EXPECT_EQ(t.complete(), c.complete) << "text, pieces of " << piece;
        EXPECT_EQ(t.failed(), c.failed) << "text, pieces of " << piece;
        EXPECT_TRUE(t.body().isEmpty());
        if (c.complete) {
            EXPECT_EQ(t.text(), QString::fromStdString(c.body)) << "text, pieces of " << piece;
            EXPECT_EQ(t.bodySize(), qsizetype(c.body.size()));
        }
    }
}

const std::string k570 = std::string(570, 'v');

INSTANTIATE_TEST_SUITE_P(
    Framings, Replies,
    ::testing::Values(
        ReplyCase{"Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, false, true, 200, "hello",
                  false},
        ReplyCase{"LengthWithExtraBytesAfter", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", true, false, true,
                  200, "he", false},
        // The fault seen at a real server: 570 announced, 204 sent, connection closed.
        ReplyCase{"TruncatedLength", "HTTP/1.1 200 OK\r\nContent-Length: 570\r\n\r\n" + k570.substr(0, 204), true,
                  false, false, 0, "", true},
        ReplyCase{"LengthNotYetArrived", "HTTP/1.1 200 OK\r\nContent-Length: 570\r\n\r\nabc", false, false, false, 0,
                  "", false},
        ReplyCase{"Chunked",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n1\r\n,\r\n0\r\nX-T: "
                  "1\r\n\r\n",
                  false, false, true, 200, "hello,", false},
        ReplyCase{"ChunkedTruncated", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true, false,
                  false, 0, "", true},
        ReplyCase{"ChunkedWithoutLastChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
                  true, false, false, 0, "", true},
        ReplyCase{
            "ChunkedOverridesLength",
            "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
            false, false, true, 200, "ok", false},
        ReplyCase{"UntilClose", "HTTP/1.0 200 OK\r\n\r\nall of it", true, false, true, 200, "all of it", false},
        ReplyCase{"UntilCloseStillOpen", "HTTP/1.0 200 OK\r\n\r\nall of it", false, false, false, 0, "", false},
        ReplyCase{"ClosedInTheHeader", "HTTP/1.1 200 OK\r\nContent-Le", true, false, false, 0, "", true},
        ReplyCase{"ClosedBeforeAnything", "", true, false, false, 0, "", true},
        ReplyCase{"ErrorStatusWithBody", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\nnope", false, false,
                  true, 401, "nope", false},
        ReplyCase{"NoContent", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, false, true, 204, "",
                  false},
        ReplyCase{"HeadHasNoBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false, true, true, 200, "", false},
        ReplyCase{"InterimReplyThenTheReal",
                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nid", false, false,
                  true, 201, "id", false},
        ReplyCase{"BareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, false, true, 200, "ok", false},
        ReplyCase{"FoldedHeader", "HTTP/1.1 200 OK\r\nX-A: 1\r\n  2\r\nContent-Length: 0\r\n\r\n", false, false, true,
                  200, "", false},
        ReplyCase{"RepeatedEqualLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", false, false, true, 200,
                  "ok", false},
        ReplyCase{"ConflictingLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", false,
                  false, false, 0, "", true},
        ReplyCase{"SignedLength", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nok", false, false, false, 0, "", true},
        ReplyCase{"NotHttp", "SSH-2.0-OpenSSH_9.2\r\n", false, false, false, 0, "", true},
        ReplyCase{"ShortStatus", "HTTP/1.1 20\r\n\r\n", false, false, false, 0, "", true},
        ReplyCase{"HeaderWithoutColon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, false, false, 0, "", true},
        ReplyCase{"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, false, false, 0,
                  "", true},
        ReplyCase{"ChunkWithoutItsLineEnd", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokXX0\r\n\r\n",
                  false, false, false, 0, "", true},
        ReplyCase{"SwitchingProtocols", "HTTP/1.1 101 Switching\r\n\r\n", false, false, false, 0, "", true},
        // Limits of this reader: a head of 1024 bytes and a body of 4096.
        ReplyCase{"HeadTooLarge", "HTTP/1.1 200 OK\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", false, false, false,
                  0, "", true},
        ReplyCase{"LengthTooLarge", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", false, false, false, 0, "",
                  true},
        ReplyCase{"ChunksTooLarge",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'x') +
                      "\r\n800\r\n" + std::string(2048, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n",
                  false, false, false, 0, "", true},
        ReplyCase{"UntilCloseTooLarge", "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x'), true, false, false, 0, "",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpReplyReader, HeadersAreFoundInAnyLetterCase) {
    HttpReplyReader r;
    ASSERT_TRUE(r.feed("HTTP/1.1 302 Found\r\nlocation: /there\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                       "Content-Length: 0\r\n\r\n"));
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.header("Location"), "/there");
    EXPECT_EQ(r.header("www-authenticate"), "Basic realm=\"x\"");
    EXPECT_TRUE(r.header("Missing").isNull());
}

// Found by fuzzing: what had come of a refused body depended on how the bytes were cut into reads.
TEST(HttpReplyReader, ARefusedReplyHasNoBodyHoweverItArrived) {
    const QByteArray reply = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(5000, 'x');
    for (const qsizetype piece : {reply.size(), qsizetype(12)}) {
        HttpReplyReader r(false, 1024, 4096);
        for (qsizetype i = 0; i < reply.size(); i += piece)
            r.feed(QByteArrayView(reply).sliced(i, std::min(piece, reply.size() - i)));
        EXPECT_TRUE(r.failed()) << piece;
        EXPECT_TRUE(r.body().isEmpty()) << piece;
    }
}

// Only a body over the limit counts as too large, whatever its framing; it is refused when its length is announced
// or once it passes the limit, before the rest arrives.
TEST(HttpReplyReader, ABodyOverTheLimitIsRefusedAsTooLargeInEveryFraming) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool tooLarge;
    };
    const QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (const Case& c : {Case{"announced", head + "Content-Length: 4097\r\n\r\n", true},
                          Case{"at the limit", head + "Content-Length: 4096\r\n\r\n" + QByteArray(4096, 'x'), false},
                          Case{"chunked",
                               head + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + QByteArray(2048, 'x') +
                                   "\r\n801\r\n" + QByteArray(100, 'x'),
                               true},
                          Case{"until the close", head + "\r\n" + QByteArray(4097, 'x'), true},
                          Case{"malformed", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", false}}) {
        HttpReplyReader r(false, 1024, 4096);
        r.feed(c.bytes);
        EXPECT_EQ(r.tooLarge(), c.tooLarge) << c.name;
        EXPECT_EQ(r.failed(), c.tooLarge || QByteArray(c.name) == "malformed") << c.name;
        if (c.tooLarge) {
            EXPECT_EQ(r.error(), u"The reply is too large") << c.name;
        }
    }
}

// A text body is decoded as it arrives, yet must read exactly as the whole body decoded at once: a sequence cut
// between two pieces, a byte-order mark that begins a later piece (kept) or the body (dropped), bytes that are no
// UTF-8, a sequence cut short by the end of the body.
TEST(HttpReplyReader, ATextBodyReadsAsTheWholeBodyDecodedAtOnceHoweverItArrives) {
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray bodies[] = {
        "plain ASCII",
        "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end",
        bom + "after a mark" + bom + "and one within",
        "x" + bom + bom,
        bom,
        "\xC0\x80 overlong, \xFF\xFE stray, \x80\x80 lone continuations, \xED\xA0\x80 a surrogate",
        "cut short at the end \xE2\x82",
        "cut short before a lead \xE2\x82\xC3\xA9 and \xF0\x9F\x98",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F",
    };
    for (const QByteArray& body : bodies) {
        const QString whole = QString::fromUtf8(body);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        const QByteArray reply = head + body;
        // Two pieces cut anywhere in the body, then one byte at a time.
        for (qsizetype cut = head.size(); cut <= reply.size(); ++cut) {
            HttpReplyReader r;
            r.setTextBody(true);
            r.feed(QByteArrayView(reply).first(cut));
            r.feed(QByteArrayView(reply).sliced(cut));
            ASSERT_TRUE(r.complete());
            EXPECT_EQ(r.text(), whole) << body.toHex().toStdString() << " cut at " << cut - head.size();
        }
        HttpReplyReader bytewise;
        bytewise.setTextBody(true);
        for (const char b : reply)
            bytewise.feed(QByteArrayView(&b, 1));
        EXPECT_EQ(bytewise.text(), whole) << body.toHex().toStdString() << " byte by byte";
        // Without a length the body ends with the connection: a sequence cut short there is decoded as such.
        HttpReplyReader untilClose;
        untilClose.setTextBody(true);
        untilClose.feed("HTTP/1.1 200 OK\r\n\r\n");
        for (const char b : body)
            untilClose.feed(QByteArrayView(&b, 1));
        ASSERT_TRUE(untilClose.finish());
        EXPECT_EQ(untilClose.text(), whole) << body.toHex().toStdString() << " until the connection ends";
    }
}

TEST(HttpReplyReader, ATruncatedReplySaysSo) {
    HttpReplyReader r;
    r.feed("HTTP/1.1 200 OK\r\nContent-Length: 570\r\n\r\nabc");
    EXPECT_FALSE(r.finish());
    EXPECT_EQ(r.error(), u"The connection closed before the reply was complete");
}

} // namespace
