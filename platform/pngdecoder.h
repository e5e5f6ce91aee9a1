#pragma once
// The PNG backend of PictureDecoder (imagecodec.h), over libpng: every message libpng has
// for a damaged file is kept for the refusal's reason (none reaches standard error), the
// size is known from the header before anything big is allocated, and the pixels come out
// in the image format Qt's reader would have used, so the conversion that follows draws
// the same picture. Private to platform/; libpng's own types stay in pngdecoder.cpp.

#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace platform {

class PngDecoder {
public:
    PngDecoder();
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Reads the header from `file`, open and at its start, which must outlive the decoder.
    // False with a reason when the header is damaged. The size is not checked against any
    // limit here: nothing big is allocated before Decode.
    bool Open(QFile& file, QString* reason);

    // The picture's size; valid after a successful Open.
    QSize Size() const;

    // Decodes the whole picture into `image` (8 or 16 bits a channel, with an alpha channel
    // only when the file has transparency). False with a reason when the data is damaged
    // or cut short.
    bool Decode(QImage& image, QString* reason);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace platform
