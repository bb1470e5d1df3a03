#pragma once
// A picture as the build packs it into the program (tools/picturepack): this header, then its pixels row by row
// in the form the windows draw them with (QImage::Format_ARGB32_Premultiplied, 4 bytes a pixel, no padding),
// in the byte order of the machine it was built for. Loading it is a copy; a PNG would be decoded at each start.
#include <cstdint>

struct PackedPicture {
    char magic[4];       // "SBPX"
    std::uint32_t width; // pixels
    std::uint32_t height;
    std::uint32_t format; // QImage::Format of the pixels
};
static_assert(sizeof(PackedPicture) == 16);

inline constexpr char kPackedPictureMagic[4] = {'S', 'B', 'P', 'X'};
