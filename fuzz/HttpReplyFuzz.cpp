// Feeds arbitrary bytes to the HTTP reply reader as what a server sends on a connection, whole and in pieces of
// sizes taken from the input. The pieces never change the outcome: complete or not, status, body. A reply taken
// as complete holds a body that is a part of what was sent and no larger than the limit.
#include "service/HttpReplyReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
struct Outcome {
    bool complete, failed, finished;
    int status;
    QByteArray body;
    bool operator==(const Outcome&) const = default;
};

Outcome read(QByteArrayView bytes, size_t piece, bool head) {
    HttpReplyReader r(head, 16 * 1024, 1 << 20);
    for (qsizetype i = 0; i < bytes.size(); i += qsizetype(piece))
        r.feed(bytes.sliced(i, std::min<qsizetype>(qsizetype(piece), bytes.size() - i)));
    const bool complete = r.complete();
    const bool failed = r.failed();
    const bool finished = r.finish();
    return {complete, failed, finished, r.status(), r.body()};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool head = data[0] & 1;
    const size_t piece = 1 + data[1] % 17;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const Outcome whole = read(bytes, bytes.size() + 1, head);
    const Outcome pieces = read(bytes, piece, head);
    if (!(whole == pieces)) {
        std::fprintf(stderr, "FINDING: the reply reads otherwise in pieces of %zu\n", piece);
        std::abort();
    }
    if (whole.complete && (whole.body.size() > (1 << 20) || whole.body.size() > bytes.size())) {
        std::fprintf(stderr, "FINDING: a complete reply with a body larger than possible\n");
        std::abort();
    }
    if (whole.complete && !whole.finished) {
        std::fprintf(stderr, "FINDING: a complete reply is truncated at the close\n");
        std::abort();
    }
    return 0;
}
