#include "imagecodec.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

#include "jpegdecoder.h"

namespace platform {

namespace {

// ---- Files ----

// Reasons name no path: the messages put the file on a line of its own above the reason.

QString NameRefusal(const QString& path) {
    return path.isEmpty() ? QStringLiteral("No file name was given.")
                          : QStringLiteral(
                                "The file name contains a NUL character, which no "
                                "file name can hold.");
}

// True when the folder that would hold `path` (or one above it) does not exist.
bool FolderMissing(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
#ifdef Q_OS_UNIX
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
#else
    return !QFileInfo(folder).isDir();
#endif
}

// What the file system said, in words. A missing folder is named as such: "No such file or
// directory" reads as if only the file were missing.
QString FileSystemReason(const QString& what, const QString& path, const QString& why) {
    if (FolderMissing(path)) return QStringLiteral("The folder does not exist.");
    return QStringLiteral("%1: %2.").arg(what, why);
}

// Opens `path` for reading if it names a regular file. The kind of file is checked on the
// opened descriptor itself, so nothing can swap it between the check and the read, and
// the open does not wait for a writer when the name is a named pipe.
bool OpenRegularFile(const QString& path, QFile& file, QString* reason) {
    if (path.isEmpty() || path.contains(QChar(0))) {
        *reason = NameRefusal(path);
        return false;
    }
    const QString notRegular =
        QStringLiteral("It is not a regular file (a folder, a device or a pipe, for instance).");
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = FileSystemReason(QStringLiteral("The file cannot be opened"), path,
                                   QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = notRegular;
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason =
            FileSystemReason(QStringLiteral("The file cannot be read"), path, file.errorString());
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile()) {
        *reason = QFileInfo::exists(path)
                      ? notRegular
                      : FileSystemReason(QStringLiteral("The file cannot be opened"), path,
                                         QStringLiteral("No such file"));
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason =
            FileSystemReason(QStringLiteral("The file cannot be opened"), path, file.errorString());
        return false;
    }
    return true;
#endif
}

// ---- The size limit ----

bool SizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width * height <= kMaxPicturePixels;
}

QString SizeRefusal(int64_t width, int64_t height) {
    if (width < 1 || height < 1)
        return QStringLiteral("The file claims an impossible picture size of %1 x %2 pixels.")
            .arg(width)
            .arg(height);
    return QStringLiteral("The picture is %1 x %2 pixels; at most %3 pixels are opened.")
        .arg(width)
        .arg(height)
        .arg(kMaxPicturePixels);
}

// ---- Header checks that Qt's reader does not make ----

uint32_t Le32(const uchar* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uchar* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What the checks read of a BMP file's headers, parsed once.
struct BmpHeader {
    int64_t dataOffset = 0;  // where the pixel data starts
    int64_t width = 0;
    int64_t height = 0;  // a magnitude: negative in the file when rows run top-down
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = 0;

    // Run-length encoded rows (8 or 4 bits) have no announced length.
    bool RunLength() const { return compression == 1 || compression == 2; }
    bool FourBit() const { return compression == 2; }
};

// Parses the file header and the information header (the 12-byte oldest form with 16-bit
// sizes, or a 40-byte or longer one). A file that ends inside its own headers is refused
// here: Qt's reader fills the missing fields with whatever it finds and has been seen to
// decode a 29-byte file as a picture of 226 megapixels, allocating all of it first.
bool ReadBmpHeader(const QByteArray& head, BmpHeader& bmp, QString* reason) {
    const QString shortHeader =
        QStringLiteral("The BMP file is truncated: it ends inside its header.");
    if (head.size() < 26) {
        *reason = shortHeader;
        return false;
    }
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    bmp.dataOffset = Le32(p + 10);
    const uint32_t headerSize = Le32(p + 14);
    if (headerSize == 12) {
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
    return true;
}

// The size against the limit, and where the pixel data ends against the file's end. Qt's
// BMP reader accepts a file whose pixel rows end past the end of the file and leaves the
// rows it could not read as uninitialised memory; for uncompressed BMPs the header says
// exactly where the rows end.
bool CheckBmpExtent(const BmpHeader& bmp, int64_t fileSize, QString* reason) {
    if (!SizeAllowed(bmp.width, bmp.height)) {
        *reason = SizeRefusal(bmp.width, bmp.height);
        return false;
    }
    const QString truncated =
        QStringLiteral("The BMP file is truncated: its pixel data ends past the end of the file.");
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

// The run-length stream of `bmp`, read from `file`, against its picture (RleStreamComplete).
bool CheckBmpRunLengths(const BmpHeader& bmp, QFile& file, QString* reason) {
    const int64_t size = file.size() - bmp.dataOffset;
    uchar* data = file.map(bmp.dataOffset, size);
    const bool complete =
        data != nullptr && RleStreamComplete(data, size, bmp.FourBit(), bmp.width, bmp.height);
    if (data != nullptr) file.unmap(data);
    if (!complete) {
        *reason = QStringLiteral(
            "The BMP file is truncated or damaged: its run-length encoded "
            "pixel data ends early or runs past the picture.");
        return false;
    }
    return true;
}

// Qt's GIF reader makes its image the size of the logical screen whatever size it
// announces (the first frame's), so a 32-byte file can make it fill a gigabyte: the
// screen is held to the limit too.
bool CheckGifScreen(const QByteArray& head, QString* reason) {
    if (head.size() < 10) return true;
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const int64_t screenWidth = Le16(p + 6), screenHeight = Le16(p + 8);
    if (screenWidth > 0 && screenHeight > 0 && !SizeAllowed(screenWidth, screenHeight)) {
        *reason = SizeRefusal(screenWidth, screenHeight);
        return false;
    }
    return true;
}

// Everything that starts with the JPEG start marker is JPEG to libjpeg, and to Qt's reader,
// whose JPEG decoding passes over damage and knows no scan limit: all of it goes to the
// JPEG backend.
bool IsJpeg(const QByteArray& head) {
    return head.size() >= 2 && static_cast<uchar>(head[0]) == 0xFF &&
           static_cast<uchar>(head[1]) == 0xD8;
}

// ---- Every other format through Qt's reader ----

// Rows converted at a time from a picture Qt's reader decoded.
constexpr int kReaderConvertRows = 64;

}  // namespace

struct PictureDecoder::Impl {
    QFile file;
    QSize size;
    std::unique_ptr<JpegDecoder> jpeg;  // for JPEG files; every other format uses `reader`
    std::unique_ptr<QImageReader> reader;
    QImage decoded;                      // read early when the format does not announce its size
    std::optional<QSize> runLengthSize;  // a run-length encoded BMP (skipped pixels: index 0)
    std::optional<QSize> gifScreen;      // a GIF's logical screen, when it has one

    bool CheckHeader(const QByteArray& head, QString* reason);
    bool OpenWithReader(QSize& size, QString* reason);
    bool DecodeWithReader(std::uint8_t* bits, int32_t stride, QString* reason);
};

// The checks of the file's header that go before any decoder sees the file, by format.
bool PictureDecoder::Impl::CheckHeader(const QByteArray& head, QString* reason) {
    if (head.startsWith("BM")) {
        BmpHeader bmp;
        if (!ReadBmpHeader(head, bmp, reason) || !CheckBmpExtent(bmp, file.size(), reason))
            return false;
        if (bmp.RunLength()) {
            // Run-length encoded rows are always stored bottom up. Qt's reader refuses
            // the other order only once it has made the whole picture (400 MB for a
            // 1 x 100,000,000 one) and read the file through.
            if (bmp.topDown) {
                *reason = QStringLiteral(
                    "The BMP file is damaged: its run-length encoded rows are marked as "
                    "stored top down, which that encoding does not allow.");
                return false;
            }
            if (!CheckBmpRunLengths(bmp, file, reason)) return false;
            runLengthSize = QSize(static_cast<int>(bmp.width), static_cast<int>(bmp.height));
        }
        return true;
    }
    if (head.startsWith("GIF8")) {
        if (!CheckGifScreen(head, reason)) return false;
        if (head.size() >= 10) {
            const auto* p = reinterpret_cast<const uchar*>(head.constData());
            const QSize screen(Le16(p + 6), Le16(p + 8));
            if (!screen.isEmpty()) gifScreen = screen;
        }
    }
    return true;
}

bool PictureDecoder::Impl::OpenWithReader(QSize& size, QString* reason) {
    // Qt's reader refuses images over its allocation limit (128 MB unless the environment
    // changes it). The size is checked against our own limit instead (PictureDecoder::Open),
    // and the limit
    // is raised to what the largest allowed picture needs at 8 bytes per pixel.
    QImageReader::setAllocationLimit(static_cast<int>(kMaxPicturePixels * 8 / (1024 * 1024)));
    reader = std::make_unique<QImageReader>(&file);
    reader->setDecideFormatFromContent(true);
    reader->setAutoTransform(true);
    if (!reader->canRead()) {
        *reason = QStringLiteral("The file is not a picture in a known format.");
        return false;
    }
    QSize announced = reader->size();
    if (!announced.isValid() && announced != QSize()) {
        // A size was announced but is not a plain one (a top-down BMP's height comes
        // negative): its magnitude is checked before the picture is read.
        const int64_t w = std::abs(int64_t{announced.width()});
        const int64_t h = std::abs(int64_t{announced.height()});
        if (!SizeAllowed(w, h)) {
            *reason = SizeRefusal(w, h);
            return false;
        }
    }
    if (!announced.isValid()) {
        // A format that does not announce its size is read now; the reader's allocation
        // limit bounds what that can take.
        if (!reader->read(&decoded)) {
            *reason = reader->errorString();
            return false;
        }
        announced = decoded.size();
    } else if (reader->transformation() & QImageIOHandler::TransformationRotate90) {
        announced.transpose();
    }
    // Qt's GIF reader may announce the first frame's size, but it decodes into a picture of
    // the logical screen's: one that differs would only be refused once decoded, after the
    // whole screen was allocated (up to 512 MB within the size limit).
    if (gifScreen && announced != *gifScreen) {
        *reason = QStringLiteral("The picture's data does not match its announced size.");
        return false;
    }
    size = announced;
    return true;
}

bool PictureDecoder::Impl::DecodeWithReader(std::uint8_t* bits, int32_t stride, QString* reason) {
    QImage image = std::move(decoded);
    const bool runLength = runLengthSize.has_value();
    if (runLength && image.isNull()) {
        // Pixels a run-length stream skips are never written by the reader, which reuses an
        // image of the right size and format: hand it one that is cleared to index 0.
        image = QImage(*runLengthSize, QImage::Format_Indexed8);
        image.fill(0);
    }
    const uchar* cleared = runLength ? image.constBits() : nullptr;
    if ((image.isNull() || runLength) && !reader->read(&image)) {
        *reason = reader->errorString();
        return false;
    }
    if (runLength && image.constBits() != cleared) {
        *reason = QStringLiteral("The run-length encoded BMP could not be decoded reliably.");
        return false;
    }
    if (image.size() != size) {
        *reason = QStringLiteral("The picture's data does not match its announced size.");
        return false;
    }
    // Pictures with transparency are drawn over the block's black, as they would be over
    // any black background; opaque ones are plainly converted. Both go a strip of rows at
    // a time: a converted copy of the whole picture would add up to its full size in
    // memory again (400 MB for the largest picture allowed).
    QImage target(bits, size.width(), size.height(), stride, QImage::Format_BGR888);
    image.setDevicePixelRatio(1.0);
    const bool alpha = image.hasAlphaChannel();
    QPainter painter;
    if (alpha) painter.begin(&target);
    const std::size_t rowBytes = static_cast<std::size_t>(size.width()) * 3;
    for (int y0 = 0; y0 < size.height(); y0 += kReaderConvertRows) {
        const int rows = std::min(kReaderConvertRows, size.height() - y0);
        QImage strip(image.constScanLine(y0), size.width(), rows, image.bytesPerLine(),
                     image.format());
        if (image.colorCount() > 0) strip.setColorTable(image.colorTable());
        if (alpha) {
            painter.drawImage(0, y0, strip);
            continue;
        }
        const QImage converted = strip.convertToFormat(QImage::Format_BGR888);
        for (int y = 0; y < rows; ++y)
            std::memcpy(bits + static_cast<int64_t>(y0 + y) * stride, converted.constScanLine(y),
                        rowBytes);
    }
    return true;
}

PictureDecoder::PictureDecoder() : d_(std::make_unique<Impl>()) {}
PictureDecoder::~PictureDecoder() = default;

bool PictureDecoder::Open(const QString& path, QString* reason) {
    QString ignored;
    if (reason == nullptr) reason = &ignored;
    d_ = std::make_unique<Impl>();
    if (!OpenRegularFile(path, d_->file, reason)) return false;
    const QByteArray head = d_->file.peek(64);
    if (!d_->CheckHeader(head, reason)) return false;
    QSize size;
    if (IsJpeg(head)) {
        d_->jpeg = std::make_unique<JpegDecoder>();
        if (!d_->jpeg->Open(d_->file, reason)) return false;
        size = d_->jpeg->Size();
    } else if (!d_->OpenWithReader(size, reason)) {
        return false;
    }
    if (!SizeAllowed(size.width(), size.height())) {
        *reason = SizeRefusal(size.width(), size.height());
        return false;
    }
    d_->size = size;
    return true;
}

QSize PictureDecoder::Size() const { return d_->size; }

bool PictureDecoder::DecodeInto(std::uint8_t* bits, int32_t stride, QString* reason) {
    QString ignored;
    if (reason == nullptr) reason = &ignored;
    if (!d_->size.isValid()) {
        *reason = QStringLiteral("No picture was opened.");
        return false;
    }
    return d_->jpeg ? d_->jpeg->DecodeInto(bits, stride, reason)
                    : d_->DecodeWithReader(bits, stride, reason);
}

QList<QByteArray> EncoderMimeTypes() { return QImageWriter::supportedMimeTypes(); }

QByteArray EncoderFormat(const QByteArray& mimeType) {
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mimeType);
    return formats.isEmpty() ? QByteArray() : formats.first();
}

namespace {

// Hands the writer's bytes on to `target` and keeps the file system's reason when a write
// fails. The writer is always told its bytes were taken: libpng answers a failed write by
// printing its own "Write Error" and reporting an unknown error, which loses the reason
// (a full disk, say) and puts text on the program's standard error.
class ReasonKeepingDevice : public QIODevice {
public:
    explicit ReasonKeepingDevice(QFileDevice& target) : target_(target) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool Failed() const { return failed_; }
    const QString& Reason() const { return reason_; }
    // The bytes go straight on: there is no going back to rewrite any of them.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (!failed_ && target_.write(data, length) != length) {
            failed_ = true;
            reason_ = target_.errorString();
        }
        return length;
    }

private:
    QFileDevice& target_;
    bool failed_ = false;
    QString reason_;
};

}  // namespace

bool EncodePictureInto(QFileDevice& file, const std::uint8_t* bits, int32_t width, int32_t height,
                       int32_t stride, const QByteArray& format, int quality, QString* reason) {
    QString ignored;
    if (reason == nullptr) reason = &ignored;
    if (bits == nullptr || width < 1 || height < 1) {
        *reason = QStringLiteral("There is no picture to write.");
        return false;
    }
    // A read-only view of the block: the writer reads the pixels in place.
    const QImage view(bits, width, height, stride, QImage::Format_BGR888);
    ReasonKeepingDevice device(file);
    QImageWriter writer(&device, format);
    writer.setQuality(quality);
    const bool written = writer.write(view);
    if (device.Failed()) {
        *reason = QStringLiteral("The file cannot be written: %1.").arg(device.Reason());
        return false;
    }
    if (!written) {
        *reason = QStringLiteral("The picture cannot be encoded: %1.").arg(writer.errorString());
        return false;
    }
    if (!file.flush()) {
        *reason = QStringLiteral("The file cannot be written: %1.").arg(file.errorString());
        return false;
    }
    return true;
}

bool EncodePicture(const std::uint8_t* bits, int32_t width, int32_t height, int32_t stride,
                   const QByteArray& format, const QString& path, int quality, QString* reason) {
    QString ignored;
    if (reason == nullptr) reason = &ignored;
    if (path.isEmpty() || path.contains(QChar(0))) {
        *reason = NameRefusal(path);
        return false;
    }
    if (bits == nullptr || width < 1 || height < 1) {
        *reason = QStringLiteral("There is no picture to write.");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = FileSystemReason(QStringLiteral("The file cannot be written"), path,
                                   file.errorString());
        return false;
    }
    if (!EncodePictureInto(file, bits, width, height, stride, format, quality, reason)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = FileSystemReason(QStringLiteral("The file cannot be written"), path,
                                   file.errorString());
        return false;
    }
    return true;
}

}  // namespace platform
