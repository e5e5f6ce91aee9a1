#pragma once
// The picture size limit, and the checks of BMP and GIF headers that go before any decoder
// sees the file: Qt's reader trusts these headers further than is safe, so what they claim
// is checked against the limit and against the file itself first.

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>

namespace platform {

// True when a picture of `width` x `height` pixels may be opened (kMaxPicturePixels).
bool SizeAllowed(int64_t width, int64_t height);

// Why a picture of that size is not opened, in words.
QString SizeRefusal(int64_t width, int64_t height);

// What the checks read of a BMP file's headers, parsed once.
struct BmpHeader {
    int64_t dataOffset = 0;  // where the pixel data starts
    int64_t headerSize = 0;  // of the information header
    int64_t width = 0;
    int64_t height = 0;  // a magnitude: negative in the file when rows run top-down
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = 0;
    // Where each pixel keeps its red, green, blue and alpha bits, for 16-bit pictures: the
    // 5-5-5 default, or the bit fields the file names. An alpha mask of 0: no alpha.
    std::array<uint32_t, 4> masks{};

    // Run-length encoded rows (8 or 4 bits) have no announced length.
    bool RunLength() const { return compression == 1 || compression == 2; }
    bool FourBit() const { return compression == 2; }
    // 16 bits per pixel, uncompressed or in bit fields.
    bool SixteenBit() const {
        return bitCount == 16 && headerSize >= 40 &&
               (compression == 0 || compression == 3 || compression == 6);
    }
};

// Parses the file header and the information header (the 12-byte oldest form with 16-bit
// sizes, or a 40-byte or longer one) and, for 16-bit pictures, the bit-field masks. False
// with a reason for a file that ends inside them.
bool ReadBmpHeader(const QByteArray& head, BmpHeader& bmp, QString* reason);

// The size against the limit, and where the pixel data ends against the file's end.
bool CheckBmpExtent(const BmpHeader& bmp, int64_t fileSize, QString* reason);

// The run-length stream of `bmp`, read from `file`, against its picture: it must code only
// pixels inside the picture and all of them.
bool CheckBmpRunLengths(const BmpHeader& bmp, QFile& file, QString* reason);

// A GIF's logical screen against the size limit; `screen` receives its size (0 x 0 when the
// header is too short to hold one).
bool CheckGifScreen(const QByteArray& head, QSize& screen, QString* reason);

}  // namespace platform
