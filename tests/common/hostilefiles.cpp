/*
 * Builds in-memory image files meant to trip up decoders. They are BMP, PNG, JPEG and GIF bytes
 * whose headers claim huge, negative, zero or mismatched sizes, whose bodies end early, whose
 * run-length streams step outside the picture, or whose checksums are wrong. Small builders write
 * headers byte by byte in each format's byte order: little-endian for BMP and GIF, big-endian for
 * PNG and JPEG. Some PNG and JPEG cases instead start from a picture Qt encodes and then patch
 * single fields. HostileFiles gathers everything into named cases, each with a lambda that makes
 * the bytes on demand and a short text fragment; random cases use fixed seeds, so every run sees
 * the same bytes.
 */
#include "hostilefiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

// Writes the 14-byte file header and the 40-byte info header of the BMP layout, all other fields
// left zero. Negative sizes are cast to uint32_t, so -100 is stored as its two's complement, which
// is how BMP marks a top-down picture.
QByteArray BmpHeader(int32_t width, int32_t height, uint32_t dataOffset, uint32_t compression,
                     uint16_t bits) {
    QByteArray h(54, 0);
    // Stores v little-endian at byte offset at, for example 54 at offset 10 as 36 00 00 00.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = char(v >> (8 * i));
    };
    h[0] = 'B';
    h[1] = 'M';
    put32(10, dataOffset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    // Plane count 1; byte 27 stays zero, so the 16-bit field reads as 1.
    h[26] = 1;
    h[28] = char(bits);
    put32(30, compression);
    return h;
}

// A 16 x 16 RLE8 BMP with a 256-entry grey palette of 4 bytes each, so pixel data starts at 54 +
// 1024 = 1078.
QByteArray TruncatedRle8() {
    QByteArray palette;
    for (int i = 0; i < 256; ++i) palette += QByteArray(3, char(i)) + char(0);
    QByteArray bytes = BmpHeader(16, 16, 54 + 1024, 1, 8) + palette;
    // Only 2 of the 16 rows are written, each a run of 16 pixels followed by an end-of-line
    // escape, and no end-of-bitmap code follows.
    for (int row = 0; row < 2; ++row) bytes += QByteArray("\x10\xC8\0\0", 4);
    return bytes;
}

namespace {

// Reflected CRC-32 with polynomial 0xEDB88320, the checksum PNG chunks carry. 0u - (crc & 1u) is
// all ones when the low bit is set and zero otherwise, so the polynomial is XORed in without a
// branch.
uint32_t Crc32(const QByteArray& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= static_cast<uchar>(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Expects the 4-byte chunk type at the front of typeAndData. The length field counts only the
// data, hence size - 4, while the CRC covers type and data together, as PNG requires.
QByteArray PngChunk(const QByteArray& typeAndData) {
    QByteArray chunk;
    const auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) chunk += char(v >> (8 * i));
    };
    put32(static_cast<uint32_t>(typeAndData.size() - 4));
    chunk += typeAndData;
    put32(Crc32(typeAndData));
    return chunk;
}

}  // namespace

// The IHDR holds width and height big-endian, then bit depth 8, colour type 2 (truecolour) and
// zero compression, filter and interlace. The IDAT payload is the same few bytes whatever size is
// claimed, so a large claim leaves the body far too short.
QByteArray PngClaiming(uint32_t width, uint32_t height) {
    QByteArray ihdr("IHDR");
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i) ihdr += char(v >> (8 * i));
    ihdr += QByteArray("\x08\x02\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk(ihdr) +
           PngChunk(QByteArray("IDAT\x78\x9c\x63\0\0\0\x01\0\x01", 13)) + PngChunk("IEND");
}

// Qt encodes a real 16 x 16 gradient, then the size fields in the first FF C0 (baseline
// start-of-frame) marker are overwritten. This keeps every other part of the file valid.
QByteArray JpegClaiming(uint16_t width, uint16_t height) {
    QImage picture(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.setPixel(x, y, qRgb(x * 16, y * 16, 128));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpg").write(picture);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // After the marker come a 2-byte segment length and a 1-byte precision, so height sits at
    // sof+5..6 and width at sof+7..8, both big-endian.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

namespace {

// A BMP with the 12-byte header of the oldest format: 16-bit sizes.
QByteArray BmpCoreHeader(uint16_t width, uint16_t height) {
    // 14-byte file header plus a 12-byte core header, so pixel data starts at offset 26, followed
    // by 32 zero bytes of pixel data.
    QByteArray h(26, 0);
    h[0] = 'B';
    h[1] = 'M';
    h[10] = 26;
    h[14] = 12;
    h[18] = char(width);
    h[19] = char(width >> 8);
    h[20] = char(height);
    h[21] = char(height >> 8);
    h[22] = 1;
    h[24] = 24;
    return h + QByteArray(32, 0);
}

// An 8 x 4 run-length encoded BMP (8 bits, or 4 bits) with a grey palette and `stream`
// as its pixel data.
QByteArray RleWith(const QByteArray& stream, bool fourBit = false) {
    // 4-bit pictures use compression 2 with 16 palette entries (data at 54 + 64), and 8-bit
    // pictures use compression 1 with 256 entries (data at 54 + 1024).
    const int entries = fourBit ? 16 : 256;
    QByteArray palette;
    for (int i = 0; i < entries; ++i) palette += QByteArray(3, char(i)) + char(0);
    return BmpHeader(8, 4, 54 + entries * 4, fourBit ? 2 : 1, fourBit ? 4 : 8) + palette + stream;
}

// A top-down run-length encoded BMP 1 pixel wide and 100,728,829 high (within the size
// limit), every row skipped by moves down: 1.6 MB that a reader would decode into 400 MB.
QByteArray TopDownRle() {
    constexpr int32_t kHeight = 100728829;
    QByteArray palette;
    for (int i = 0; i < 256; ++i) palette += QByteArray(3, char(i)) + char(0);
    QByteArray stream;
    // Each 4-byte delta escape moves 0 right and up to 255 rows down. 100,728,829 rows take
    // 395,016 moves, the last one moving 4 rows, which gives 1,580,064 bytes plus the 2-byte end
    // code.
    for (int32_t left = kHeight; left > 0; left -= 255)
        stream += QByteArray("\0\x02\0", 3) + char(std::min(left, 255));
    stream += QByteArray("\0\x01", 2);
    // The negative height makes the picture top-down.
    return BmpHeader(1, -kHeight, 54 + 1024, 1, 8) + palette + stream;
}

// A small PNG whose picture data is intact but whose data chunk's checksum is wrong.
QByteArray PngWithBadDataChecksum() {
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(picture);
    // The 4 bytes before the type are the chunk's big-endian data length, and the CRC follows type
    // (4 bytes) and data, at type + 4 + length.
    const qsizetype type = png.indexOf("IDAT");
    qsizetype length = 0;
    for (qsizetype i = type - 4; i < type; ++i) length = length << 8 | static_cast<uchar>(png[i]);
    png[type + 4 + length] = char(png[type + 4 + length] ^ 0x5A);  // first byte of its CRC
    return png;
}

// A GIF whose logical screen is `screenWidth` x `screenHeight` and whose one frame is a
// single pixel.
QByteArray GifWithScreen(uint16_t screenWidth, uint16_t screenHeight) {
    // Screen width and height are stored little-endian right after the signature.
    QByteArray gif("GIF89a");
    for (uint16_t v : {screenWidth, screenHeight})
        gif += QByteArray(1, char(v & 0xFF)) + char(v >> 8);
    gif += QByteArray("\x80\0\0", 3) + QByteArray(6, 0);              // two-colour table
    gif += QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0", 10);              // a 1 x 1 frame at 0, 0
    gif += QByteArray("\x02\x02\x44\x01\0", 5) + QByteArray("\x3B");  // its pixel, the end
    return gif;
}

// mt19937 with a fixed seed yields the same sequence on every platform, so each random case
// repeats exactly; each byte is the low 8 bits of one 32-bit output.
QByteArray RandomBytes(int count, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(count, 0);
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
}

QByteArray SampleJpeg() {
    QFile file(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"));
    // Returns an empty array when the file cannot be opened, so the cases built from it then
    // produce empty or near-empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

std::vector<HostileFile> HostileFiles() {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Copied into each [=] lambda, so the bytes are rebuilt whenever a case is generated.
    const QByteArray tiny(64, 0);
    std::vector<HostileFile> cases = {
        {"bmp_claims_2147483647_wide", [=] { return BmpHeader(kMax, 1, 54) + tiny; }, "at most"},
        {"bmp_claims_2147483647_square", [=] { return BmpHeader(kMax, kMax, 54) + tiny; },
         "at most"},
        {"bmp_claims_50000x50000", [=] { return BmpHeader(50000, 50000, 54) + tiny; }, "at most"},
        {"bmp_claims_60000x60000", [=] { return BmpHeader(60000, 60000, 54) + tiny; }, "at most"},
        {"bmp_claims_height_minus_2147483648", [=] { return BmpHeader(1, kMin, 54) + tiny; },
         "at most"},
        {"bmp_negative_width", [=] { return BmpHeader(-5, 3, 54) + tiny; }, "impossible"},
        {"bmp_negative_both", [=] { return BmpHeader(-5, -3, 54) + tiny; }, "impossible"},
        {"bmp_zero_width", [=] { return BmpHeader(0, 3, 54) + tiny; }, "impossible"},
        {"bmp_zero_height", [=] { return BmpHeader(3, 0, 54) + tiny; }, "impossible"},
        {"bmp_top_down_tiny_body", [=] { return BmpHeader(100, -100, 54) + tiny; }, "truncated"},
        // Found by fuzzing: Qt's reader made a 19778 x 11444 picture of these 29 bytes.
        {"bmp_29_bytes_ending_inside_its_header_fuzz",
         [] { return QByteArray::fromBase64("Qk1+AAAAAACwABoAALAAGgBCQk1M0wEAGAAAABA="); },
         "truncated"},
        {"bmp_ends_inside_its_core_header", [] { return BmpCoreHeader(4, 4).left(20); },
         "truncated"},
        {"bmp_core_header_zero_size", [] { return BmpCoreHeader(0, 0); }, "impossible"},
        // A 16-bit bit-field BMP that ends after its first mask.
        {"bmp16_ends_inside_its_bit_fields",
         [] { return BmpHeader(4, 4, 66, 3, 16) + QByteArray("\0\xF8\0\0", 4); }, "truncated"},
        {"bmp16_claims_60000x60000", [=] { return BmpHeader(60000, 60000, 54, 0, 16) + tiny; },
         "at most"},
        {"bmp_core_header_65535_square", [] { return BmpCoreHeader(65535, 65535); }, "at most"},
        {"bmp_rle8_ends_without_end_code", [] { return TruncatedRle8(); }, "truncated"},
        {"bmp_rle8_literal_past_end_of_file",
         [] { return RleWith(QByteArray("\0\xC8\x01\x02\x03", 5)); }, "truncated"},
        {"bmp_rle8_run_past_row_end", [] { return RleWith(QByteArray("\xFF\x07\0\x01", 4)); },
         "truncated"},
        {"bmp_rle8_literal_past_row_end",
         [] {
             // A literal of 10 pixels in a row only 8 wide.
             return RleWith(QByteArray("\x00\x0A", 2) + QByteArray(10, 7) +
                            QByteArray("\0\x01", 2));
         },
         "truncated"},
        {"bmp_rle8_rows_past_bottom",
         [] {
             // Five full 8-pixel rows, each ended by an end-of-line escape, in a picture only 4
             // rows high.
             return RleWith(QByteArray("\x08\x05\0\0", 4).repeated(5) + QByteArray("\0\x01", 2));
         },
         "truncated"},
        {"bmp_rle8_move_past_bottom",
         [] { return RleWith(QByteArray("\0\x02\x01\xFF\x02\x09\0\x01", 8)); }, "truncated"},
        {"bmp_rle8_move_past_row_end", [] { return RleWith(QByteArray("\0\x02\xFF\0\0\x01", 6)); },
         "truncated"},
        {"bmp_rle4_run_past_row_end", [] { return RleWith(QByteArray("\x7F\x11\0\x01", 4), true); },
         "truncated"},
        // Found by fuzzing: Qt's reader filled a 6657 x 38410 picture for these 32 bytes.
        {"gif_32_bytes_screen_6657x38410_fuzz",
         [] { return QByteArray::fromBase64("R0lGODlhARoKloAAAAAAAP///ywAAAAAAQAAmQAA//8="); },
         "at most"},
        // Pictures allowed by their size, refused before they are allocated.
        {"bmp_rle8_top_down_1x100728829", [] { return TopDownRle(); }, "top down", 150},
        {"gif_screen_10000x9500_frame_1x1", [] { return GifWithScreen(10000, 9500); },
         "does not match", 150},
        // libpng's own words for the damage reach the reason.
        {"png_data_checksum_wrong", [] { return PngWithBadDataChecksum(); }, "IDAT: CRC error"},
        {"png_claims_60000x60000", [] { return PngClaiming(60000, 60000); }, "at most"},
        {"png_claims_11000x11000_tiny_body", [] { return PngClaiming(11000, 11000); }, ""},
        {"png_claims_zero_size", [] { return PngClaiming(0, 0); }, ""},
        {"jpeg_claims_60000x60000", [] { return JpegClaiming(60000, 60000); }, "at most"},
        {"jpeg_claims_65500x65500", [] { return JpegClaiming(65500, 65500); }, "at most"},
        {"jpeg_claims_65500x1_tiny_body", [] { return JpegClaiming(65500, 1); }, "damaged"},
        {"jpeg_claims_zero_height", [] { return JpegClaiming(16, 0); }, ""},
        {"random_bytes", [] { return RandomBytes(4096, 1); }, ""},
    };
    // Random bytes after each signature the loader tells formats by.
    const std::pair<const char*, QByteArray> signatures[] = {
        {"bmp", QByteArray("BM")},
        {"jpeg", QByteArray("\xFF\xD8\xFF", 3)},
        {"png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"gif", QByteArray("GIF89a")},
    };
    // Starts at 2 because seed 1 already belongs to random_bytes; the signatures get 2, 3, 4 and 5
    // in order, captured by value so each lambda keeps its own seed.
    unsigned seed = 2;
    for (const auto& [name, signature] : signatures)
        cases.push_back(
            {std::string("random_bytes_after_") + name + "_signature",
             [signature = signature, s = seed++] { return signature + RandomBytes(4096, s); }, ""});
    // A stray byte after the start marker: cut at half, it must not reach a decoder that
    // shows the missing half grey.
    cases.push_back({"jpeg_stray_byte_after_start_marker_cut_at_50_percent",
                     [] {
                         // Keeps the 2-byte start marker, inserts a zero byte, then appends half
                         // the file. A 10,000-byte sample gives 2 + 1 + 5,000 = 5,003 bytes.
                         const QByteArray jpeg = SampleJpeg();
                         return jpeg.left(2) + QByteArray(1, 0) + jpeg.mid(2, jpeg.size() / 2);
                     },
                     "damaged"});
    // The sample photo cut at every tenth of its length.
    for (int tenth = 1; tenth <= 9; ++tenth)
        cases.push_back({"jpeg_cut_at_" + std::to_string(tenth * 10) + "_percent",
                         [tenth] {
                             // Multiplies before dividing, so a 10,000-byte sample at tenth 3 is
                             // cut to exactly 3,000 bytes.
                             const QByteArray jpeg = SampleJpeg();
                             return jpeg.left(jpeg.size() * tenth / 10);
                         },
                         "truncated"});
    return cases;
}
