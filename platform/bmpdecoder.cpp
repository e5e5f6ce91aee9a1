/*
 * Decodes 16-bit bit-field BMP pixels into 24-bit BGR rows. Each channel mask becomes a Field that
 * holds its shift and width, and WidenChannel scales each extracted value to 8 bits. With an alpha
 * mask, each colour is multiplied by alpha, which draws it over black. Rows are read one at a time
 * into a padded buffer and placed top-down or bottom-up as the header says.
 */
#include "bmpdecoder.h"

#include <QCoreApplication>

#include <bit>
#include <vector>

namespace platform {

uint8_t WidenChannel(uint32_t value, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    // The nearest 8-bit level to value / largest: 0 stays 0, the largest becomes 255.
    const uint32_t largest = (1u << bits) - 1;
    // For a 6-bit value of 32: largest is 63, and (32*255 + 31) / 63 = 8191 / 63 = 130.
    return static_cast<uint8_t>((value * 255 + largest / 2) / largest);
}

namespace {

// One channel's bit field: where it lies in the pixel and how many bits it has.
struct Field {
    explicit Field(uint32_t mask)
        : mask(mask),
          shift(mask == 0 ? 0 : std::countr_zero(mask)),
          bits(mask == 0 ? 0 : std::bit_width(mask >> shift)) {}
    uint8_t Of(uint32_t pixel) const { return WidenChannel((pixel & mask) >> shift, bits); }

    uint32_t mask;
    int shift;
    int bits;
};

}  // namespace

bool DecodeSixteenBitBmp(QFile& file, const BmpHeader& bmp, std::uint8_t* bits, int32_t stride,
                         QString* reason) {
    const Field red(bmp.masks[0]), green(bmp.masks[1]), blue(bmp.masks[2]), alpha(bmp.masks[3]);
    // Each row is padded to a multiple of 4 bytes. For width 3, (48 + 31) / 32 * 4 = 8 bytes.
    const int64_t rowBytes = (bmp.width * 16 + 31) / 32 * 4;
    std::vector<uchar> row(static_cast<std::size_t>(rowBytes));
    if (!file.seek(bmp.dataOffset)) {
        *reason = QCoreApplication::translate("PictureFile", "The file cannot be read: %1.")
                      .arg(file.errorString());
        return false;
    }
    for (int64_t i = 0; i < bmp.height; ++i) {
        // A short read on any row fails the whole decode, and rows already written stay in bits.
        if (file.read(reinterpret_cast<char*>(row.data()), rowBytes) != rowBytes) {
            *reason = QCoreApplication::translate(
                "PictureFile",
                "The BMP file is truncated: its pixel data ends past the end of "
                "the file.");
            return false;
        }
        // Rows are stored bottom up unless the height is negative.
        const int64_t y = bmp.topDown ? i : bmp.height - 1 - i;
        std::uint8_t* out = bits + y * stride;
        const uchar* in = row.data();
        for (int64_t x = 0; x < bmp.width; ++x, in += 2, out += 3) {
            const uint32_t pixel = in[0] | uint32_t{in[1]} << 8;
            uint32_t r = red.Of(pixel), g = green.Of(pixel), b = blue.Of(pixel);
            if (alpha.bits > 0) {
                const uint32_t a = alpha.Of(pixel);
                // Rounds to the nearest value. For r 255 and a 128, (32640 + 127) / 255 = 128.
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            out[0] = static_cast<std::uint8_t>(b);
            out[1] = static_cast<std::uint8_t>(g);
            out[2] = static_cast<std::uint8_t>(r);
        }
    }
    return true;
}

}  // namespace platform
