// Per-pixel forms of the row kernels. The scalar kernels are loops over these; the SIMD
// kernels use them for the pixels at the end of a row that do not fill a vector, so both
// paths give the same result there.
#ifndef CORVEXA_PIXELS_H
#define CORVEXA_PIXELS_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "internal.h"

namespace corvexa::pixel {

// Rec. 601 weights scaled to 256 (29 + 150 + 77 = 256, so white stays 255).
inline uint8_t Luma(const uint8_t* bgr) {
    return static_cast<uint8_t>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8);
}

// Sobel gradient, scaled to the range of a plain central difference, as the sum of the
// absolute x and y parts less the noise floor, clamped to 0..255. The smoothing across
// each derivative keeps specks of noise from drawing strokes. u, m, d point at column x of
// the rows above, at and below; l and r are the column offsets of the neighbours.
inline uint8_t Gradient(const uint8_t* u, const uint8_t* m, const uint8_t* d, ptrdiff_t l,
                        ptrdiff_t r) {
    const int gx = (u[r] + 2 * m[r] + d[r]) - (u[l] + 2 * m[l] + d[l]);
    const int gy = (d[l] + 2 * d[0] + d[r]) - (u[l] + 2 * u[0] + u[r]);
    const int g = ((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy) + 2) / 4 - kGradientFloor;
    return static_cast<uint8_t>(g < 0 ? 0 : (g > 255 ? 255 : g));
}

// Line sums fit 16 bits exactly: at most 257 taps of at most 255. A pixel without
// gradient draws nothing whatever its direction, so it gets direction 0 unexamined.
inline uint8_t Classify(const uint8_t* g, const ptrdiff_t* offsets, int32_t taps,
                        int32_t directions) {
    if (g[0] == 0) return 0;
    uint32_t best = 0;
    int bestDirection = 0;
    for (int d = 0; d < directions; ++d) {
        uint32_t sum = 0;
        for (int k = 0; k < taps; ++k) sum += g[offsets[d * taps + k]];
        if (sum > best) {
            best = sum;
            bestDirection = d;
        }
    }
    return static_cast<uint8_t>(bestDirection);
}

inline uint16_t Accumulate(const uint8_t* const* planes, ptrdiff_t x, const ptrdiff_t* offsets,
                           int32_t taps, int32_t count, uint16_t s) {
    uint32_t total = s;
    for (int i = 0; i < count; ++i) {
        uint32_t sum = 0;  // one direction's line sum fits 16 bits
        for (int k = 0; k < taps; ++k) sum += planes[i][x + offsets[i * taps + k]];
        total += sum;
        if (total > 65535) total = 65535;
    }
    return static_cast<uint16_t>(total);
}

inline uint8_t Compose(uint16_t s, float strokeScale, float beta, float log2H) {
    float stroke = 1.0f + kStrokeFloor - static_cast<float>(s) * strokeScale;
    stroke = stroke < 0.0f ? 0.0f : (stroke > 1.0f ? 1.0f : stroke);
    const float tone = std::exp2(beta * log2H);
    return static_cast<uint8_t>(stroke * tone * 255.0f + 0.5f);
}

}  // namespace corvexa::pixel

#endif  // CORVEXA_PIXELS_H
