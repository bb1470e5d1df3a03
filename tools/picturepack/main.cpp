// Packs the program's pictures at build time: each PNG given becomes <out-dir>/<name>.argb, its pixels as the
// windows draw them behind a small header (dialogs/PackedPicture.h), so that a start copies a picture instead of
// decoding it. A picture that cannot be read fails the build.
#include "dialogs/PackedPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picturepack <out-dir> <picture.png>...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "picturepack: cannot make %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QImage read(path);
        if (read.isNull()) {
            std::fprintf(stderr, "picturepack: cannot read %s\n", argv[i]);
            return 1;
        }
        const QImage picture = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        PackedPicture header{};
        std::memcpy(header.magic, kPackedPictureMagic, sizeof header.magic);
        header.width = static_cast<std::uint32_t>(picture.width());
        header.height = static_cast<std::uint32_t>(picture.height());
        header.format = static_cast<std::uint32_t>(picture.format());
        QSaveFile file(out.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".argb")));
        bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(reinterpret_cast<const char*>(&header), sizeof header) == qint64(sizeof header);
        const qint64 row = qint64(picture.width()) * 4;
        for (int y = 0; written && y < picture.height(); ++y)
            written = file.write(reinterpret_cast<const char*>(picture.constScanLine(y)), row) == row;
        if (!written || !file.commit()) {
            std::fprintf(stderr, "picturepack: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
