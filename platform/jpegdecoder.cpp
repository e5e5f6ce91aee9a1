#include "jpegdecoder.h"

#include <QCoreApplication>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "imagecodec.h"

namespace platform {

namespace {

// Bytes read from the file at a time.
constexpr std::size_t kJpegChunk = 64 * 1024;
// Rows asked of the library per call when decoding.
constexpr int kJpegRowsPerRead = 16;

// Error manager: every error, and every warning (libjpeg's way of reporting damaged or
// truncated data it papers over) except the harmless ones below, ends the decode through
// a long jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool tooManyScans;  // ended by the scan limit rather than by the library
};

// Source manager reading the opened file in chunks. When the file ends, the source hands
// the decoder an end marker once: a file that lacks only its end marker then decodes in
// full, and whether every pixel was there is judged afterwards (State::Decode). A decoder
// that reads on past that marker was inside a segment or a scan: the file is cut.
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
    const auto* src =
        reinterpret_cast<const JpegSource*>(reinterpret_cast<j_decompress_ptr>(cinfo)->src);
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
        progress->err->tooManyScans = true;
        std::longjmp(progress->err->jump, 1);
    }
    for (int i = 0; i < dinfo->comps_in_scan; ++i)
        progress->componentsInScans |= 1u << dinfo->cur_comp_info[i]->component_index;
}

// True when the scans read so far carry the whole picture: every component of a sequential
// file, every coefficient of every component down to full precision in a progressive one.
// Valid once the last scan was read and before the decompression is finished.
bool AllScansRead(const jpeg_decompress_struct& cinfo, unsigned componentsInScans) {
    if (!cinfo.progressive_mode) return componentsInScans == (1u << cinfo.num_components) - 1;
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
        auto u32 = [&](std::size_t at) -> uint32_t {
            return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
        };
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
    int64_t origin;  // byte offset of decoded pixel (0, y) for y = 0
    int64_t stepX;   // bytes between neighbours along a decoded row
    int64_t stepY;   // bytes between decoded rows
};

Placement Place(int orientation, int64_t w, int64_t h, int64_t stride) {
    switch (orientation) {
        case 2:
            return {(w - 1) * 3, -3, stride};
        case 3:
            return {(h - 1) * stride + (w - 1) * 3, -3, -stride};
        case 4:
            return {(h - 1) * stride, 3, -stride};
        case 5:
            return {0, stride, 3};
        case 6:
            return {(h - 1) * 3, stride, -3};
        case 7:
            return {(w - 1) * stride + (h - 1) * 3, -stride, -3};
        case 8:
            return {(w - 1) * stride, -stride, 3};
        default:
            return {0, 3, stride};
    }
}

}  // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    JpegProgress progress{};
    std::unique_ptr<JpegSource> source;
    bool started = false;  // cinfo was created and must be destroyed
    int orientation = 1;
    bool cmyk = false;
    QSize size;
    std::vector<std::uint8_t> strip;  // rows that are placed rather than decoded in place

    ~State() {
        if (started) jpeg_destroy_decompress(&cinfo);
    }

    bool Open(QFile& file, QString* reason);
    bool Decode(std::uint8_t* bits, int32_t stride, QString* reason);
    // The reason for a refusal: the common ones in the user's language, the others with
    // the library's own message.
    QString Damaged() const {
        if (err.tooManyScans)
            return QCoreApplication::translate("PictureFile",
                                               "The JPEG file has more than %1 scans.")
                .arg(kMaxJpegScans);
        switch (err.mgr.msg_code) {
            case JERR_BAD_PRECISION:
                // The library reads 8-bit samples only; 12-bit files come from medical and
                // scientific cameras, and are not damaged.
                return QCoreApplication::translate("PictureFile",
                                                   "%1-bit JPEG is not supported; only JPEG "
                                                   "files of 8 bits per sample can be opened.")
                    .arg(err.mgr.msg_parm.i[0]);
            case JWRN_JPEG_EOF:
                return QCoreApplication::translate(
                    "PictureFile",
                    "The JPEG file is truncated: it ends before its picture data "
                    "does.");
            default:
                return QCoreApplication::translate("PictureFile", "The JPEG file is damaged: %1")
                    .arg(QString::fromLocal8Bit(err.message));
        }
    }
};

// No object with a destructor may live in the frames that setjmp and longjmp cross.
bool JpegDecoder::State::Open(QFile& file, QString* reason) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegMessage;
    source = std::make_unique<JpegSource>();
    if (setjmp(err.jump)) {
        *reason = Damaged();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    started = true;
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
    cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    orientation = ExifOrientation(cinfo.marker_list);
    jpeg_calc_output_dimensions(&cinfo);
    const int w = static_cast<int>(cinfo.output_width);
    const int h = static_cast<int>(cinfo.output_height);
    size = orientation >= 5 ? QSize(h, w) : QSize(w, h);
    return true;
}

bool JpegDecoder::State::Decode(std::uint8_t* bits, int32_t stride, QString* reason) {
    // Upright pictures without CMYK are decoded straight into the block; the others a strip
    // of rows at a time into `strip`, placed from there.
    const bool direct = orientation == 1 && !cmyk;
    if (!direct)
        strip.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.out_color_components *
                     kJpegRowsPerRead);
    if (setjmp(err.jump)) {
        *reason = Damaged();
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
        JSAMPROW rows[kJpegRowsPerRead];
        const int want = static_cast<int>(std::min<int64_t>(kJpegRowsPerRead, h - y0));
        for (int i = 0; i < want; ++i)
            rows[i] = direct ? bits + (y0 + i) * stride : strip.data() + i * w * channels;
        const int got =
            static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(want)));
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
        *reason = Damaged();
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

JpegDecoder::JpegDecoder() : s_(std::make_unique<State>()) {}
JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::Open(QFile& file, QString* reason) { return s_->Open(file, reason); }

QSize JpegDecoder::Size() const { return s_->size; }

bool JpegDecoder::DecodeInto(std::uint8_t* bits, int32_t stride, QString* reason) {
    return s_->Decode(bits, stride, reason);
}

}  // namespace platform
