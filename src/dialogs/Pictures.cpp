/*
 * Supplies the program's pictures as images ready to draw, from a cache shared by all callers.
 * Each public function ends in held, which answers from g_held or else loads the picture through
 * the test seam or fromResources. Only named checks its argument against kNames; the per-picture
 * functions pass fixed names. The reset registered with ModuleState empties the cache, after which
 * pictures are loaded afresh.
 */
#include "dialogs/Pictures.h"
#include "dialogs/PackedPicture.h"

#include "platform/ModuleState.h"
#include "platform/Seams.h"

#include <QHash>
#include <QResource>
#include <cstring>

namespace Pictures {
namespace {

// names returns these in this order. A name serves as cache key and as part of the resource path,
// so its spelling and case must match the packed file and the literal in the picture's function.
const QStringList kNames = {
    QStringLiteral("calibrate"),       QStringLiteral("cut_list"),       QStringLiteral("cut_list_blue"),
    QStringLiteral("nest_icon"),       QStringLiteral("nest_icon_blue"), QStringLiteral("UpdateIcon"),
    QStringLiteral("update_green"),    QStringLiteral("WindowMainLogo"), QStringLiteral("add_template"),
    QStringLiteral("cut_template"),    QStringLiteral("cut_all"),        QStringLiteral("delete_cut_list"),
    QStringLiteral("remove_template"), QStringLiteral("Cut_Nest_Green"), QStringLiteral("Cut_Nest_Red"),
    QStringLiteral("WindowAboutLogo"),
};

// The picture as the build packed it; a null image when the resource is missing or not a packed picture.
QImage fromResources(const QString& name) {
    const QResource packed(QStringLiteral(":/pictures/%1@2x.argb").arg(name));
    PackedPicture header{};
    // The size test must come before the header is copied, or a short resource would be read past
    // its end. Compressed resources are turned down because data() would give their compressed
    // bytes, not pixels.
    if (!packed.isValid() || packed.compressionAlgorithm() != QResource::NoCompression ||
        packed.size() < qint64(sizeof header))
        return {};
    std::memcpy(&header, packed.data(), sizeof header);
    // The row length is 64-bit so that the size sum below cannot overflow. A 520 x 85 point logo
    // has 1040 x 170 pixels: 4160 bytes a row, 707200 for the pixels and 707216 with the 16-byte
    // header. The resource must have exactly that size, which keeps the row copies inside it.
    const qint64 row = qint64(header.width) * 4;
    if (std::memcmp(header.magic, kPackedPictureMagic, sizeof header.magic) != 0 ||
        header.format != QImage::Format_ARGB32_Premultiplied || header.width == 0 || header.height == 0 ||
        header.width > 16384 || header.height > 16384 || packed.size() != qint64(sizeof header) + row * header.height)
        return {};
    QImage picture(int(header.width), int(header.height), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    // Copying row by row lets scanLine place each row in the image, which then owns its pixels and
    // does not depend on the resource.
    const uchar* pixels = packed.data() + sizeof header;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(picture.scanLine(y), pixels + y * row, size_t(row));
    picture.setDevicePixelRatio(2);
    return picture;
}

// One entry per picture for the whole program; a null image is never held as the answer.
QHash<QString, QImage> g_held;

const bool registered = (ModuleState::registerReset([] { g_held.clear(); }), true);

// A hit returns a QImage that shares its pixels with the held one until either is changed, so
// repeated requests copy no pixels. A failed load returns the null image without storing it.
QImage held(const QString& name) {
    const auto it = g_held.constFind(name);
    if (it != g_held.constEnd())
        return *it;
    const auto& load = Seams::active().picture;
    QImage picture = load ? load(name) : fromResources(name);
    if (!picture.isNull())
        g_held.insert(name, picture);
    return picture;
}

} // namespace

// Testing the name first keeps unknown names from reaching the loader or the cache.
QImage named(const QString& name) {
    return kNames.contains(name) ? held(name) : QImage();
}

const QStringList& names() {
    return kNames;
}

QImage calibrate() {
    return held(QStringLiteral("calibrate"));
}
QImage cut_list() {
    return held(QStringLiteral("cut_list"));
}
QImage cut_list_blue() {
    return held(QStringLiteral("cut_list_blue"));
}
QImage nest_icon() {
    return held(QStringLiteral("nest_icon"));
}
QImage nest_icon_blue() {
    return held(QStringLiteral("nest_icon_blue"));
}
QImage UpdateIcon() {
    return held(QStringLiteral("UpdateIcon"));
}
QImage update_green() {
    return held(QStringLiteral("update_green"));
}
QImage WindowMainLogo() {
    return held(QStringLiteral("WindowMainLogo"));
}
QImage add_template() {
    return held(QStringLiteral("add_template"));
}
QImage cut_template() {
    return held(QStringLiteral("cut_template"));
}
QImage cut_all() {
    return held(QStringLiteral("cut_all"));
}
QImage delete_cut_list() {
    return held(QStringLiteral("delete_cut_list"));
}
QImage remove_template() {
    return held(QStringLiteral("remove_template"));
}
QImage Cut_Nest_Green() {
    return held(QStringLiteral("Cut_Nest_Green"));
}
QImage Cut_Nest_Red() {
    return held(QStringLiteral("Cut_Nest_Red"));
}
QImage WindowAboutLogo() {
    return held(QStringLiteral("WindowAboutLogo"));
}

} // namespace Pictures
