// Picture files: what opens (and how), what is refused without touching the buffer, and
// the PNG save. Every fixture is written by the tests.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include "cimage.h"
#include "hostilefiles.h"
#include "imagecodec.h"
#include "sanitizers.h"

namespace {

// Four flat quadrants, so corners survive lossy compression and any flip or swap of the
// channels shows: top-left red, top-right green, bottom-left blue, bottom-right white.
QImage Quadrants(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            image.setPixel(x, y,
                           !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0))
                                   : (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255)));
        }
    return image.convertToFormat(format);
}

QByteArray Encode(const QImage& image, const char* format, bool progressive = false) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return data;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The pixel (x, y) of a buffer as a colour.
QRgb PixelAt(const Cimage& c, int x, int y) {
    const std::uint8_t* p = c.Pointer() + y * c.Stride() + x * 3;
    return qRgb(p[2], p[1], p[0]);
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string Hex(QRgb c) { return QString::number(c & 0xFFFFFF, 16).toStdString(); }

// The four corner pixels of a buffer against those of the picture it should hold.
void ExpectCorners(const Cimage& image, const QImage& picture, int tolerance) {
    const int r = picture.width() - 1, b = picture.height() - 1;
    for (auto [x, y] : {std::pair{0, 0}, {r, 0}, {0, b}, {r, b}})
        EXPECT_TRUE(Near(PixelAt(image, x, y), picture.pixel(x, y), tolerance))
            << x << "," << y << ": " << Hex(PixelAt(image, x, y)) << " vs "
            << Hex(picture.pixel(x, y));
}

// A buffer that already holds a picture, to see that a refused file leaves it alone.
void MakePrevious(Cimage& c) {
    ASSERT_TRUE(c.CreateNewImage(7, 3));
    for (std::size_t i = 0; i < c.PixelBytes().size(); ++i)
        c.PixelBytes()[i] = static_cast<std::uint8_t>(i * 31);
}

// True when the buffer still holds the picture MakePrevious made, in the same block.
bool IsPrevious(const Cimage& c, const std::uint8_t* pointer) {
    if (c.Width() != 7 || c.Height() != 3 || c.Pointer() != pointer) return false;
    for (std::size_t i = 0; i < c.PixelBytes().size(); ++i)
        if (c.PixelBytes()[i] != static_cast<std::uint8_t>(i * 31)) return false;
    return true;
}

void ExpectPrevious(const Cimage& c, const std::uint8_t* pointer) {
    EXPECT_TRUE(IsPrevious(c, pointer)) << c.Width() << " x " << c.Height();
}

// ---- What opens ----

struct OpenCase {
    const char* name;
    const char* fileName;
    std::function<QImage()> picture;
    std::function<QByteArray(const QImage&)> encode;
    int tolerance;  // 0 for lossless formats
    int bmpBits;    // bit depth the fixture must have when it is a BMP, else 0
};

std::function<QByteArray(const QImage&)> As(const char* format) {
    return [format](const QImage& image) { return Encode(image, format); };
}

// A 32-bit BMP written by hand: Qt's writer writes 24 bits at most.
QByteArray Bmp32(const QImage& image) {
    QByteArray bmp = BmpHeader(image.width(), image.height(), 54, 0, 32);
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            bmp += char(qBlue(c));
            bmp += char(qGreen(c));
            bmp += char(qRed(c));
            bmp += char(0xFF);
        }
    return bmp;
}

// Where a 16-bit BMP keeps red, green, blue and alpha, and how the file says so.
struct Bmp16Layout {
    uint32_t compression;  // 0: the 5-5-5 default, 3: bit fields, 6: bit fields with alpha
    std::array<uint32_t, 4> masks;
    uint32_t headerSize = 40;  // masks follow a 40-byte header, or sit inside a longer one
    bool topDown = false;
};

const Bmp16Layout k555{0, {0x7C00, 0x03E0, 0x001F, 0}};
const Bmp16Layout k565{3, {0xF800, 0x07E0, 0x001F, 0}};
const Bmp16Layout k444{3, {0x0F00, 0x00F0, 0x000F, 0}};

// A 16-bit BMP whose pixel (x, y) holds the channel values (0 to each field's largest)
// `values` gives, red, green, blue and alpha.
QByteArray Bmp16(int w, int h, const Bmp16Layout& layout,
                 const std::function<std::array<uint32_t, 4>(int x, int y)>& values) {
    const bool masksAfterHeader = layout.compression != 0 && layout.headerSize == 40;
    const int maskBytes = masksAfterHeader ? (layout.compression == 6 ? 16 : 12) : 0;
    const uint32_t dataOffset = 14 + layout.headerSize + maskBytes;
    QByteArray bmp = BmpHeader(w, layout.topDown ? -h : h, dataOffset, layout.compression, 16);
    bmp.resize(dataOffset, 0);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = char(v >> (8 * i));
    };
    put32(14, layout.headerSize);
    if (layout.compression != 0)
        for (int i = 0; i < 4; ++i)
            if (54 + 4 * i + 4 <= static_cast<int>(dataOffset)) put32(54 + 4 * i, layout.masks[i]);
    const int rowBytes = (w * 2 + 3) & ~3;
    for (int row = 0; row < h; ++row) {
        const int y = layout.topDown ? row : h - 1 - row;
        QByteArray line(rowBytes, 0);
        for (int x = 0; x < w; ++x) {
            const std::array<uint32_t, 4> v = values(x, y);
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c)
                if (layout.masks[c] != 0)
                    pixel |= (v[c] << std::countr_zero(layout.masks[c])) & layout.masks[c];
            line[2 * x] = char(pixel);
            line[2 * x + 1] = char(pixel >> 8);
        }
        bmp += line;
    }
    return bmp;
}

// `image` (of full and zero channels only) as a 16-bit BMP in `layout`, alpha opaque.
std::function<QByteArray(const QImage&)> As16(const Bmp16Layout& layout) {
    return [layout](const QImage& image) {
        return Bmp16(image.width(), image.height(), layout, [&](int x, int y) {
            const QRgb c = image.pixel(x, y);
            std::array<uint32_t, 4> v{};
            const int channels[] = {qRed(c), qGreen(c), qBlue(c), 255};
            for (int i = 0; i < 4; ++i)
                if (channels[i] != 0 && layout.masks[i] != 0)
                    v[i] = layout.masks[i] >> std::countr_zero(layout.masks[i]);
            return v;
        });
    };
}

// An 8-bit palette picture: more than 16 palette entries make the writer use 8 bits.
QImage Indexed8(int w, int h) {
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i) table << qRgb(i, 255 - i, i / 2);
    table[0] = qRgb(255, 0, 0);
    table[1] = qRgb(0, 255, 0);
    table[2] = qRgb(0, 0, 255);
    table[3] = qRgb(255, 255, 255);
    return Quadrants(w, h).convertToFormat(QImage::Format_Indexed8, table);
}

// A run-length encoded BMP (8 or 4 bits) of a picture made of the four Quadrants colours:
// each row is coded as runs, then an end of line; the stream ends with end of bitmap.
QByteArray RleBmp(const QImage& image, bool fourBit) {
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    const int entries = fourBit ? 16 : 256;
    QByteArray palette;
    for (int i = 0; i < entries; ++i) {
        const QRgb c = i < 4 ? colours[i] : qRgb(i, i, i);
        palette += char(qBlue(c));
        palette += char(qGreen(c));
        palette += char(qRed(c));
        palette += char(0);
    }
    auto index = [&](int x, int y) {
        const QRgb c = image.pixel(x, y) | 0xFF000000u;
        return static_cast<int>(std::find(std::begin(colours), std::end(colours), c) -
                                std::begin(colours));
    };
    QByteArray stream;
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width();) {
            int run = 1;
            while (x + run < image.width() && run < 255 && index(x + run, y) == index(x, y)) ++run;
            stream += char(run);
            stream += char(fourBit ? index(x, y) * 17 : index(x, y));
            x += run;
        }
        stream += QByteArray("\0\0", 2);
    }
    stream += QByteArray("\0\x01", 2);
    return BmpHeader(image.width(), image.height(), 54 + entries * 4, fourBit ? 2 : 1,
                     fourBit ? 4 : 8) +
           palette + stream;
}

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, DecodesAtItsSizeWithTheRightCorners) {
    const OpenCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.fileName));
    const QImage picture = c.picture();
    const QByteArray bytes = c.encode(picture);
    if (c.bmpBits) {
        ASSERT_EQ(static_cast<uchar>(bytes[28]), c.bmpBits) << "fixture bit depth";
    }
    WriteFile(path, bytes);

    Cimage image;
    MakePrevious(image);
    QString reason;
    ASSERT_TRUE(image.LoadPictureFromFile(path, &reason)) << reason.toStdString();
    EXPECT_EQ(image.Width(), picture.width());
    EXPECT_EQ(image.Height(), picture.height());
    EXPECT_EQ(image.Stride(), (picture.width() * 3 + 3) & ~3);
    ExpectCorners(image, picture, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, OpenTable,
    ::testing::Values(
        OpenCase{"bmp24_3x2", "a.bmp", [] { return Quadrants(3, 2, QImage::Format_RGB888); },
                 As("bmp"), 0, 24},
        OpenCase{"bmp24_1001x5_odd_stride", "wide.bmp",
                 [] { return Quadrants(1001, 5, QImage::Format_RGB888); }, As("bmp"), 0, 24},
        OpenCase{"bmp8_palette", "i.bmp", [] { return Indexed8(9, 6); }, As("bmp"), 0, 8},
        OpenCase{"bmp32", "x.bmp", [] { return Quadrants(9, 6); }, Bmp32, 0, 32},
        OpenCase{"bmp_rle8", "r8.bmp", [] { return Quadrants(21, 6); },
                 [](const QImage& i) { return RleBmp(i, false); }, 0, 8},
        // White must stay 255: a 5-bit 31 widened by shifting alone gives 248.
        OpenCase{"bmp16_555", "555.bmp", [] { return Quadrants(9, 6); }, As16(k555), 0, 16},
        OpenCase{"bmp16_565_bit_fields", "565.bmp", [] { return Quadrants(9, 6); }, As16(k565), 0,
                 16},
        OpenCase{"bmp16_444_bit_fields", "444.bmp", [] { return Quadrants(7, 4); }, As16(k444), 0,
                 16},
        OpenCase{"bmp16_565_v5_header_top_down", "565v5.bmp", [] { return Quadrants(5, 4); },
                 As16({3, {0xF800, 0x07E0, 0x001F, 0}, 124, true}), 0, 16},
        OpenCase{"bmp16_1555_alpha_bit_fields", "1555.bmp", [] { return Quadrants(6, 4); },
                 As16({6, {0x7C00, 0x03E0, 0x001F, 0x8000}}), 0, 16},
        OpenCase{"bmp_rle4_odd_width", "r4.bmp", [] { return Quadrants(9, 5); },
                 [](const QImage& i) { return RleBmp(i, true); }, 0, 4},
        OpenCase{"jpeg_gray", "g.jpg", [] { return Quadrants(64, 48, QImage::Format_Grayscale8); },
                 As("jpg"), 6, 0},
        OpenCase{"jpeg_colour", "c.jpg", [] { return Quadrants(64, 48); }, As("jpg"), 12, 0},
        OpenCase{"jpeg_progressive", "p.jpg", [] { return Quadrants(64, 48); },
                 [](const QImage& i) { return Encode(i, "jpg", true); }, 12, 0},
        OpenCase{"png_named_bmp", "really_png.bmp", [] { return Quadrants(10, 4); }, As("png"), 0,
                 0},
        OpenCase{"jpeg_named_png", "really_jpeg.png", [] { return Quadrants(32, 16); }, As("jpg"),
                 12, 0},
        OpenCase{"chinese_name_with_spaces", "照片 测试 1.png", [] { return Quadrants(6, 4); },
                 As("png"), 0, 0},
        OpenCase{"at_2x_name_stays_plain_pixels", "icon@2x.png", [] { return Quadrants(8, 6); },
                 As("png"), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A PNG with transparency is drawn over black.
TEST(OpenPicture, TransparentPixelsBecomeBlack) {
    QTemporaryDir dir;
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(2, 0, qRgba(255, 255, 255, 0));
    image.setPixel(3, 0, qRgba(200, 100, 50, 128));
    WriteFile(dir.filePath("t.png"), Encode(image, "png"));
    Cimage c;
    ASSERT_TRUE(c.LoadPictureFromFile(dir.filePath("t.png")));
    EXPECT_EQ(PixelAt(c, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(PixelAt(c, 1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(PixelAt(c, 2, 0), qRgb(0, 0, 0));
    EXPECT_TRUE(Near(PixelAt(c, 3, 0), qRgb(100, 50, 25), 2)) << Hex(PixelAt(c, 3, 0));
}

// Every level of a 4-, 5- or 6-bit channel reaches the 8-bit level nearest to its share of
// full scale: 0 stays 0 and the largest level becomes 255.
TEST(OpenPicture, SixteenBitBmpWidensEveryLevel) {
    const auto widened = [](uint32_t v, int bits) -> int {
        return static_cast<int>(std::lround(v * 255.0 / ((1 << bits) - 1)));
    };
    for (const Bmp16Layout& layout : {k555, k565, k444}) {
        const int bits[3] = {std::popcount(layout.masks[0]), std::popcount(layout.masks[1]),
                             std::popcount(layout.masks[2])};
        const int w = 1 << *std::max_element(bits, bits + 3);
        // Red and green rise along the row, blue falls.
        const auto levels = [&](int x) {
            return std::array<uint32_t, 4>{uint32_t(x % (1 << bits[0])),
                                           uint32_t(x % (1 << bits[1])),
                                           uint32_t((1 << bits[2]) - 1 - x % (1 << bits[2])), 0};
        };
        QTemporaryDir dir;
        WriteFile(dir.filePath("levels.bmp"),
                  Bmp16(w, 1, layout, [&](int x, int) { return levels(x); }));
        Cimage c;
        QString reason;
        ASSERT_TRUE(c.LoadPictureFromFile(dir.filePath("levels.bmp"), &reason))
            << reason.toStdString();
        for (int x = 0; x < w; ++x) {
            const std::array<uint32_t, 4> v = levels(x);
            EXPECT_EQ(PixelAt(c, x, 0),
                      qRgb(widened(v[0], bits[0]), widened(v[1], bits[1]), widened(v[2], bits[2])))
                << bits[0] << "-" << bits[1] << "-" << bits[2] << " at " << x;
        }
    }
}

// A 16-bit BMP with alpha is drawn over black, as a PNG with alpha is.
TEST(OpenPicture, SixteenBitBmpAlphaIsDrawnOverBlack) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.bmp"),
              Bmp16(2, 1, {6, {0x7C00, 0x03E0, 0x001F, 0x8000}}, [](int x, int) {
                  return std::array<uint32_t, 4>{31, 31, 31, x == 0 ? 1u : 0u};
              }));
    Cimage c;
    ASSERT_TRUE(c.LoadPictureFromFile(dir.filePath("a.bmp")));
    EXPECT_EQ(PixelAt(c, 0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(PixelAt(c, 1, 0), qRgb(0, 0, 0));
}

// `picture` encoded by libjpeg itself at quality 95, with `script` as its scans (empty:
// the library's single interleaved baseline scan).
QByteArray LibjpegEncode(const QImage& picture, const std::vector<jpeg_scan_info>& script = {}) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (!script.empty()) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return bytes;
}

// A progressive JPEG whose scan script has `scans` valid scans: a DC scan, then one scan
// per AC coefficient and component, first at half precision and then refined.
QByteArray ManyScanJpeg(int scans) {
    std::vector<jpeg_scan_info> script;
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int pass = 0; pass < 2 && static_cast<int>(script.size()) < scans; ++pass)
        for (int k = 1; k < 64 && static_cast<int>(script.size()) < scans; ++k)
            for (int comp = 0; comp < 3 && static_cast<int>(script.size()) < scans; ++comp)
                script.push_back({1, {comp, 0, 0, 0}, k, k, pass == 0 ? 0 : 1, pass == 0 ? 1 : 0});
    EXPECT_EQ(static_cast<int>(script.size()), scans);
    QImage grey(16, 16, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    return LibjpegEncode(grey, script);
}

// ---- EXIF orientation: compared with Qt's own reader, which applies it too ----

// The JPEG bytes with an EXIF segment carrying `orientation` inserted after the SOI, stored
// as a SHORT (the usual form) or as a LONG, in big- or little-endian order.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation, bool asLong = false,
                           bool littleEndian = false) {
    QByteArray tiff;
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            tiff += char(value >> (8 * (littleEndian ? i : bytes - 1 - i)));
    };
    tiff += littleEndian ? "II" : "MM";
    put(42, 2);
    put(8, 4);               // the first IFD follows the header
    put(1, 2);               // one entry:
    put(0x0112, 2);          // Orientation,
    put(asLong ? 4 : 3, 2);  // SHORT or LONG,
    put(1, 4);               // one value,
    put(static_cast<uint32_t>(orientation), asLong ? 4 : 2);
    if (!asLong) put(0, 2);  // a SHORT is padded to the 4 value bytes
    put(0, 4);               // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const int length = payload.size() + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

class OrientationTable : public ::testing::TestWithParam<int> {};

TEST_P(OrientationTable, ShownUprightAsQtShowsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("o.jpg");
    WriteFile(path, WithOrientation(Encode(Quadrants(32, 16), "jpg"), GetParam()));
    QImageReader reference(path);
    reference.setAutoTransform(true);
    const QImage upright = reference.read();
    ASSERT_FALSE(upright.isNull());

    Cimage c;
    ASSERT_TRUE(c.LoadPictureFromFile(path));
    ASSERT_EQ(c.Width(), upright.width());
    ASSERT_EQ(c.Height(), upright.height());
    for (auto [x, y] : {std::pair{0, 0},
                        {c.Width() - 1, 0},
                        {0, c.Height() - 1},
                        {c.Width() - 1, c.Height() - 1}})
        EXPECT_TRUE(Near(PixelAt(c, x, y), upright.pixel(x, y), 12)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Exif, OrientationTable, ::testing::Range(1, 9));

// ---- Quirks of real files that open, beside damage that stays refused ----

// Position of the `nth` occurrence (0 = first, -1 = last) of a two-byte marker.
qsizetype MarkerAt(const QByteArray& jpeg, uchar marker, int nth = 0) {
    const QByteArray code = QByteArray(1, char(0xFF)) + char(marker);
    if (nth < 0) return jpeg.lastIndexOf(code);
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i) at = jpeg.indexOf(code, at + 1);
    return at;
}

QByteArray Inserted(const QByteArray& bytes, qsizetype at, const QByteArray& what) {
    return bytes.left(at) + what + bytes.mid(at);
}

QImage Rotated(const QImage& image, int degrees) {
    return image.transformed(QTransform().rotate(degrees));
}

QByteArray Baseline() { return LibjpegEncode(Quadrants(64, 48)); }
QByteArray Progressive() { return Encode(Quadrants(64, 48), "jpg", true); }
// Sequential, one scan per component (the first scan holds only the luminance).
QByteArray ScanPerComponent() {
    return LibjpegEncode(Quadrants(64, 48),
                         {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}});
}
QByteArray Rle8() { return RleBmp(Quadrants(21, 6), false); }

struct QuirkCase {
    const char* name;
    std::function<QByteArray()> bytes;
    std::function<QImage()> upright;  // the picture it shows; null when it is refused
    int tolerance;
};

class QuirkTable : public ::testing::TestWithParam<QuirkCase> {};

TEST_P(QuirkTable, OpensUprightAtItsSizeOrIsRefused) {
    const QuirkCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quirk"));
    WriteFile(path, c.bytes());
    Cimage image;
    MakePrevious(image);
    const std::uint8_t* pointer = image.Pointer();
    QString reason;
    const bool opened = image.LoadPictureFromFile(path, &reason);
    if (!c.upright) {
        EXPECT_FALSE(opened);
        EXPECT_TRUE(reason.contains(QStringLiteral("damaged")) ||
                    reason.contains(QStringLiteral("truncated")))
            << reason.toStdString();
        ExpectPrevious(image, pointer);
        return;
    }
    ASSERT_TRUE(opened) << reason.toStdString();
    const QImage picture = c.upright();
    ASSERT_EQ(image.Width(), picture.width());
    ASSERT_EQ(image.Height(), picture.height());
    ExpectCorners(image, picture, c.tolerance);
}

const auto kQuadrants = [] { return Quadrants(64, 48); };
const std::function<QImage()> kRefused;

INSTANTIATE_TEST_SUITE_P(
    RealFiles, QuirkTable,
    ::testing::Values(
        // libjpeg warns about these but decodes every pixel.
        QuirkCase{"jpeg_stray_bytes_before_end_marker",
                  [] { return Baseline().chopped(2) + QByteArray(11, '\x2A') + "\xFF\xD9"; },
                  kQuadrants, 12},
        QuirkCase{"jpeg_stray_bytes_before_table_marker",
                  [] {
                      const QByteArray j = Baseline();
                      return Inserted(j, MarkerAt(j, 0xC4), "junk!");
                  },
                  kQuadrants, 12},
        QuirkCase{"jpeg_jfif_revision_2_01",
                  [] {
                      QByteArray j = Baseline();
                      const qsizetype jfif = j.indexOf(QByteArray("JFIF\0", 5));
                      j[jfif + 5] = 2;
                      j[jfif + 6] = 1;
                      return j;
                  },
                  kQuadrants, 12},
        // Every scan complete, only the end marker missing.
        QuirkCase{"jpeg_without_end_marker", [] { return Baseline().chopped(2); }, kQuadrants, 12},
        QuirkCase{"jpeg_without_end_marker_last_byte_ff", [] { return Baseline().chopped(1); },
                  kQuadrants, 12},
        QuirkCase{"jpeg_progressive_without_end_marker", [] { return Progressive().chopped(2); },
                  kQuadrants, 12},
        QuirkCase{"jpeg_scan_per_component_without_end_marker",
                  [] { return ScanPerComponent().chopped(2); }, kQuadrants, 12},
        // Cut inside the data, or a scan short: refused.
        QuirkCase{"jpeg_cut_one_byte_into_its_data", [] { return Baseline().chopped(3); }, kRefused,
                  0},
        QuirkCase{"jpeg_progressive_cut_inside_its_last_scan",
                  [] { return Progressive().chopped(3); }, kRefused, 0},
        QuirkCase{"jpeg_progressive_cut_before_its_last_scan",
                  [] {
                      const QByteArray j = Progressive();
                      return j.left(MarkerAt(j, 0xDA, -1));
                  },
                  kRefused, 0},
        QuirkCase{"jpeg_scan_per_component_cut_after_its_first_scan",
                  [] {
                      const QByteArray j = ScanPerComponent();
                      return j.left(MarkerAt(j, 0xDA, 1));
                  },
                  kRefused, 0},
        QuirkCase{"jpeg_marker_inside_its_scan",
                  [] {
                      const QByteArray j = Baseline();
                      const qsizetype sos = MarkerAt(j, 0xDA);
                      return Inserted(j, (sos + j.size()) / 2, "\xFF\xD0");
                  },
                  kRefused, 0},
        // EXIF orientation stored as a LONG.
        QuirkCase{"jpeg_exif_orientation_6_long_big_endian",
                  [] { return WithOrientation(Baseline(), 6, true, false); },
                  [] { return Rotated(Quadrants(64, 48), 90); }, 12},
        QuirkCase{"jpeg_exif_orientation_8_long_little_endian",
                  [] { return WithOrientation(Baseline(), 8, true, true); },
                  [] { return Rotated(Quadrants(64, 48), 270); }, 12},
        QuirkCase{"jpeg_exif_orientation_3_short_little_endian",
                  [] { return WithOrientation(Baseline(), 3, false, true); },
                  [] { return Rotated(Quadrants(64, 48), 180); }, 12},
        // Run-length BMPs whose pixels are all coded but whose end code is missing.
        QuirkCase{"bmp_rle8_without_end_code", [] { return Rle8().chopped(2); },
                  [] { return Quadrants(21, 6); }, 0},
        QuirkCase{"bmp_rle8_without_end_code_or_last_end_of_line", [] { return Rle8().chopped(4); },
                  [] { return Quadrants(21, 6); }, 0},
        QuirkCase{"bmp_rle4_odd_width_without_end_code",
                  [] { return RleBmp(Quadrants(9, 5), true).chopped(2); },
                  [] { return Quadrants(9, 5); }, 0},
        QuirkCase{"bmp_rle8_one_run_short", [] { return Rle8().chopped(6); }, kRefused, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What is refused, leaving the buffer as it was ----

struct RefuseCase {
    const char* name;
    // Prepares what the path names inside `dir`; returns the path to open.
    std::function<QString(const QDir& dir)> prepare;
    const char* reasonPart;  // a piece of the reason, empty when any reason will do
};

class RefuseTable : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(RefuseTable, RefusedWithAReasonAndTheBufferUnchanged) {
    const RefuseCase c = GetParam();
    QTemporaryDir dir;
    const QString path = c.prepare(QDir(dir.path()));
    Cimage image;
    MakePrevious(image);
    const std::uint8_t* pointer = image.Pointer();
    QString reason;
    EXPECT_FALSE(image.LoadPictureFromFile(path, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reasonPart))) << reason.toStdString();
    ExpectPrevious(image, pointer);
}

QString Put(const QDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    WriteFile(path, bytes);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, RefuseTable,
    ::testing::Values(
        RefuseCase{"text_named_jpg",
                   [](const QDir& d) { return Put(d, "notes.jpg", "just some text\n"); }, ""},
        RefuseCase{"empty_file", [](const QDir& d) { return Put(d, "empty.bmp", {}); }, ""},
        RefuseCase{"missing_path", [](const QDir& d) { return d.filePath("nothing.jpg"); },
                   "The file does not exist."},
        RefuseCase{"missing_name_while_name_png_exists",
                   [](const QDir& d) {
                       Put(d, "photo.jpg.png", Encode(Quadrants(4, 4), "png"));
                       return d.filePath("photo.jpg");
                   },
                   "The file does not exist."},
        RefuseCase{"missing_folder", [](const QDir& d) { return d.filePath("gone/photo.jpg"); },
                   "The folder does not exist."},
        RefuseCase{"empty_path", [](const QDir&) { return QString(); }, ""},
        RefuseCase{"nul_in_the_name",
                   [](const QDir& d) {
                       Put(d, "photo", Encode(Quadrants(4, 4), "png"));
                       return d.filePath("photo") + QChar(0) + ".jpg";
                   },
                   "NUL"},
        RefuseCase{"folder", [](const QDir& d) { return d.path(); }, "not a regular file"},
        RefuseCase{"named_pipe",
                   [](const QDir& d) {
                       const QString path = d.filePath("pipe.jpg");
                       EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                       return path;
                   },
                   "not a regular file"},
        RefuseCase{"device", [](const QDir&) { return QStringLiteral("/dev/zero"); },
                   "not a regular file"},
        RefuseCase{"jpeg_truncated",
                   [](const QDir& d) {
                       const QByteArray j = Encode(Quadrants(64, 64), "jpg");
                       return Put(d, "cut.jpg", j.left(j.size() * 2 / 3));
                   },
                   "The JPEG file is truncated"},
        // Samples of 12 bits are a kind of JPEG this decoder does not read, not damage.
        RefuseCase{"jpeg_12_bit",
                   [](const QDir& d) {
                       QByteArray j = Baseline();
                       j[MarkerAt(j, 0xC0) + 4] = 12;  // the frame header's sample precision
                       return Put(d, "twelve.jpg", j);
                   },
                   "12-bit JPEG is not supported"},
        RefuseCase{"jpeg_header_only",
                   [](const QDir& d) {
                       return Put(d, "head.jpg", Encode(Quadrants(64, 64), "jpg").left(200));
                   },
                   ""},
        RefuseCase{"jpeg_too_many_scans",
                   [](const QDir& d) { return Put(d, "scans.jpg", ManyScanJpeg(301)); }, "scans"},
        RefuseCase{"bmp_truncated",
                   [](const QDir& d) {
                       const QByteArray b = Encode(Quadrants(40, 30, QImage::Format_RGB888), "bmp");
                       return Put(d, "cut.bmp", b.left(b.size() - 100));
                   },
                   "truncated"},
        RefuseCase{"bmp_data_past_end",
                   [](const QDir& d) {
                       return Put(d, "off.bmp", BmpHeader(2, 2, 5000) + QByteArray(16, 'x'));
                   },
                   "truncated"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Hostile files: each opened in a child process with bounded memory and time ----

#ifdef TESSORIN_TEST_ASAN
// AddressSanitizer reserves terabytes of address space for its shadow memory, so the
// child's address space cannot be capped; its peak resident size is still checked. Its
// allocator makes every allocation slower, so the child gets more time.
constexpr bool kCapAddressSpace = false;
constexpr double kChildSeconds = 6.0;
#else
constexpr bool kCapAddressSpace = true;
constexpr double kChildSeconds = 2.0;
#endif
constexpr rlim_t kChildMemoryBytes = rlim_t{2} << 30;

// What opening a file in a child process came to.
struct ChildOpen {
    bool finished = false;  // the child ended by itself before the deadline
    char outcome = '?';     // 'R' refused with the buffer as it was, 'C' refused but the
                            // buffer changed, 'O' opened, '?' the child died
    QString reason;
    double seconds = 0;
    long peakMegabytes = 0;
    QByteArray standardError;  // what the child wrote to its standard error
};

// Opens `path` into a buffer holding a previous picture, in a child process whose address
// space is capped at 2 GB and whose standard error goes to `errorPath`, and kills it when it
// runs past the deadline.
ChildOpen OpenInChild(const QString& path, const QString& errorPath) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const QByteArray errorName = QFile::encodeName(errorPath);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        const int errorFile = ::open(errorName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errorFile < 0 || ::dup2(errorFile, STDERR_FILENO) < 0) ::_exit(5);
        if (kCapAddressSpace) {
            const rlimit limit{kChildMemoryBytes, kChildMemoryBytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        Cimage image;
        if (!image.CreateNewImage(7, 3)) ::_exit(3);
        for (std::size_t i = 0; i < image.PixelBytes().size(); ++i)
            image.PixelBytes()[i] = static_cast<std::uint8_t>(i * 31);
        const std::uint8_t* pointer = image.Pointer();
        QString reason;
        const bool opened = image.LoadPictureFromFile(path, &reason);
        const char outcome = opened ? 'O' : IsPrevious(image, pointer) ? 'R' : 'C';
        const QByteArray report = QByteArray(1, outcome) + reason.toUtf8();
        const bool written =
            ::write(pipeEnds[1], report.constData(), report.size()) == report.size();
        ::_exit(written ? 0 : 4);  // no destructors or exit handlers of the test program
    }
    ::close(pipeEnds[1]);
    ChildOpen result;
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return result;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() > kChildSeconds) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            ::close(pipeEnds[0]);
            result.seconds = elapsed.count();
            return result;
        }
        ::usleep(2000);
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.finished = true;
    result.peakMegabytes = usage.ru_maxrss / 1024;
    QByteArray report;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
    ::close(pipeEnds[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.isEmpty()) {
        result.outcome = report[0];
        result.reason = QString::fromUtf8(report.mid(1));
    }
    QFile errors(errorPath);
    if (errors.open(QIODevice::ReadOnly)) result.standardError = errors.readAll();
    return result;
}

class HostileTable : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileTable, RefusedInBoundedTimeAndMemoryWithThePreviousPictureKept) {
    const HostileFile c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile"));
    WriteFile(path, c.bytes());
    const ChildOpen open = OpenInChild(path, dir.filePath(QStringLiteral("stderr")));
    ASSERT_TRUE(open.finished) << "still running after " << open.seconds << " s, or the child died";
    EXPECT_EQ(open.outcome, 'R') << "reason: " << open.reason.toStdString();
    EXPECT_FALSE(open.reason.isEmpty());
    EXPECT_TRUE(open.reason.contains(QString::fromUtf8(c.reasonPart))) << open.reason.toStdString();
    // The reason is all there is to say: nothing goes to the program's standard error.
    EXPECT_TRUE(open.standardError.isEmpty()) << open.standardError.toStdString();
    EXPECT_LE(open.peakMegabytes,
              c.peakMegabytes > 0 ? c.peakMegabytes : long{kChildMemoryBytes >> 20});
    std::printf("%-36s %6.3f s %5ld MB  %s\n", c.name.c_str(), open.seconds, open.peakMegabytes,
                qUtf8Printable(open.reason));
}

INSTANTIATE_TEST_SUITE_P(Crafted, HostileTable, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& info) { return info.param.name; });

TEST(OpenPicture, ManyScansBelowTheLimitOpen) {
    QTemporaryDir dir;
    const QString path = Put(QDir(dir.path()), "scans.jpg", ManyScanJpeg(platform::kMaxJpegScans));
    Cimage c;
    QString reason;
    EXPECT_TRUE(c.LoadPictureFromFile(path, &reason)) << reason.toStdString();
    EXPECT_EQ(c.Width(), 16);
}

// The size check is ours, not the reader's allocation limit, which the environment can lift.
TEST(OpenPicture, SizeLimitHoldsWhenTheReaderLimitIsSwitchedOff) {
    qputenv("QT_IMAGEIO_MAXALLOC", "0");
    QImageReader::setAllocationLimit(0);
    QTemporaryDir dir;
    Cimage c;
    QString reason;
    EXPECT_FALSE(c.LoadPictureFromFile(Put(QDir(dir.path()), "huge.png", PngClaiming(20000, 20000)),
                                       &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("at most"))) << reason.toStdString();
    qunsetenv("QT_IMAGEIO_MAXALLOC");
}

TEST(OpenPicture, NoMemoryForThePictureLeavesTheBufferAsItWas) {
    QTemporaryDir dir;
    const QString path = Put(QDir(dir.path()), "p.png", Encode(Quadrants(100, 100), "png"));
    Cimage image;
    MakePrevious(image);
    const std::uint8_t* pointer = image.Pointer();
    platform::BitmapSection::SetByteLimit(1000);
    QString reason;
    EXPECT_FALSE(image.LoadPictureFromFile(path, &reason));
    platform::BitmapSection::SetByteLimit(0);
    EXPECT_TRUE(reason.contains(QStringLiteral("memory"))) << reason.toStdString();
    ExpectPrevious(image, pointer);
}

TEST(OpenPicture, SamplePhotoOpensAtItsSize) {
    Cimage c;
    QString reason;
    ASSERT_TRUE(
        c.LoadPictureFromFile(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"), &reason))
        << reason.toStdString();
    EXPECT_EQ(c.Width(), 800);
    EXPECT_EQ(c.Height(), 600);
    EXPECT_EQ(c.Stride(), 2400);
}

// ---- Save ----

TEST(SavePicture, RoundTripsOddWidthWithoutRowPadding) {
    Cimage c;
    ASSERT_TRUE(c.CreateNewImage(1001, 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 1001; ++x)
            for (int k = 0; k < 3; ++k)
                c.Pointer()[y * c.Stride() + x * 3 + k] =
                    static_cast<std::uint8_t>(x * 7 + y * 13 + k * 101);
        c.Pointer()[y * c.Stride() + 3003] = 0xEE;  // padding byte: must not reach the file
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("result.png");
    QString reason;
    ASSERT_TRUE(c.SavePictureToFile(path, &reason)) << reason.toStdString();

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), QSize(1001, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 1001; ++x)
            ASSERT_EQ(back.pixel(x, y), PixelAt(c, x, y)) << x << "," << y;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"result.png"})
        << "no temporary file left";
}

TEST(SavePicture, WritesExactlyTheNameGivenAndReplacesAnExistingFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("result");  // no extension added
    WriteFile(path, QByteArray(1 << 20, 'x'));
    Cimage c;
    ASSERT_TRUE(c.CreateNewImage(3, 2));
    ASSERT_TRUE(c.SavePictureToFile(path));
    EXPECT_EQ(QImageReader(path).read().size(), QSize(3, 2));
    EXPECT_LT(QFile(path).size(), 1000) << "nothing of the old file may stay";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"result"});
}

TEST(SavePicture, EmptyBufferWritesNothing) {
    QTemporaryDir dir;
    Cimage empty;
    QString reason;
    EXPECT_FALSE(empty.SavePictureToFile(dir.filePath("x.png"), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// A picture over libpng's 1,000,000-pixel side (it opens: a run-length BMP makes one from a
// few bytes) is refused with a reason instead of the writer's "Unknown error".
TEST(SavePicture, TooWideForPngIsRefusedWithAReason) {
    QTemporaryDir dir;
    Cimage c;
    ASSERT_TRUE(c.CreateNewImage(1000001, 1));
    QString reason;
    EXPECT_FALSE(c.SavePictureToFile(dir.filePath("wide.png"), &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("1000001 x 1"))) << reason.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    ASSERT_TRUE(c.CreateNewImage(1000000, 1));
    EXPECT_TRUE(c.SavePictureToFile(dir.filePath("widest.png"), &reason)) << reason.toStdString();
}

struct SaveFailure {
    const char* name;
    // Prepares `dir` and returns the name to save under.
    std::function<QString(const QDir& dir)> prepare;
    const char* reason;  // the whole reason: no path in it, the messages show the file above
};

class SaveFailureTable : public ::testing::TestWithParam<SaveFailure> {};

TEST_P(SaveFailureTable, SaysWhyAndLeavesTheFolderAsItWas) {
    const SaveFailure c = GetParam();
    QTemporaryDir dir;
    const QString path = c.prepare(QDir(dir.path()));
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(4, 4));
    QString reason;
    EXPECT_FALSE(image.SavePictureToFile(path, &reason));
    EXPECT_EQ(reason, QString::fromUtf8(c.reason));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              before)
        << "nothing written, nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveFailureTable,
    ::testing::Values(
        SaveFailure{"missing_folder",
                    [](const QDir& d) { return d.filePath("no/such/folder/x.png"); },
                    "The folder does not exist."},
        // The target name is an existing folder: it keeps its content.
        SaveFailure{"name_of_a_folder",
                    [](const QDir& d) {
                        d.mkdir("taken.png");
                        WriteFile(d.filePath("taken.png/keep.txt"), "keep");
                        return d.filePath("taken.png");
                    },
                    "The file cannot be written: Filename refers to a directory."},
        // Cut at the NUL, the name would be "result": nothing may be written under it.
        SaveFailure{"nul_in_the_name",
                    [](const QDir& d) { return d.filePath("result") + QChar(0) + "x.png"; },
                    "The file name contains a NUL character, which no file name can hold."},
        SaveFailure{"empty_name", [](const QDir&) { return QString(); },
                    "No file name was given."}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `write` with the process's standard error caught; returns what was printed there.
std::string StandardErrorOf(const std::function<void()>& write) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    write();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// A full disk, through the encoder's seam: /dev/full refuses every write with ENOSPC. Small
// pictures fail only when the buffered bytes are flushed, big ones inside the writer.
TEST(SavePicture, FullDiskSaysSoAndTheWriterPrintsNothing) {
    for (const int side : {4, 1000}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 3);
        std::mt19937 random(static_cast<unsigned>(side));  // noise, so the PNG stays big
        for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(random());
        QFile full(QStringLiteral("/dev/full"));
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        QString reason;
        bool written = true;
        const std::string printed = StandardErrorOf([&] {
            written = platform::EncodePictureInto(full, pixels.data(), side, side, side * 3, "png",
                                                  platform::kPngQuality, &reason);
        });
        EXPECT_FALSE(written) << side;
        EXPECT_EQ(reason, QStringLiteral("The file cannot be written: No space left on device."))
            << side;
        EXPECT_EQ(printed, "") << side;
    }
}

}  // namespace
