// Lays arbitrary text out with the JSON formatter, the way request bodies are laid out before they go out. Only
// white space may differ between the text and its layout, and laying the layout out again changes nothing.
// Every line is indented four blanks a level, so a layout grows with depth times lines; the bodies the program
// lays out are its own records, a few levels deep, and texts whose layout could pass 256 K characters are skipped.
#include "FuzzEnvironment.h"

#include "service/JSONFormatter.h"

#include <cstdint>

namespace {
QString withoutWhiteSpace(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::start(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qint64 opening = 0;
    qint64 breaks = 1;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        opening += c == '[' || c == '{';
        breaks += c == '[' || c == '{' || c == ']' || c == '}' || c == ',';
    }
    if (breaks * (4 * opening + 1) > (qint64(1) << 18))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString once = JSONFormatter(text).Format();
    if (withoutWhiteSpace(once) != withoutWhiteSpace(text))
        FuzzEnvironment::finding("the layout changed more than white space", text);
    const QString twice = JSONFormatter(once).Format();
    if (twice != once)
        FuzzEnvironment::finding("a second layout differs", text);
    return 0;
}
