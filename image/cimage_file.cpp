/*
 * Reads and writes picture files for the image buffer. Loading opens a decoder, decodes into a
 * separate buffer of the picture's size, and swaps that buffer in only once decoding succeeds.
 * Saving checks that there are pixels and that both sides are within the PNG limit, finds the PNG
 * writer's format name by MIME type, then hands the rows and their stride to the encoder. Both
 * routines report failure through an optional reason string.
 */
#include "cimage.h"

#include <QCoreApplication>

#include <cstring>
#include <utility>

#include "imagecodec.h"

bool Cimage::LoadPictureFromFile(const QString& FileName, QString* reason) {
    QString ignored;
    // Pointing `reason` at a local lets every later step write to it without checking for null.
    if (reason == nullptr) reason = &ignored;
    platform::PictureDecoder decoder;
    if (!decoder.Open(FileName, reason)) return false;
    // Decoded into a fresh buffer first: a file that turns out damaged halfway leaves this
    // buffer exactly as it was.
    Cimage fresh;
    const QSize size = decoder.Size();
    // From here on, each early return destroys `fresh`, which releases its bitmap and context
    // through its destructor.
    if (!fresh.CreateNewImage(size.width(), size.height())) {
        *reason = QCoreApplication::translate(
                      "PictureFile", "There is not enough memory for a picture of %1 x %2 pixels.")
                      .arg(size.width())
                      .arg(size.height());
        return false;
    }
    if (!decoder.DecodeInto(fresh.Pointer(), fresh.Stride(), reason)) return false;
    // After the swap, `fresh` holds the old contents and frees them at return. Each context keeps
    // its own saved bitmap, so it restores the right one.
    SwapContents(fresh);
    return true;
}

bool Cimage::SavePictureToFile(const QString& FileName, QString* reason) const {
    QString ignored;
    if (reason == nullptr) reason = &ignored;
    if (pointer_ == nullptr) {
        *reason = QCoreApplication::translate("PictureFile", "There is no picture to save.");
        return false;
    }
    // libpng refuses to write rows or columns longer than this and Qt's writer then gives
    // no reason; pictures that wide open (a run-length BMP can make one from a few bytes).
    constexpr int32_t kMaxPngSide = 1000000;
    if (width_ > kMaxPngSide || height_ > kMaxPngSide) {
        *reason = QCoreApplication::translate("PictureFile",
                                              "The picture is %1 x %2 pixels; PNG files of at "
                                              "most %3 pixels in width and height can be written.")
                      .arg(width_)
                      .arg(height_)
                      .arg(kMaxPngSide);
        return false;
    }
    QByteArray encoder;
    // The match ignores letter case, so this finds a writer that lists "image/png".
    if (LookupEncoder(QStringLiteral("Image/png"), encoder) == -1) {
        *reason = QCoreApplication::translate("PictureFile", "No PNG encoder is available.");
        return false;
    }
    return platform::EncodePicture(pointer_, width_, height_, stride_, encoder, FileName,
                                   platform::kPngQuality, reason);
}

int32_t Cimage::LookupEncoder(const QString& MimeType, QByteArray& Identifier) {
    const QList<QByteArray> mimeTypes = platform::EncoderMimeTypes();
    for (qsizetype i = 0; i < mimeTypes.size(); ++i) {
        if (StringFromPointer(mimeTypes[i].constData()).compare(MimeType, Qt::CaseInsensitive) ==
            0) {
            Identifier = platform::EncoderFormat(mimeTypes[i]);
            // Positions are 1-based (the first entry gives 1), so -1 never clashes with a match.
            return static_cast<int32_t>(i + 1);
        }
    }
    return -1;
}

QString Cimage::StringFromPointer(const char* address) {
    if (address == nullptr) return {};
    const std::size_t length = std::strlen(address);
    if (length == 0) return {};
    // fromLatin1 turns each byte into one character, which is exact for 7-bit ASCII.
    return QString::fromLatin1(address, static_cast<qsizetype>(length));
}

// Every member moves, so each object's pointer, byte span and context stay with the block it now
// owns.
void Cimage::SwapContents(Cimage& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(stride_, other.stride_);
    std::swap(hdc_, other.hdc_);
    std::swap(handle_, other.handle_);
    std::swap(pointer_, other.pointer_);
    std::swap(oldBitmap_, other.oldBitmap_);
    std::swap(pixelBytes_, other.pixelBytes_);
}
