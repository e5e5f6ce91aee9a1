#pragma once
// The JPEG backend of PictureDecoder (imagecodec.h), over libjpeg-turbo: strict about
// damage (a warning is a refusal, except the few that cost no pixel), bounded in scans,
// EXIF orientation and CMYK applied, rows decoded straight into the caller's block.
// Private to platform/; libjpeg's own types stay in jpegdecoder.cpp.

#include <QFile>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform {

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header from `file`, open and at its start, which must outlive the decoder.
    // False with a reason when the header is damaged. The size is not checked against any
    // limit here: nothing big is allocated before DecodeInto.
    bool Open(QFile& file, QString* reason);

    // The upright size (after the EXIF orientation); valid after a successful Open.
    QSize Size() const;

    // Decodes into Size().height() rows of Size().width() BGR pixels, `stride` bytes apart,
    // top row first. False with a reason when the data is damaged or cut short.
    bool DecodeInto(std::uint8_t* bits, int32_t stride, QString* reason);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace platform
