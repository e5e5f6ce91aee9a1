#include "imagecodec.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

namespace platform {

namespace {

// Reasons name no path: the messages put the file on a line of its own above the reason.

QString NameRefusal(const QString& path) {
    return path.isEmpty() ? QStringLiteral("No file name was given.")
                          : QStringLiteral("The file name contains a NUL character, which no "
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
        *reason = FileSystemReason(QStringLiteral("The file cannot be read"), path, file.errorString());
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile()) {
        *reason = QFileInfo::exists(path) ? notRegular
                                          : FileSystemReason(QStringLiteral("The file cannot be opened"),
                                                             path, QStringLiteral("No such file"));
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = FileSystemReason(QStringLiteral("The file cannot be opened"), path, file.errorString());
        return false;
    }
    return true;
#endif
}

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

uint32_t Le32(const uchar* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uchar* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Qt's BMP reader accepts a file whose pixel rows end past the end of the file and leaves
// the rows it could not read as uninitialised memory. For uncompressed BMPs the header
// says exactly where the rows end, so such files are refused here. Run-length encoded
// rows have no announced length: `rle` and `rleSize` tell the caller to check the stream.
bool CheckBmpExtent(const QByteArray& head, int64_t fileSize, bool& rle, QSize& rleSize,
                    QString* reason) {
    // A file that ends inside its own headers is refused here: Qt's reader fills the
    // missing header fields with whatever it finds and has been seen to decode a 29-byte
    // file as a picture of 226 megapixels, allocating all of it first.
    const QString shortHeader = QStringLiteral("The BMP file is truncated: it ends inside its header.");
    if (head.size() < 26) {
        *reason = shortHeader;
        return false;
    }
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const int64_t dataOffset = Le32(p + 10);
    const uint32_t headerSize = Le32(p + 14);
    if (headerSize != 12 && head.size() < 54) {
        *reason = shortHeader;
        return false;
    }
    int64_t width = 0, height = 0;
    int bitCount = 0;
    uint32_t compression = 0;
    if (headerSize == 12) {
        width = Le16(p + 18);
        height = Le16(p + 20);
        bitCount = Le16(p + 24);
    } else {
        width = static_cast<int32_t>(Le32(p + 18));
        height = static_cast<int32_t>(Le32(p + 22));
        bitCount = Le16(p + 28);
        compression = Le32(p + 30);
    }
    if (height < 0) height = -height;
    if (!SizeAllowed(width, height)) {
        *reason = SizeRefusal(width, height);
        return false;
    }
    const QString truncated =
        QStringLiteral("The BMP file is truncated: its pixel data ends past the end of the file.");
    if (dataOffset >= fileSize) {
        *reason = truncated;
        return false;
    }
    if (compression == 1 || compression == 2) {
        rle = true;
        rleSize = QSize(static_cast<int>(width), static_cast<int>(height));
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (uncompressed && bitCount > 0) {
        const int64_t rowBytes = (width * bitCount + 31) / 32 * 4;
        if (dataOffset + rowBytes * height > fileSize) {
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

// ---- JPEG through libjpeg-turbo ----

// Rows converted at a time from a picture Qt's reader decoded.
constexpr int kConvertRows = 64;

constexpr std::size_t kJpegChunk = 64 * 1024;
constexpr int kStripRows = 16;

// Error manager: every error, and every warning (libjpeg's way of reporting damaged or
// truncated data it papers over) except the harmless ones below, ends the decode through
// a long jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Source manager reading the opened file in chunks. When the file ends, the source hands
// the decoder an end marker once: a file that lacks only its end marker then decodes in
// full, and whether every pixel was there is judged afterwards (Impl::DecodeJpeg). A
// decoder that reads on past that marker was inside a segment or a scan: the file is cut.
struct JpegSource {
    jpeg_source_mgr mgr;
    QFile* file;
    bool ended;  // the end marker was supplied by the source, not read from the file
    JOCTET buffer[kJpegChunk];
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    // Whatever goes wrong once the file has ended (a scan short of data, a segment read on
    // into the supplied marker) comes from the file's end: say so.
    const auto* src = reinterpret_cast<const JpegSource*>(reinterpret_cast<j_decompress_ptr>(cinfo)->src);
    if (src != nullptr && src->ended) cinfo->err->msg_code = JWRN_JPEG_EOF;
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings that leave every pixel intact: stray bytes before the end marker or before a
// table segment (written by some cameras and editors; the decoder skips them), and a JFIF
// version other than 1.x (the header is read the same way).
bool HarmlessJpegWarning(const jpeg_error_mgr& err) {
    if (err.msg_code == JWRN_JFIF_MAJOR) return true;
    if (err.msg_code != JWRN_EXTRANEOUS_DATA) return false;
    switch (err.msg_parm.i[1]) {  // the marker the stray bytes stand before
    case JPEG_EOI:
    case 0xC4:  // DHT, Huffman tables
    case 0xCC:  // DAC, arithmetic coding conditioning
    case 0xDB:  // DQT, quantisation tables
    case 0xDD:  // DRI, restart interval
        return true;
    default:
        return false;
    }
}

void JpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && !HarmlessJpegWarning(*cinfo->err)) JpegFail(cinfo);
}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    const qint64 n = src->file->read(reinterpret_cast<char*>(src->buffer), kJpegChunk);
    if (n <= 0) {
        // The decoder wants bytes past the end marker the source already supplied.
        if (src->ended) WARNMS(cinfo, JWRN_JPEG_EOF);
        src->ended = true;
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->mgr.next_input_byte = src->buffer;
        src->mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
}

void JpegSkip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    while (count > static_cast<long>(src->mgr.bytes_in_buffer)) {
        count -= static_cast<long>(src->mgr.bytes_in_buffer);
        JpegFill(cinfo);
    }
    if (count > 0) {
        src->mgr.next_input_byte += count;
        src->mgr.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

struct JpegProgress {
    jpeg_progress_mgr mgr;
    JpegError* err;
    unsigned componentsInScans;  // bit c set once component c was coded in a scan
};

// Called before every step of reading the data, so at least once in every scan: counts
// scans against the limit and notes which components the scans carried.
void JpegProgressMonitor(j_common_ptr cinfo) {
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJpegScans) {
        std::snprintf(progress->err->message, sizeof progress->err->message,
                      "The JPEG file has more than %d scans.", kMaxJpegScans);
        std::longjmp(progress->err->jump, 1);
    }
    for (int i = 0; i < dinfo->comps_in_scan; ++i)
        progress->componentsInScans |= 1u << dinfo->cur_comp_info[i]->component_index;
}

// True when the scans read so far carry the whole picture: every component of a sequential
// file, every coefficient of every component down to full precision in a progressive one.
// Valid once the last scan was read and before the decompression is finished.
bool AllScansRead(const jpeg_decompress_struct& cinfo, unsigned componentsInScans) {
    if (!cinfo.progressive_mode)
        return componentsInScans == (1u << cinfo.num_components) - 1;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return false;
    return true;
}

// EXIF orientation (1..8) from an APP1 segment, 1 when absent or unreadable.
int ExifOrientation(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14) continue;
        const uchar* d = m->data;
        if (std::memcmp(d, "Exif\0\0", 6) != 0) continue;
        const uchar* tiff = d + 6;
        const std::size_t size = m->data_length - 6;
        bool little;
        if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
        else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
        else continue;
        auto u16 = [&](std::size_t at) -> uint32_t {
            return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
        };
        auto u32 = [&](std::size_t at) -> uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
        const std::size_t ifd = u32(4);
        if (ifd + 2 > size) continue;
        const std::size_t count = u16(ifd);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = ifd + 2 + i * 12;
            if (entry + 12 > size) break;
            if (u16(entry) != 0x0112) continue;
            // Stored as a SHORT by most writers, as a LONG by some.
            const uint32_t type = u16(entry + 2);
            if (type != 3 && type != 4) continue;
            const uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

// Where pixel (x, y) of a w x h decoded picture goes in the upright picture, per EXIF
// orientation. Orientations 5 to 8 swap the sides.
struct Placement {
    int64_t origin;   // byte offset of decoded pixel (0, y) for y = 0
    int64_t stepX;    // bytes between neighbours along a decoded row
    int64_t stepY;    // bytes between decoded rows
};

Placement Place(int orientation, int64_t w, int64_t h, int64_t stride) {
    switch (orientation) {
    case 2: return {(w - 1) * 3, -3, stride};
    case 3: return {(h - 1) * stride + (w - 1) * 3, -3, -stride};
    case 4: return {(h - 1) * stride, 3, -stride};
    case 5: return {0, stride, 3};
    case 6: return {(h - 1) * 3, stride, -3};
    case 7: return {(w - 1) * stride + (h - 1) * 3, -stride, -3};
    case 8: return {(w - 1) * stride, -stride, 3};
    default: return {0, 3, stride};
    }
}

}  // namespace

struct PictureDecoder::Impl {
    QFile file;
    QSize size;
    bool jpeg = false;
    bool jpegStarted = false;
    int orientation = 1;
    bool cmyk = false;
    std::unique_ptr<QImageReader> reader;
    QImage decoded;  // read early when the format does not announce its size
    std::vector<std::uint8_t> strip;
    bool rle = false;  // a run-length encoded BMP of rleSize (pixels it skips stay index 0)
    QSize rleSize;

    jpeg_decompress_struct cinfo{};
    JpegError err{};
    JpegProgress progress{};
    std::unique_ptr<JpegSource> source;

    ~Impl() {
        if (jpegStarted) jpeg_destroy_decompress(&cinfo);
    }

    bool OpenJpeg(QString* reason);
    bool DecodeJpeg(std::uint8_t* bits, int32_t stride, QString* reason);
    bool OpenWithReader(QString* reason);
    bool DecodeWithReader(std::uint8_t* bits, int32_t stride, QString* reason);
};

// No object with a destructor may live in the frames that setjmp and longjmp cross.
bool PictureDecoder::Impl::OpenJpeg(QString* reason) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegMessage;
    source = std::make_unique<JpegSource>();
    if (setjmp(err.jump)) {
        *reason = QStringLiteral("The JPEG file is damaged: %1").arg(QString::fromLocal8Bit(err.message));
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpegStarted = true;
    source->file = &file;
    source->ended = false;
    source->mgr.init_source = JpegInitSource;
    source->mgr.fill_input_buffer = JpegFill;
    source->mgr.skip_input_data = JpegSkip;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = JpegTermSource;
    source->mgr.bytes_in_buffer = 0;
    source->mgr.next_input_byte = nullptr;
    cinfo.src = &source->mgr;
    progress.mgr.progress_monitor = JpegProgressMonitor;
    progress.err = &err;
    cinfo.progress = &progress.mgr;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    if (!SizeAllowed(cinfo.image_width, cinfo.image_height)) {
        *reason = SizeRefusal(cinfo.image_width, cinfo.image_height);
        return false;
    }
    cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    orientation = ExifOrientation(cinfo.marker_list);
    jpeg_calc_output_dimensions(&cinfo);
    const int w = static_cast<int>(cinfo.output_width);
    const int h = static_cast<int>(cinfo.output_height);
    size = orientation >= 5 ? QSize(h, w) : QSize(w, h);
    return true;
}

bool PictureDecoder::Impl::DecodeJpeg(std::uint8_t* bits, int32_t stride, QString* reason) {
    // Upright pictures without CMYK are decoded straight into the block; the others a strip
    // of rows at a time into `strip`, placed from there.
    const bool direct = orientation == 1 && !cmyk;
    if (!direct)
        strip.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.out_color_components *
                     kStripRows);
    if (setjmp(err.jump)) {
        *reason = QStringLiteral("The JPEG file is damaged: %1").arg(QString::fromLocal8Bit(err.message));
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int64_t w = cinfo.output_width;
    const int64_t h = cinfo.output_height;
    const int channels = cinfo.output_components;
    const Placement place = Place(orientation, w, h, stride);
    // Adobe writers store CMYK inverted; the others store it plain.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int64_t y0 = cinfo.output_scanline;
        JSAMPROW rows[kStripRows];
        const int want = static_cast<int>(std::min<int64_t>(kStripRows, h - y0));
        for (int i = 0; i < want; ++i)
            rows[i] = direct ? bits + (y0 + i) * stride : strip.data() + i * w * channels;
        const int got = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(want)));
        if (direct) continue;
        for (int i = 0; i < got; ++i) {
            const std::uint8_t* in = rows[i];
            std::uint8_t* out = bits + place.origin + (y0 + i) * place.stepY;
            for (int64_t x = 0; x < w; ++x, in += channels, out += place.stepX) {
                if (cmyk) {
                    const int c = inverted ? in[0] : 255 - in[0];
                    const int m = inverted ? in[1] : 255 - in[1];
                    const int yy = inverted ? in[2] : 255 - in[2];
                    const int k = inverted ? in[3] : 255 - in[3];
                    out[0] = static_cast<std::uint8_t>(yy * k / 255);
                    out[1] = static_cast<std::uint8_t>(m * k / 255);
                    out[2] = static_cast<std::uint8_t>(c * k / 255);
                } else {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
            }
        }
    }
    // A file that ended without its end marker opens only when nothing but the marker was
    // missing: every scan complete (a scan short of data has failed above) and none left out.
    if (source->ended && !AllScansRead(cinfo, progress.componentsInScans)) {
        cinfo.err->msg_code = JWRN_JPEG_EOF;
        (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), err.message);
        *reason = QStringLiteral("The JPEG file is damaged: %1").arg(QString::fromLocal8Bit(err.message));
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool PictureDecoder::Impl::OpenWithReader(QString* reason) {
    // Qt's reader refuses images over its allocation limit (128 MB unless the environment
    // changes it). The size is checked below against our own limit instead, and the limit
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
    if (!SizeAllowed(announced.width(), announced.height())) {
        *reason = SizeRefusal(announced.width(), announced.height());
        return false;
    }
    size = announced;
    return true;
}

bool PictureDecoder::Impl::DecodeWithReader(std::uint8_t* bits, int32_t stride, QString* reason) {
    QImage image = std::move(decoded);
    if (rle && image.isNull()) {
        // Pixels a run-length stream skips are never written by the reader, which reuses an
        // image of the right size and format: hand it one that is cleared to index 0.
        image = QImage(rleSize, QImage::Format_Indexed8);
        image.fill(0);
    }
    const uchar* cleared = rle ? image.constBits() : nullptr;
    if ((image.isNull() || rle) && !reader->read(&image)) {
        *reason = reader->errorString();
        return false;
    }
    if (rle && image.constBits() != cleared) {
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
    for (int y0 = 0; y0 < size.height(); y0 += kConvertRows) {
        const int rows = std::min(kConvertRows, size.height() - y0);
        QImage strip(image.constScanLine(y0), size.width(), rows, image.bytesPerLine(), image.format());
        if (image.colorCount() > 0) strip.setColorTable(image.colorTable());
        if (alpha) {
            painter.drawImage(0, y0, strip);
            continue;
        }
        const QImage converted = strip.convertToFormat(QImage::Format_BGR888);
        for (int y = 0; y < rows; ++y)
            std::memcpy(bits + static_cast<int64_t>(y0 + y) * stride, converted.constScanLine(y), rowBytes);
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
    if (head.startsWith("BM")) {
        if (!CheckBmpExtent(head, d_->file.size(), d_->rle, d_->rleSize, reason)) return false;
        if (d_->rle) {
            const auto* p = reinterpret_cast<const uchar*>(head.constData());
            const int64_t offset = p[10] | p[11] << 8 | p[12] << 16 | int64_t{p[13]} << 24;
            const int64_t size = d_->file.size() - offset;
            uchar* data = d_->file.map(offset, size);
            const bool fourBit = p[30] == 2;
            const bool complete =
                data != nullptr && RleStreamComplete(data, size, fourBit, d_->rleSize.width(),
                                                     d_->rleSize.height());
            if (data != nullptr) d_->file.unmap(data);
            if (!complete) {
                *reason = QStringLiteral("The BMP file is truncated or damaged: its run-length "
                                         "encoded pixel data ends early or runs past the picture.");
                return false;
            }
        }
    }
    if (head.startsWith("GIF8") && head.size() >= 10) {
        // Qt's GIF reader makes its image the size of the logical screen whatever size it
        // announces (the first frame's), so a 32-byte file can make it fill a gigabyte.
        const auto* p = reinterpret_cast<const uchar*>(head.constData());
        const int64_t screenWidth = Le16(p + 6), screenHeight = Le16(p + 8);
        if (screenWidth > 0 && screenHeight > 0 && !SizeAllowed(screenWidth, screenHeight)) {
            *reason = SizeRefusal(screenWidth, screenHeight);
            return false;
        }
    }
    // Everything that starts with the JPEG start marker is JPEG to libjpeg, and to Qt's
    // reader, whose JPEG decoding passes over damage and knows no scan limit.
    d_->jpeg = head.size() >= 2 && static_cast<uchar>(head[0]) == 0xFF &&
               static_cast<uchar>(head[1]) == 0xD8;
    return d_->jpeg ? d_->OpenJpeg(reason) : d_->OpenWithReader(reason);
}

QSize PictureDecoder::Size() const { return d_->size; }

bool PictureDecoder::DecodeInto(std::uint8_t* bits, int32_t stride, QString* reason) {
    QString ignored;
    if (reason == nullptr) reason = &ignored;
    if (!d_->size.isValid()) {
        *reason = QStringLiteral("No picture was opened.");
        return false;
    }
    return d_->jpeg ? d_->DecodeJpeg(bits, stride, reason) : d_->DecodeWithReader(bits, stride, reason);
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
        *reason = FileSystemReason(QStringLiteral("The file cannot be written"), path, file.errorString());
        return false;
    }
    if (!EncodePictureInto(file, bits, width, height, stride, format, quality, reason)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = FileSystemReason(QStringLiteral("The file cannot be written"), path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace platform
