#include "devicecontext.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

BitmapSection* DeviceContext::Select(BitmapSection* surface) {
    BitmapSection* old = surface_;
    surface_ = surface;
    return old;
}

int DeviceContext::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int old = mode_;
    mode_ = mode;
    return old;
}

std::unique_ptr<DeviceContext> CreateCompatibleDC() { return std::make_unique<DeviceContext>(); }

namespace {

// One axis of a stretch copy: the destination span [first, first + count) in target
// coordinates, and for each of its positions the source coordinate (or -1 if outside).
struct AxisMap {
    int64_t first = 0;
    std::vector<int32_t> source;
};

// Maps an axis of the destination rectangle onto the source rectangle. A destination with a
// negative extent covers [origin - |extent| + 1, origin], its origin pixel included; a
// source with a negative extent covers [origin - |extent|, origin). Destination positions
// outside [0, dstLimit) are left out; source positions outside [0, srcLimit) map to -1.
// Position i of the destination rectangle, counted from its low edge, takes source
// position floor(i * |srcExtent| / |dstExtent|) counted from the source's low edge, or
// from its high edge when the copy is mirrored.
AxisMap MapAxis(int64_t origin, int64_t extent, int32_t dstLimit, int64_t srcOrigin,
                int64_t srcExtent, int32_t srcLimit) {
    AxisMap map;
    const int64_t dstLow = extent > 0 ? origin : origin + extent + 1;
    const int64_t dstCount = extent > 0 ? extent : -extent;
    const int64_t srcLow = srcExtent > 0 ? srcOrigin : srcOrigin + srcExtent;
    const int64_t srcCount = srcExtent > 0 ? srcExtent : -srcExtent;
    const bool mirrored = (extent > 0) != (srcExtent > 0);

    const int64_t begin = std::max<int64_t>(dstLow, 0);
    const int64_t end = std::min<int64_t>(dstLow + dstCount, dstLimit);
    if (begin >= end) return map;
    map.first = begin;
    map.source.resize(static_cast<std::size_t>(end - begin));
    for (int64_t d = begin; d < end; ++d) {
        const int64_t i = d - dstLow;
        int64_t j = i * srcCount / dstCount;
        if (mirrored) j = srcCount - 1 - j;
        const int64_t s = srcLow + j;
        map.source[static_cast<std::size_t>(d - begin)] =
            (s >= 0 && s < srcLimit) ? static_cast<int32_t>(s) : -1;
    }
    return map;
}

// The unscaled copy in surface coordinates (origins applied), 64-bit so no sum can wrap.
void CopyBlock(const BitmapSection* to, int64_t dx, int64_t dy, int64_t cw, int64_t ch,
               const BitmapSection* from, int64_t sx, int64_t sy) {
    // Clip the block against both surfaces at once.
    const int64_t shiftX = std::max<int64_t>({0, -dx, -sx});
    const int64_t shiftY = std::max<int64_t>({0, -dy, -sy});
    dx += shiftX, sx += shiftX, cw -= shiftX;
    dy += shiftY, sy += shiftY, ch -= shiftY;
    cw = std::min<int64_t>({cw, to->Width() - dx, from->Width() - sx});
    ch = std::min<int64_t>({ch, to->Height() - dy, from->Height() - sy});
    if (cw <= 0 || ch <= 0) return;

    const std::size_t rowBytes = static_cast<std::size_t>(cw) * 3;
    for (int64_t r = 0; r < ch; ++r) {
        // memmove: a context may copy within its own surface.
        std::memmove(to->Row(static_cast<int32_t>(dy + r)) + dx * 3,
                     from->Row(static_cast<int32_t>(sy + r)) + sx * 3, rowBytes);
    }
}

}  // namespace

bool BitBlt(DeviceContext* dst, int32_t x, int32_t y, int32_t w, int32_t h, DeviceContext* src,
            int32_t srcX, int32_t srcY, uint32_t rop) {
    if (dst == nullptr || src == nullptr || rop != SRCCOPY) return false;
    const BitmapSection* to = dst->Surface();
    const BitmapSection* from = src->Surface();
    if (to == nullptr || from == nullptr) return false;
    if (w <= 0 || h <= 0) return true;
    CopyBlock(to, int64_t{x} + dst->OriginX(), int64_t{y} + dst->OriginY(), w, h, from,
              int64_t{srcX} + src->OriginX(), int64_t{srcY} + src->OriginY());
    return true;
}

bool StretchBlt(DeviceContext* dst, int32_t x, int32_t y, int32_t w, int32_t h, DeviceContext* src,
                int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH, uint32_t rop) {
    if (dst == nullptr || src == nullptr || rop != SRCCOPY) return false;
    const BitmapSection* to = dst->Surface();
    const BitmapSection* from = src->Surface();
    if (to == nullptr || from == nullptr) return false;
    if (w == 0 || h == 0 || srcW == 0 || srcH == 0) return false;

    const int64_t dx = int64_t{x} + dst->OriginX();
    const int64_t dy = int64_t{y} + dst->OriginY();
    const int64_t sx = int64_t{srcX} + src->OriginX();
    const int64_t sy = int64_t{srcY} + src->OriginY();
    // Same extents, same direction: an unscaled copy, row by row.
    if (w == srcW && h == srcH && w > 0 && h > 0) {
        CopyBlock(to, dx, dy, w, h, from, sx, sy);
        return true;
    }

    const AxisMap cols = MapAxis(dx, w, to->Width(), sx, srcW, from->Width());
    const AxisMap rows = MapAxis(dy, h, to->Height(), sy, srcH, from->Height());
    if (cols.source.empty() || rows.source.empty()) return true;

    // Enlarging repeats source rows: a repeated row is copied from the finished target
    // row instead of being sampled again. Only safe when every column is written and the
    // target is not the source surface.
    const bool reuseRows =
        to != from && std::find(cols.source.begin(), cols.source.end(), -1) == cols.source.end();
    const uint8_t* previousSource = nullptr;
    const uint8_t* previousTarget = nullptr;
    const std::size_t spanBytes = cols.source.size() * 3;
    for (std::size_t r = 0; r < rows.source.size(); ++r) {
        const int32_t sr = rows.source[r];
        if (sr < 0) continue;
        const uint8_t* in = from->Row(sr);
        uint8_t* out =
            to->Row(static_cast<int32_t>(rows.first + static_cast<int64_t>(r))) + cols.first * 3;
        if (reuseRows && in == previousSource) {
            std::memcpy(out, previousTarget, spanBytes);
            continue;
        }
        for (std::size_t c = 0; c < cols.source.size(); ++c) {
            const int32_t sc = cols.source[c];
            if (sc < 0) continue;
            const uint8_t* p = in + static_cast<std::ptrdiff_t>(sc) * 3;
            out[3 * c] = p[0];
            out[3 * c + 1] = p[1];
            out[3 * c + 2] = p[2];
        }
        previousSource = in;
        previousTarget = out;
    }
    return true;
}

}  // namespace platform
