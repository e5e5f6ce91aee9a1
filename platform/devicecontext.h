#pragma once
// Drawing targets over bitmap sections, and the two block copies between them.

#include <cstdint>
#include <memory>

#include "bitmapsection.h"

namespace platform {

// Raster operation of a plain copy, the only one the block copies perform.
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

// Stretch modes. Only COLORONCOLOR is used for scaling here: whole rows and columns are
// dropped or repeated (nearest neighbour) and neighbouring pixels are never blended.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// A drawing target with at most one selected surface and a stretch mode. It does not own
// the surface: whoever selected it keeps it alive until it is selected out again.
class DeviceContext {
public:
    DeviceContext() = default;
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Makes `surface` (may be null) the drawing surface and returns the one held before.
    BitmapSection* Select(BitmapSection* surface);
    BitmapSection* Surface() const { return surface_; }

    // Sets the stretch mode and returns the previous one; an unknown mode changes
    // nothing and returns 0.
    int SetStretchBltMode(int mode);
    int StretchBltMode() const { return mode_; }

    // Where the context's point (0, 0) lies on its surface, (0, 0) unless set: the block
    // copies add it to the coordinates they are given for this context. A surface that
    // holds only part of a larger drawing (the part of a view its frame shows) is drawn
    // into in the coordinates of the whole drawing this way.
    void SetOrigin(int32_t x, int32_t y) {
        originX_ = x;
        originY_ = y;
    }
    int32_t OriginX() const { return originX_; }
    int32_t OriginY() const { return originY_; }

private:
    BitmapSection* surface_ = nullptr;
    int mode_ = BLACKONWHITE;
    int32_t originX_ = 0;
    int32_t originY_ = 0;
};

// A new memory device context with no surface selected.
std::unique_ptr<DeviceContext> CreateCompatibleDC();

// Copies the w x h block at (srcX, srcY) of src's surface to (x, y) of dst's surface,
// unscaled. Pixels that fall outside either surface are skipped. False when a context or
// its surface is missing or the operation is not SRCCOPY.
bool BitBlt(DeviceContext* dst, int32_t x, int32_t y, int32_t w, int32_t h, DeviceContext* src,
            int32_t srcX, int32_t srcY, uint32_t rop);

// Copies the source rectangle (srcX, srcY, srcW, srcH) into the destination rectangle
// (x, y, w, h), scaling with nearest-neighbour sampling. A negative extent makes the
// rectangle reach left of (or above) its origin: a destination of width w < 0 covers the
// columns x - |w| + 1 to x, a source of width srcW < 0 the columns srcX - |srcW| to
// srcX - 1 (rows alike); when the source and destination extents differ in sign on an
// axis the copy is mirrored on it. Pixels outside either surface are
// skipped. False when a context or its surface is missing, an extent is 0, or the
// operation is not SRCCOPY.
bool StretchBlt(DeviceContext* dst, int32_t x, int32_t y, int32_t w, int32_t h, DeviceContext* src,
                int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH, uint32_t rop);

}  // namespace platform
