// Writes the seed corpora of both harnesses from small pictures: a downscaled sample
// photo and a small asymmetric pattern, in every format the loader opens, and calls of
// the effect over their pixels.
//   fuzz_seeds SAMPLE_PICTURE OUTPUT_FOLDER   (writes OUTPUT_FOLDER/picture, .../effect)
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <vector>

#include "effect_input.h"

namespace {

// Counts every failed write or encode. Seeding goes on after a failure, so one bad format does not
// hide the others, but main then exits with 1.
int g_failures = 0;

void Save(const QDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    // A failed open or a short write is reported and counted, never fatal; a partly written file
    // may stay on disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(file.fileName()));
        ++g_failures;
    }
}

// A quality of -1 leaves the writer's default, and the progressive flag only matters to writers
// that support it. On failure the returned bytes may be empty or partial, and Save still writes
// them.
QByteArray Encode(const QImage& image, const char* format, int quality = -1,
                  bool progressive = false) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot encode %s: %s\n", format,
                     qUtf8Printable(writer.errorString()));
        ++g_failures;
    }
    return data;
}

// A 6 x 5 "F" in red on blue: flips and channel swaps change it visibly.
QImage Pattern() {
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    // Traced: the column x = 1 is the stem, row 0 from x = 1 to 4 is the top bar, and row 2 from x
    // = 1 to 3 is the shorter middle bar.
    for (int y = 0; y < 5; ++y) image.setPixel(1, y, qRgb(255, 0, 0));
    for (int x = 1; x < 5; ++x) image.setPixel(x, 0, qRgb(255, 0, 0));
    for (int x = 1; x < 4; ++x) image.setPixel(x, 2, qRgb(255, 0, 0));
    return image;
}

// Writes little-endian in place, low byte first; b must already be long enough, since these
// helpers never grow it.
void Put16(QByteArray& b, int at, uint32_t v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// A BMP with a 40-byte information header, 256 grey palette entries for 8 bits or fewer.
QByteArray BmpFile(int w, int h, int bits, uint32_t compression, const QByteArray& pixels) {
    // One palette entry of 4 bytes per possible value, 1 << bits entries. For example 4 bits gives
    // 16 entries and 64 bytes, and 16 or 32 bits give none.
    const int paletteBytes = bits <= 8 ? (1 << bits) * 4 : 0;
    // 54 bytes is the 14-byte file header plus the 40-byte information header, zero-filled so
    // unset fields read as 0.
    QByteArray b(54 + paletteBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The file size field counts headers, palette and pixels; offset 10 below is where the pixel
    // data starts.
    Put32(b, 2, static_cast<uint32_t>(b.size() + pixels.size()));
    Put32(b, 10, static_cast<uint32_t>(54 + paletteBytes));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<uint32_t>(bits));
    Put32(b, 30, compression);
    Put32(b, 34, static_cast<uint32_t>(pixels.size()));
    for (int i = 0; i < paletteBytes / 4; ++i) {
        // An even grey ramp, entry i = i * 255 / (n - 1); with 16 entries entry 1 is 17 and entry
        // 15 is 255. The max guards the divide when there is a single entry.
        const char v = char(i * 255 / std::max(1, paletteBytes / 4 - 1));
        b[54 + 4 * i] = v;
        b[55 + 4 * i] = v;
        // Blue, green and red get the same value; the fourth byte of each entry stays 0.
        b[56 + 4 * i] = v;
    }
    return b + pixels;
}

// Run-length encoded BMPs with runs, literal runs, a move and the end codes.
QByteArray Rle8() {
    QByteArray s;
    s += QByteArray("\x04\x10\x00\x03\x20\x30\x40\x00", 8);  // run of 4, literal of 3 (+pad)
    s += QByteArray("\x00\x00", 2);                          // end of line
    s += QByteArray("\x00\x02\x01\x01", 4);                  // move right 1, down 1
    s += QByteArray("\x06\x80\x00\x00", 4);
    s += QByteArray("\x07\xFF\x00\x01", 4);  // run, end of bitmap
    // 8 x 4 at 8 bits with compression 1, the BMP run-length mode for 8-bit pixels.
    return BmpFile(8, 4, 8, 1, s);
}

QByteArray Rle4() {
    QByteArray s;
    s += QByteArray("\x08\x12\x00\x05\x34\x56\x70\x00", 8);
    s += QByteArray("\x00\x00\x0A\xF0\x00\x00\x06\x0F\x00\x01", 10);
    // 10 x 3 at 4 bits with compression 2, the run-length mode for 4-bit pixels.
    return BmpFile(10, 3, 4, 2, s);
}

QByteArray Bmp32(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray pixels;
    // A positive height in a BMP means rows stored bottom-up, so the last scan line goes first.
    // Rows of 4-byte pixels need no padding.
    for (int y = argb.height() - 1; y >= 0; --y)
        pixels +=
            QByteArray(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4);
    return BmpFile(argb.width(), argb.height(), 32, 0, pixels);
}

// A 16-bit BMP in 5-6-5 bit fields (masks after the 40-byte header), rows bottom-up.
QByteArray Bmp565(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // Rows round up to 4 bytes: width 6 gives 12 bytes, width 5 gives 10 rounded to 12.
    const int rowBytes = (rgb.width() * 2 + 3) & ~3;
    QByteArray masks(12, 0);
    Put32(masks, 0, 0xF800);
    Put32(masks, 4, 0x07E0);
    Put32(masks, 8, 0x001F);
    QByteArray pixels;
    for (int y = rgb.height() - 1; y >= 0; --y) {
        QByteArray row(rowBytes, 0);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            // Keeps the top 5, 6 and 5 bits of red, green and blue. Pure red 255 packs to 31 << 11
            // = 0xF800, and pure blue to 0x001F.
            Put16(row, 2 * x, (qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | qBlue(c) >> 3);
        }
        pixels += row;
    }
    QByteArray b = BmpFile(rgb.width(), rgb.height(), 16, 3, masks + pixels);
    // BmpFile set the pixel offset to 54 since 16 bits has no palette, but the three 4-byte masks
    // sit before the pixels, so the offset moves to 66.
    Put32(b, 10, 54 + 12);
    return b;
}

// An OS/2 BMP: 12-byte core header, 24 bits, rows bottom-up.
QByteArray BmpCore(const QImage& image) {
    // BGR888 stores blue, green, red per pixel, the byte order BMP rows use.
    const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
    // Width 6 gives 18 bytes per row, padded to 20.
    const int rowBytes = (rgb.width() * 3 + 3) & ~3;
    // 14-byte file header plus the 12-byte core header; the core header holds width and height in
    // 16 bits each.
    QByteArray b(26, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 26);
    Put32(b, 14, 12);
    Put16(b, 18, static_cast<uint32_t>(rgb.width()));
    Put16(b, 20, static_cast<uint32_t>(rgb.height()));
    Put16(b, 22, 1);
    Put16(b, 24, 24);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        QByteArray row(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        row.resize(rowBytes, 0);
        b += row;
    }
    // The file size is written last, once all padded rows are appended.
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

// A 1 x 1 GIF (two-colour table, LZW codes clear, 0, end); Qt reads GIF but cannot write it.
QByteArray Gif() {
    // The length is given explicitly because the bytes contain zeros, which would end a plain C
    // string early.
    return QByteArray(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00"
        "\x00\x00\x00\xFF\xFF\xFF"
        "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
        "\x02\x02\x44\x01\x00\x3B",
        32);
}

// The JPEG with an EXIF segment giving `orientation`, right after the start marker.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation) {
    QByteArray tiff("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(6, 0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The big-endian segment length counts the payload plus its own two bytes, not the marker.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xFF);
    // The segment goes right after the first two bytes, the JPEG start-of-image marker, ahead of
    // every other segment.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

void PictureSeeds(const QDir& dir, const QImage& photo) {
    const QImage pattern = Pattern();
    const QImage indexed = photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    const QImage mono = photo.convertToFormat(QImage::Format_Mono);
    QImage alpha = photo.convertToFormat(QImage::Format_ARGB32);
    // Making the top row half transparent gives the PNG writer an alpha channel to keep.
    for (int x = 0; x < alpha.width(); ++x) alpha.setPixel(x, 0, qRgba(10, 20, 30, 128));

    Save(dir, "photo.bmp", Encode(photo, "bmp"));
    Save(dir, "pattern.bmp", Encode(pattern, "bmp"));
    Save(dir, "indexed.bmp", Encode(indexed, "bmp"));
    Save(dir, "mono.bmp", Encode(mono, "bmp"));
    Save(dir, "argb32.bmp", Bmp32(photo));
    Save(dir, "core.bmp", BmpCore(pattern));
    Save(dir, "565.bmp", Bmp565(pattern));
    Save(dir, "rle8.bmp", Rle8());
    Save(dir, "rle4.bmp", Rle4());
    Save(dir, "photo.png", Encode(photo, "png"));
    Save(dir, "alpha.png", Encode(alpha, "png"));
    Save(dir, "grey.png", Encode(grey, "png"));
    Save(dir, "indexed.png", Encode(indexed, "png"));
    Save(dir, "mono.png", Encode(mono, "png"));
    Save(dir, "pattern.png", Encode(pattern, "png"));
    Save(dir, "photo.jpg", Encode(photo, "jpg", 75));
    Save(dir, "pattern.jpg", Encode(pattern, "jpg", 90));
    Save(dir, "progressive.jpg", Encode(photo, "jpg", 75, true));
    Save(dir, "grey.jpg", Encode(grey, "jpg", 75));
    // Orientation values 6 and 4 ask for a turn and a mirror, so the pattern's asymmetry shows
    // whether the loader applied them.
    Save(dir, "rotated.jpg", WithOrientation(Encode(pattern, "jpg", 90), 6));
    Save(dir, "mirrored.jpg", WithOrientation(Encode(pattern, "jpg", 90), 4));
    Save(dir, "photo.ppm", Encode(photo, "ppm"));
    Save(dir, "grey.pgm", Encode(grey, "pgm"));
    Save(dir, "mono.pbm", Encode(mono, "pbm"));
    Save(dir, "mono.xbm", Encode(mono, "xbm"));
    Save(dir, "pattern.xpm", Encode(pattern, "xpm"));
    Save(dir, "pattern.ico", Encode(pattern, "ico"));
    Save(dir, "pattern.cur", Encode(pattern, "cur"));
    Save(dir, "one.gif", Gif());
}

// One call: size, stride padding, line length and directions over a picture's pixels.
struct Call {
    const char* name;
    int width, height, padding, lineLength, directions;
    // Zero unless set, as in all but the last three calls below.
    int overlap = 0;      // fuzz::OverlapMode
    // The default -1 keeps the destination's padding field at 0 and its like-source field at 0.
    int dstPadding = -1;  // >= 0: a destination record of its own with this padding
};

std::vector<std::uint8_t> EffectSeed(const Call& c, const QImage& picture) {
    using namespace fuzz;
    std::vector<std::uint8_t> seed;
    WriteField(seed, kSrcWidth, c.width);
    WriteField(seed, kSrcHeight, c.height);
    WriteField(seed, kSrcPadding, c.padding);
    WriteField(seed, kSrcChannels, 3);
    WriteField(seed, kSrcReserved1, 0);
    WriteField(seed, kSrcReserved2, 0);
    WriteField(seed, kSrcNull, 0);
    WriteField(seed, kDstLikeSrc, 0);
    WriteField(seed, kDstWidth, c.width);
    WriteField(seed, kDstHeight, c.height);
    WriteField(seed, kDstPadding, c.dstPadding < 0 ? 0 : c.dstPadding);
    WriteField(seed, kDstChannels, 3);
    WriteField(seed, kDstReserved1, 0);
    WriteField(seed, kDstReserved2, 0);
    WriteField(seed, kDstNull, 0);
    WriteField(seed, kOverlap, c.overlap);
    WriteField(seed, kLineLength, c.lineLength);
    WriteField(seed, kDirections, c.directions);
    if (c.dstPadding >= 0) {
        // "Not like the source": any nonzero value, written raw.
        seed[kDstLikeSrc * kFieldBytes] = kRawMode;
        // Overwrites the bytes WriteField put for this field: the first byte is set to kRawMode
        // and the next to 1.
        seed[kDstLikeSrc * kFieldBytes + 1] = 1;
    }
    // The source block's bytes: the picture's rows at the call's stride.
    const QImage rgb = picture.scaled(c.width, c.height).convertToFormat(QImage::Format_BGR888);
    for (int y = 0; y < c.height; ++y) {
        const uchar* row = rgb.constScanLine(y);
        seed.insert(seed.end(), row, row + c.width * 3);
        // Each row is followed by `padding` zero bytes. In photo_odd_stride a row is 47 * 3 + 3 =
        // 144 bytes, so the pixels take 35 * 144 = 5040 bytes.
        seed.insert(seed.end(), static_cast<std::size_t>(c.padding), 0);
    }
    return seed;
}

void EffectSeeds(const QDir& dir, const QImage& photo) {
    using namespace fuzz;
    // main passes the full sample here, not the 24 x 18 photo, so these sizes are scaled from the
    // original picture.
    const Call calls[] = {
        {"photo_8x8", 48, 36, 0, 8, 8},
        {"photo_odd_stride", 47, 35, 3, 8, 8},
        {"photo_long_lines", 48, 36, 0, 64, 16},
        {"photo_short_lines", 48, 36, 0, 1, 1},
        {"pattern_max", 6, 5, 2, CORVEXA_MAX_LINE_LENGTH, CORVEXA_MAX_DIRECTIONS},
        {"one_pixel", 1, 1, 1, 8, 8},
        {"one_row", 200, 1, 0, 20, 8},
        {"one_column", 1, 200, 3, 20, 8},
        {"in_place", 40, 30, 4, 8, 8, kSameMemory},
        {"overlap_down", 40, 30, 0, 8, 8, kShiftedDown},
        {"overlap_up", 31, 9, 1, 6, 4, kShiftedUp},
        {"own_destination", 33, 21, 5, 12, 8, kSeparate, 11},
    };
    for (const Call& c : calls) {
        const std::vector<std::uint8_t> seed = EffectSeed(c, photo);
        Save(dir, QString::fromLatin1(c.name),
             QByteArray(reinterpret_cast<const char*>(seed.data()),
                        static_cast<qsizetype>(seed.size())));
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Arguments are checked only after QGuiApplication has taken the Qt options it recognises out
    // of argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds SAMPLE_PICTURE OUTPUT_FOLDER\n");
        return 2;
    }
    const QImage sample(QString::fromLocal8Bit(argv[1]));
    if (sample.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // 24 x 18 keeps every picture seed small; the aspect ratio is ignored, so any sample gives the
    // same size.
    const QImage photo = sample.scaled(24, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    QDir out(QString::fromLocal8Bit(argv[2]));
    // mkpath also creates the output folder itself if it is missing; its result is not checked,
    // and a missing folder shows up as counted write failures.
    out.mkpath(QStringLiteral("picture"));
    out.mkpath(QStringLiteral("effect"));
    PictureSeeds(QDir(out.filePath(QStringLiteral("picture"))), photo);
    EffectSeeds(QDir(out.filePath(QStringLiteral("effect"))), sample);
    // Any counted failure fails the run, even though every other seed was still written.
    return g_failures == 0 ? 0 : 1;
}
