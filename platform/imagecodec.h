#pragma once
// Decoding picture files into 24-bit BGR blocks and encoding such blocks as files.
// Decoding reads only the regular file it was named, decides the format by content,
// checks the announced size before anything big is allocated and writes the rows
// straight into the caller's block. JPEG goes through libjpeg-turbo directly (bounded
// scan count, strict about damage, EXIF orientation applied), PNG through libpng, 16-bit
// BMP through our own decoder (channels widened exactly); every other format goes through
// Qt's image reader. Reasons are in the user's language.

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform {

// Largest picture decoded, in pixels: 2^27, about 134 megapixels (16384 x 8192, or a
// 100-megapixel camera's 11648 x 8736). Larger pictures and headers that claim them are
// refused before their pixels are allocated.
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 27;

// Progressive JPEGs with more scans than this are refused: real files have a few dozen at
// most, while a crafted file can repeat scans until decoding takes minutes.
inline constexpr int kMaxJpegScans = 300;

// One picture file being decoded: Open reads the header, DecodeInto the pixels.
class PictureDecoder {
public:
    PictureDecoder();
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // Opens exactly the named file (no other name is tried) if it is a regular file, finds
    // its format from its content and reads its size. False with a reason when the file
    // cannot be opened, is not a picture, has a damaged header or is too large.
    bool Open(const QString& path, QString* reason);

    // The picture's upright size in pixels; valid after a successful Open.
    QSize Size() const;

    // Decodes the picture into `bits`: Size().height() rows of Size().width() BGR pixels,
    // top row first, `stride` bytes apart. Bytes past each row's pixels are not touched.
    // False with a reason when the data turns out damaged or truncated; the rows then
    // hold partial data and must be thrown away.
    bool DecodeInto(std::uint8_t* bits, int32_t stride, QString* reason);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// MIME types of the available encoders, in the writer's order.
QList<QByteArray> EncoderMimeTypes();

// The writer's format name for an encoder's MIME type (exact match), empty if none.
QByteArray EncoderFormat(const QByteArray& mimeType);

// Quality given to the PNG writer: zlib's level 2 ((100 - quality) * 9 / 91 in Qt's
// mapping). Chosen by measurement (bench_files) on pencil drawings made by the effect:
// 0.82 times the size of Qt's default level for 800 x 600 and 1.01 times for 4000 x 3000,
// in a third of its time; level 3 was slower on both, level 1 larger.
inline constexpr int kPngQuality = 78;

// Writes width x height BGR pixels, read in place from `bits` with `stride` bytes per row,
// as a file of the writer's `format`. The file is written under a temporary name in the
// target's folder and renamed over the target only when complete, so a failed write leaves
// any existing file untouched. `quality` is passed to the writer (-1: its default). A name
// that is empty or holds a NUL character is refused. False with the reason in words on
// failure: the file system's (a missing folder, a full disk) or the writer's.
bool EncodePicture(const std::uint8_t* bits, int32_t width, int32_t height, int32_t stride,
                   const QByteArray& format, const QString& path, int quality, QString* reason);

// The encoding step of EncodePicture, into a file already open for writing, flushed at the
// end. When the file takes the bytes no more, the reason is the file system's, which the
// writer itself would lose, and the writer prints nothing. Tests give it a file that
// refuses writes.
bool EncodePictureInto(QFileDevice& file, const std::uint8_t* bits, int32_t width, int32_t height,
                       int32_t stride, const QByteArray& format, int quality, QString* reason);

}  // namespace platform
