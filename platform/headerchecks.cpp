#include "headerchecks.h"

#include <QCoreApplication>

#include <cstdlib>

#include "imagecodec.h"

namespace platform {

// ---- The size limit ----

bool SizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width * height <= kMaxPicturePixels;
}

QString SizeRefusal(int64_t width, int64_t height) {
    if (width < 1 || height < 1)
        return QCoreApplication::translate(
                   "PictureFile", "The file claims an impossible picture size of %1 x %2 pixels.")
            .arg(width)
            .arg(height);
    return QCoreApplication::translate("PictureFile",
                                       "The picture is %1 x %2 pixels; at most %3 pixels are "
                                       "opened.")
        .arg(width)
        .arg(height)
        .arg(kMaxPicturePixels);
}

namespace {

uint32_t Le32(const uchar* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uchar* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Where the bit-field masks of a 16-bit BMP are: right after a 40-byte information header
// (three, or four with alpha), or inside a longer one at the same place.
constexpr int kMasksAt = 54;

}  // namespace

// A file that ends inside its own headers is refused here: Qt's reader fills the missing
// fields with whatever it finds and has been seen to decode a 29-byte file as a picture of
// 226 megapixels, allocating all of it first.
bool ReadBmpHeader(const QByteArray& head, BmpHeader& bmp, QString* reason) {
    const QString shortHeader = QCoreApplication::translate(
        "PictureFile", "The BMP file is truncated: it ends inside its header.");
    if (head.size() < 26) {
        *reason = shortHeader;
        return false;
    }
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    bmp.dataOffset = Le32(p + 10);
    bmp.headerSize = Le32(p + 14);
    if (bmp.headerSize == 12) {
        bmp.width = Le16(p + 18);
        bmp.height = Le16(p + 20);
        bmp.bitCount = Le16(p + 24);
        return true;
    }
    if (head.size() < 54) {
        *reason = shortHeader;
        return false;
    }
    bmp.width = static_cast<int32_t>(Le32(p + 18));
    const int32_t height = static_cast<int32_t>(Le32(p + 22));
    bmp.height = std::abs(int64_t{height});
    bmp.topDown = height < 0;
    bmp.bitCount = Le16(p + 28);
    bmp.compression = Le32(p + 30);
    if (!bmp.SixteenBit()) return true;
    if (bmp.compression == 0) {
        bmp.masks = {0x7C00, 0x03E0, 0x001F, 0};
        return true;
    }
    // Alpha has a mask of its own in the alpha bit-field form, and in headers long enough to
    // hold one (56 bytes and more).
    const bool alpha = bmp.compression == 6 || bmp.headerSize >= 56;
    const int count = alpha ? 4 : 3;
    if (head.size() < kMasksAt + 4 * count) {
        *reason = shortHeader;
        return false;
    }
    for (int i = 0; i < count; ++i) bmp.masks[i] = Le32(p + kMasksAt + 4 * i);
    return true;
}

// Qt's BMP reader accepts a file whose pixel rows end past the end of the file and leaves
// the rows it could not read as uninitialised memory; for uncompressed BMPs the header says
// exactly where the rows end.
bool CheckBmpExtent(const BmpHeader& bmp, int64_t fileSize, QString* reason) {
    if (!SizeAllowed(bmp.width, bmp.height)) {
        *reason = SizeRefusal(bmp.width, bmp.height);
        return false;
    }
    const QString truncated = QCoreApplication::translate(
        "PictureFile", "The BMP file is truncated: its pixel data ends past the end of the file.");
    if (bmp.dataOffset >= fileSize) {
        *reason = truncated;
        return false;
    }
    const bool uncompressed = bmp.compression == 0 || bmp.compression == 3 || bmp.compression == 6;
    if (uncompressed && bmp.bitCount > 0) {
        const int64_t rowBytes = (bmp.width * bmp.bitCount + 31) / 32 * 4;
        if (bmp.dataOffset + rowBytes * bmp.height > fileSize) {
            *reason = truncated;
            return false;
        }
    }
    return true;
}

namespace {

// True when a run-length encoded BMP stream codes only pixels inside its `width` x `height`
// picture and codes all of them: it reaches its end-of-bitmap code, or its data ends just
// as the last row is complete (some writers leave the end code out). A stream cut short
// would leave the rest of the picture unwritten, and one that runs past the end of a row or
// of the picture is damaged. A 4-bit stream codes pixels in pairs, so its rows may carry
// one pixel past an odd width.
bool RleStreamComplete(const uchar* p, int64_t size, bool fourBit, int64_t width, int64_t height) {
    const int64_t rowLimit = fourBit ? (width + 1) & ~int64_t{1} : width;
    int64_t x = 0, y = 0;
    int64_t at = 0;
    const auto write = [&](int64_t pixels) {
        if (y >= height || x + pixels > rowLimit) return false;
        x += pixels;
        return true;
    };
    while (at + 2 <= size) {
        const int count = p[at];
        const int code = p[at + 1];
        at += 2;
        if (count > 0) {  // a run of `count` pixels of one value
            if (!write(count)) return false;
            continue;
        }
        if (code == 1) return true;
        if (code == 0) {  // end of line
            x = 0;
            ++y;
            continue;
        }
        if (code == 2) {  // move right by dx and down by dy
            if (at + 2 > size) return false;
            x += p[at];
            y += p[at + 1];
            at += 2;
            if (x > rowLimit) return false;
            continue;
        }
        // `code` pixels stored as they are, padded to an even number of bytes.
        if (!write(code)) return false;
        const int64_t bytes = fourBit ? (code + 1) / 2 : code;
        at += (bytes + 1) & ~int64_t{1};
    }
    // No end code: complete when the stored pixels are all there and reach the last pixel,
    // whether or not a final end of line follows.
    const bool lastRowFull = y == height - 1 && x >= width;
    const bool pastLastRow = y == height && x == 0;
    return at <= size + 1 && (lastRowFull || pastLastRow);
}

}  // namespace

bool CheckBmpRunLengths(const BmpHeader& bmp, QFile& file, QString* reason) {
    const int64_t size = file.size() - bmp.dataOffset;
    uchar* data = file.map(bmp.dataOffset, size);
    const bool complete =
        data != nullptr && RleStreamComplete(data, size, bmp.FourBit(), bmp.width, bmp.height);
    if (data != nullptr) file.unmap(data);
    if (!complete) {
        *reason = QCoreApplication::translate("PictureFile",
                                              "The BMP file is truncated or damaged: its "
                                              "run-length encoded pixel data ends early or runs "
                                              "past the picture.");
        return false;
    }
    return true;
}

// Qt's GIF reader makes its image the size of the logical screen whatever size it
// announces (the first frame's), so a 32-byte file can make it fill a gigabyte: the
// screen is held to the limit too.
bool CheckGifScreen(const QByteArray& head, QSize& screen, QString* reason) {
    screen = QSize(0, 0);
    if (head.size() < 10) return true;
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const int64_t screenWidth = Le16(p + 6), screenHeight = Le16(p + 8);
    if (screenWidth > 0 && screenHeight > 0 && !SizeAllowed(screenWidth, screenHeight)) {
        *reason = SizeRefusal(screenWidth, screenHeight);
        return false;
    }
    screen = QSize(static_cast<int>(screenWidth), static_cast<int>(screenHeight));
    return true;
}

}  // namespace platform
