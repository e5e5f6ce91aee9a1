#pragma once
// A picture object: an image that measures itself in HIMETRIC units (1/100 mm, 2540 to
// the inch) and draws itself, scaled, into a device context.

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

#include "bitmapsection.h"
#include "devicecontext.h"

namespace platform {

inline constexpr int32_t kHimetricPerInch = 2540;

class Picture {
public:
    // A picture of `image` at its own dots per inch (96 when the image carries none).
    // A null image gives a picture of size 0 x 0 that draws nothing.
    explicit Picture(const QImage& image);

    // Decodes an image file or Qt resource; a picture of size 0 x 0 when it cannot be read.
    static std::shared_ptr<Picture> FromFile(const QString& path);

    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Size in HIMETRIC: pixels * 2540 / dots per inch, rounded.
    int32_t Width() const { return himetricWidth_; }
    int32_t Height() const { return himetricHeight_; }
    int32_t PixelWidth() const { return section_ ? section_->Width() : 0; }
    int32_t PixelHeight() const { return section_ ? section_->Height() : 0; }

    // Draws the source rectangle (xSrc, ySrc, cxSrc, cySrc), in HIMETRIC with the y axis
    // growing upwards from the picture's bottom edge, into the destination rectangle
    // (x, y, cx, cy) of `dc` in its pixels, scaled by nearest neighbour. ySrc = Height()
    // with cySrc = -Height() is the whole picture upright; a positive cySrc draws it upside
    // down. `bounds` is for metafiles and not used by bitmap pictures. False when nothing
    // could be drawn (no pixels, no target, an empty rectangle).
    bool Render(DeviceContext* dc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t xSrc,
                int32_t ySrc, int32_t cxSrc, int32_t cySrc, const void* bounds) const;

private:
    std::unique_ptr<BitmapSection> section_;
    std::unique_ptr<DeviceContext> dc_;
    int32_t himetricWidth_ = 0;
    int32_t himetricHeight_ = 0;
};

}  // namespace platform
