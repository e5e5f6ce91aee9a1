#include "imagecodec.h"

#include <QCoreApplication>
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

#include "bmpdecoder.h"
#include "headerchecks.h"
#include "jpegdecoder.h"
#include "pngdecoder.h"

namespace platform {

namespace {

// ---- Files ----

// Reasons name no path: the messages put the file on a line of its own above the reason.

QString NameRefusal(const QString& path) {
    return path.isEmpty() ? QCoreApplication::translate("PictureFile", "No file name was given.")
                          : QCoreApplication::translate("PictureFile",
                                                        "The file name contains a NUL character, "
                                                        "which no file name can hold.");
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
    if (FolderMissing(path))
        return QCoreApplication::translate("PictureFile", "The folder does not exist.");
    return QCoreApplication::translate("PictureFile", "%1: %2.").arg(what, why);
}

// What could not be done, for FileSystemReason and the writer's reasons.
QString CannotOpen() {
    return QCoreApplication::translate("PictureFile", "The file cannot be opened");
}
QString CannotWrite() {
    return QCoreApplication::translate("PictureFile", "The file cannot be written");
}

// Opens `path` for reading if it names a regular file. The kind of file is checked on the
// opened descriptor itself, so nothing can swap it between the check and the read, and
// the open does not wait for a writer when the name is a named pipe.
bool OpenRegularFile(const QString& path, QFile& file, QString* reason) {
    if (path.isEmpty() || path.contains(QChar(0))) {
        *reason = NameRefusal(path);
        return false;
    }
    const QString notRegular = QCoreApplication::translate(
        "PictureFile", "It is not a regular file (a folder, a device or a pipe, for instance).");
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // The two common causes in the user's language; the system's words for the rest.
        const int error = errno;
        if (error == ENOENT && !FolderMissing(path))
            *reason = QCoreApplication::translate("PictureFile", "The file does not exist.");
        else if (error == EACCES)
            *reason = QCoreApplication::translate("PictureFile",
                                                  "You do not have permission to read the file.");
        else
            *reason =
                FileSystemReason(CannotOpen(), path, QString::fromLocal8Bit(std::strerror(error)));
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
            FileSystemReason(QCoreApplication::translate("PictureFile", "The file cannot be read"),
                             path, file.errorString());
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile()) {
        *reason = QFileInfo::exists(path) ? notRegular
                  : FolderMissing(path)
                      ? QCoreApplication::translate("PictureFile", "The folder does not exist.")
                      : QCoreApplication::translate("PictureFile", "The file does not exist.");
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = FileSystemReason(CannotOpen(), path, file.errorString());
        return false;
    }
    return true;
#endif
}

// Everything that starts with the JPEG start marker is JPEG to libjpeg, and to Qt's reader,
// whose JPEG decoding passes over damage and knows no scan limit: all of it goes to the
// JPEG backend.
bool IsJpeg(const QByteArray& head) {
    return head.size() >= 2 && static_cast<uchar>(head[0]) == 0xFF &&
           static_cast<uchar>(head[1]) == 0xD8;
}

// PNG files go to the PNG backend, which keeps libpng's messages for the reason.
bool IsPng(const QByteArray& head) { return head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)); }

// ---- Every other format through Qt's reader ----

// Rows converted at a time from a picture Qt's reader decoded.
constexpr int kReaderConvertRows = 64;

}  // namespace

struct PictureDecoder::Impl {
    QFile file;
    QSize size;
    std::unique_ptr<JpegDecoder> jpeg;       // for JPEG files
    std::unique_ptr<PngDecoder> png;         // for PNG files
    std::optional<BmpHeader> sixteenBitBmp;  // for 16-bit BMPs (DecodeSixteenBitBmp)
    // Every other format: Qt's reader.
    std::unique_ptr<QImageReader> reader;
    QImage decoded;                      // read early when the format does not announce its size
    std::optional<QSize> runLengthSize;  // a run-length encoded BMP (skipped pixels: index 0)
    std::optional<QSize> gifScreen;      // a GIF's logical screen, when it has one

    bool CheckHeader(const QByteArray& head, QString* reason);
    bool OpenWithReader(QSize& size, QString* reason);
    bool DecodeWithReader(std::uint8_t* bits, int32_t stride, QString* reason);
    void ConvertInto(const QImage& image, std::uint8_t* bits, int32_t stride) const;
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
                *reason = QCoreApplication::translate(
                    "PictureFile",
                    "The BMP file is damaged: its run-length encoded rows are marked as stored "
                    "top down, which that encoding does not allow.");
                return false;
            }
            if (!CheckBmpRunLengths(bmp, file, reason)) return false;
            runLengthSize = QSize(static_cast<int>(bmp.width), static_cast<int>(bmp.height));
        }
        if (bmp.SixteenBit()) sixteenBitBmp = bmp;
        return true;
    }
    if (head.startsWith("GIF8")) {
        QSize screen;
        if (!CheckGifScreen(head, screen, reason)) return false;
        if (!screen.isEmpty()) gifScreen = screen;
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
        *reason = QCoreApplication::translate("PictureFile",
                                              "The file is not a picture in a known format.");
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
        *reason = QCoreApplication::translate(
            "PictureFile", "The picture's data does not match its announced size.");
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
        *reason = QCoreApplication::translate(
            "PictureFile", "The run-length encoded BMP could not be decoded reliably.");
        return false;
    }
    if (image.size() != size) {
        *reason = QCoreApplication::translate(
            "PictureFile", "The picture's data does not match its announced size.");
        return false;
    }
    ConvertInto(image, bits, stride);
    return true;
}

void PictureDecoder::Impl::ConvertInto(const QImage& decodedImage, std::uint8_t* bits,
                                       int32_t stride) const {
    QImage image = decodedImage;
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
}

PictureDecoder::PictureDecoder() : d_(std::make_unique<Impl>()) {}
PictureDecoder::~PictureDecoder() = default;

bool PictureDecoder::Open(const QString& path, QString* reason) {
    QString ignored;
    if (reason == nullptr) reason = &ignored;
    d_ = std::make_unique<Impl>();
    if (!OpenRegularFile(path, d_->file, reason)) return false;
    // Enough for every header check, the bit-field masks of a 16-bit BMP included.
    const QByteArray head = d_->file.peek(128);
    if (!d_->CheckHeader(head, reason)) return false;
    QSize size;
    if (IsJpeg(head)) {
        d_->jpeg = std::make_unique<JpegDecoder>();
        if (!d_->jpeg->Open(d_->file, reason)) return false;
        size = d_->jpeg->Size();
    } else if (IsPng(head)) {
        d_->png = std::make_unique<PngDecoder>();
        if (!d_->png->Open(d_->file, reason)) return false;
        size = d_->png->Size();
    } else if (d_->sixteenBitBmp) {
        size = QSize(static_cast<int>(d_->sixteenBitBmp->width),
                     static_cast<int>(d_->sixteenBitBmp->height));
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
        *reason = QCoreApplication::translate("PictureFile", "No picture was opened.");
        return false;
    }
    if (d_->jpeg) return d_->jpeg->DecodeInto(bits, stride, reason);
    if (d_->sixteenBitBmp)
        return DecodeSixteenBitBmp(d_->file, *d_->sixteenBitBmp, bits, stride, reason);
    if (d_->png) {
        QImage image;
        if (!d_->png->Decode(image, reason)) return false;
        d_->ConvertInto(image, bits, stride);
        return true;
    }
    return d_->DecodeWithReader(bits, stride, reason);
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
    bool WriteFailed() const { return failed_; }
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
        *reason = QCoreApplication::translate("PictureFile", "There is no picture to write.");
        return false;
    }
    // A read-only view of the block: the writer reads the pixels in place.
    const QImage view(bits, width, height, stride, QImage::Format_BGR888);
    ReasonKeepingDevice device(file);
    QImageWriter writer(&device, format);
    writer.setQuality(quality);
    const bool written = writer.write(view);
    if (device.WriteFailed()) {
        *reason = QCoreApplication::translate("PictureFile", "%1: %2.")
                      .arg(CannotWrite(), device.Reason());
        return false;
    }
    if (!written) {
        *reason = QCoreApplication::translate("PictureFile", "The picture cannot be encoded: %1.")
                      .arg(writer.errorString());
        return false;
    }
    if (!file.flush()) {
        *reason = QCoreApplication::translate("PictureFile", "%1: %2.")
                      .arg(CannotWrite(), file.errorString());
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
        *reason = QCoreApplication::translate("PictureFile", "There is no picture to write.");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = FileSystemReason(CannotWrite(), path, file.errorString());
        return false;
    }
    if (!EncodePictureInto(file, bits, width, height, stride, format, quality, reason)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = FileSystemReason(CannotWrite(), path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace platform
