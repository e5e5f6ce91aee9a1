#include "picture.h"

#include <QImageReader>

#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Dots per inch from an image's dots per metre. Image files store whole dots per inch
// that the decoder turns into whole dots per metre, rounded or cut off (96 DPI becomes
// 3779 or 3780); the whole number is recovered when it lies within one dot per metre, so
// 800 px at 96 DPI measure 21167 HIMETRIC, not 21170.
double DotsPerInch(int dotsPerMeter) {
    if (dotsPerMeter <= 0) return 96.0;
    const double dpi = dotsPerMeter * 0.0254;
    const double whole = std::round(dpi);
    if (whole >= 1 && std::abs(whole / 0.0254 - dotsPerMeter) < 1.0) return whole;
    return dpi;
}

int32_t PixelsToHimetric(int32_t pixels, double dpi) {
    return static_cast<int32_t>(std::llround(pixels * double(kHimetricPerInch) / dpi));
}

// A HIMETRIC length along an axis of `himetric` units and `pixels` pixels, in pixels.
int64_t ToPixels(int64_t length, int32_t himetric, int32_t pixels) {
    return std::llround(static_cast<double>(length) * pixels / himetric);
}

}  // namespace

Picture::Picture(const QImage& image) {
    if (image.isNull()) return;
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    section_ = BitmapSection::Create(bgr.width(), bgr.height());
    if (!section_) return;
    const std::size_t rowBytes = static_cast<std::size_t>(bgr.width()) * 3;
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(section_->Row(y), bgr.constScanLine(y), rowBytes);
    dc_ = CreateCompatibleDC();
    dc_->Select(section_.get());
    himetricWidth_ = PixelsToHimetric(bgr.width(), DotsPerInch(image.dotsPerMeterX()));
    himetricHeight_ = PixelsToHimetric(bgr.height(), DotsPerInch(image.dotsPerMeterY()));
}

Picture::~Picture() {
    if (dc_) dc_->Select(nullptr);
}

std::shared_ptr<Picture> Picture::FromFile(const QString& path) {
    QImageReader reader(path);
    return std::make_shared<Picture>(reader.read());
}

bool Picture::Render(DeviceContext* dc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t xSrc,
                     int32_t ySrc, int32_t cxSrc, int32_t cySrc, const void* /*bounds*/) const {
    if (!section_ || dc == nullptr || himetricWidth_ <= 0 || himetricHeight_ <= 0) return false;
    const int32_t pw = section_->Width();
    const int32_t ph = section_->Height();
    // HIMETRIC y grows upwards from the bottom edge; pixel rows grow downwards from the top.
    const int64_t sx = ToPixels(xSrc, himetricWidth_, pw);
    const int64_t sw = ToPixels(cxSrc, himetricWidth_, pw);
    const int64_t sy = ToPixels(int64_t{himetricHeight_} - ySrc, himetricHeight_, ph);
    const int64_t sh = ToPixels(-int64_t{cySrc}, himetricHeight_, ph);
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(sx) || !fits(sw) || !fits(sy) || !fits(sh)) return false;
    return StretchBlt(dc, x, y, cx, cy, dc_.get(), static_cast<int32_t>(sx),
                      static_cast<int32_t>(sy), static_cast<int32_t>(sw), static_cast<int32_t>(sh),
                      SRCCOPY);
}

}  // namespace platform
