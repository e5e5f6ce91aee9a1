#include "pngdecoder.h"

#include <QCoreApplication>

#include <png.h>

#include <cstdio>
#include <vector>

namespace platform {

namespace {

// What the decoder keeps of libpng's messages. The first error ends the decode through a
// long jump; warnings (damage libpng passes over, such as a bad ancillary chunk) are kept
// but refuse nothing.
struct PngMessages {
    char error[256];
    char warning[256];
    bool truncated;  // the file ended before libpng had what it asked for
};

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
    auto* kept = static_cast<PngMessages*>(png_get_error_ptr(png));
    std::snprintf(kept->error, sizeof kept->error, "%s", message);
    png_longjmp(png, 1);
}

void PngWarn(png_structp png, png_const_charp message) {
    auto* kept = static_cast<PngMessages*>(png_get_error_ptr(png));
    std::snprintf(kept->warning, sizeof kept->warning, "%s", message);
}

// Reads from the opened file; a file that ends before libpng has what it asked for is cut.
void PngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<QFile*>(png_get_io_ptr(png));
    const qint64 want = static_cast<qint64>(length);
    if (file->read(reinterpret_cast<char*>(data), want) != want) {
        static_cast<PngMessages*>(png_get_error_ptr(png))->truncated = true;
        png_error(png, "the file ends before its picture data does");
    }
}

}  // namespace

struct PngDecoder::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngMessages messages{};
    QSize size;
    QImage::Format format = QImage::Format_Invalid;

    ~State() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }

    bool Open(QFile& file, QString* reason);
    bool ReadHeader();
    bool ReadRows(png_bytepp rows);
    // The reason for a refusal: a cut file in the user's language, other damage with
    // libpng's own message.
    QString Damaged() const {
        if (messages.truncated)
            return QCoreApplication::translate(
                "PictureFile", "The PNG file is truncated: it ends before its picture data does.");
        return QCoreApplication::translate("PictureFile", "The PNG file is damaged: %1.")
            .arg(QString::fromLocal8Bit(messages.error));
    }
};

bool PngDecoder::State::Open(QFile& file, QString* reason) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, PngFail, PngWarn);
    if (png != nullptr) info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr) {
        *reason = QCoreApplication::translate("PictureFile",
                                              "There is not enough memory to read the PNG file.");
        return false;
    }
    png_set_read_fn(png, &file, PngRead);
    if (!ReadHeader()) {
        *reason = Damaged();
        return false;
    }
    return true;
}

// No object with a destructor may live in the frames that setjmp and longjmp cross: the
// two functions below hold only plain values.
bool PngDecoder::State::ReadHeader() {
    if (setjmp(png_jmpbuf(png))) return false;
    // The loader's own size limit applies once the header is read; libpng's default limit
    // (a million pixels a side) would refuse pictures that limit allows.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparent =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool wide = depth == 16;
    // Palettes, grey below 8 bits and single transparent colours become plain channels.
    png_set_expand(png);
    if (wide) png_set_swap(png);  // 16-bit channels in the machine's order, as QImage keeps them
    if (!transparent && (colorType == PNG_COLOR_TYPE_GRAY)) {
        format = wide ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    } else {
        if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        if (!transparent) png_set_filler(png, wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
        format = transparent ? (wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888)
                             : (wide ? QImage::Format_RGBX64 : QImage::Format_RGBX8888);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size = QSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

bool PngDecoder::State::ReadRows(png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

PngDecoder::PngDecoder() : s_(std::make_unique<State>()) {}
PngDecoder::~PngDecoder() = default;

bool PngDecoder::Open(QFile& file, QString* reason) { return s_->Open(file, reason); }

QSize PngDecoder::Size() const { return s_->size; }

bool PngDecoder::Decode(QImage& image, QString* reason) {
    image = QImage(s_->size, s_->format);
    if (image.isNull()) {
        *reason = QCoreApplication::translate("PictureFile",
                                              "There is not enough memory to open the picture.");
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(s_->size.height()));
    for (int y = 0; y < s_->size.height(); ++y)
        rows[static_cast<std::size_t>(y)] = image.scanLine(y);
    if (!s_->ReadRows(rows.data())) {
        image = QImage();
        *reason = s_->Damaged();
        return false;
    }
    return true;
}

}  // namespace platform
