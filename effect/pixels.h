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

// Edge strength, drawn on the dark side of clear edges. Half the Sobel gradient (scaled
// so that a step of k grey levels gives k) on each side of an edge, moved towards the
// side that is darker than its 3 x 3 binomial mean by twice that difference, less
// kCurvatureFloor: across a clear step the dark pixel gets nearly all of it, so an
// outline is one line rather than two, and a one-pixel dark line, where the gradient
// itself is zero, gets its full contrast. Faint steps, JPEG block borders among them,
// stay split evenly over both sides, and grain does not move them. Less the noise floor,
// clamped to 0..255. u, m, d point at column x of the rows above, at and below; l and r
// are the column offsets of the neighbours. The sums stay within -4080..6120, so 16-bit
// lanes hold them.
inline uint8_t Gradient(const uint8_t* u, const uint8_t* m, const uint8_t* d, ptrdiff_t l,
                        ptrdiff_t r) {
    const int up = u[l] + 2 * u[0] + u[r], mid = m[l] + 2 * m[0] + m[r],
              down = d[l] + 2 * d[0] + d[r];
    const int gx = (u[r] + 2 * m[r] + d[r]) - (u[l] + 2 * m[l] + d[l]);
    const int gy = down - up;
    constexpr int kFloor16 = 16 * kCurvatureFloor;
    const int darker16 =
        up + 2 * mid + down - 16 * m[0];  // 16 times the binomial mean less the pixel
    const int shifted =
        darker16 - (darker16 < -kFloor16 ? -kFloor16 : (darker16 > kFloor16 ? kFloor16 : darker16));
    const int g = (((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy) + shifted + 4) >> 3) - kGradientFloor;
    return static_cast<uint8_t>(g < 0 ? 0 : (g > 255 ? 255 : g));
}

// The line sum of one kernel at g: the full taps, plus half of each end tap (rounded).
// Fits 16 bits: at most 255 full taps and two ends of at most 255 each.
inline uint32_t LineSum(const uint8_t* g, const ptrdiff_t* o, int32_t inner, int32_t taps) {
    uint32_t sum = 0;
    for (int32_t k = 0; k < inner; ++k) sum += g[o[k]];
    if (taps == inner) return sum;
    const uint32_t withEnds = sum + g[o[inner]] + g[o[inner + 1]];
    return (sum + withEnds + 1) >> 1;
}

// A pixel without gradient draws nothing whatever its direction, so it gets direction 0
// unexamined and a best sum of 0.
inline uint8_t Classify(const uint8_t* g, const LineKernels& lines, int32_t directions,
                        uint32_t& best) {
    best = 0;
    if (g[0] == 0) return 0;
    int bestDirection = 0;
    for (int32_t d = 0; d < directions; ++d) {
        const uint32_t sum = LineSum(g, lines.Of(d), lines.inner, lines.taps);
        if (sum > best) {
            best = sum;
            bestDirection = d;
        }
    }
    return static_cast<uint8_t>(bestDirection);
}

// What a pixel gives to the strokes: its edge strength, reduced by how little of its best
// line has edges of that strength. With m the mean edge strength along the line, it gives
// 2m - g (never more than g): all of it on a long edge, nothing where the line is less
// than half filled, so that a speck or a grain of noise, which fills little of any line,
// draws a short faint mark rather than a star of full strokes.
inline uint8_t Strength(uint8_t g, uint32_t best, const LineKernels& lines) {
    if (lines.perTap == 0) return g;
    const int mean = static_cast<int>((best * lines.perTap) >> 16);
    const int given = 2 * mean - g;
    return static_cast<uint8_t>(given < 0 ? 0 : (given > g ? g : given));
}

// A stroke pixel's strength, at most how much lighter than the pixel (p) the lighter of the
// two points kFlankReach pixels either side of its line (a, b) is. The dark side of an edge
// and a dark line keep their strokes, as the paper beyond them is lighter. A pixel beside a
// light feature narrower than that (a highlight, a star, a mortar joint, a light hair) finds
// the same dark again beyond it and draws nothing, so the feature stays light instead of
// being outlined on both sides; the light side of an edge, whose paper goes on, draws
// nothing either, so an outline is one crisp line.
inline uint8_t Flank(uint8_t strength, uint8_t p, uint8_t a, uint8_t b) {
    const int lighter = (a > b ? a : b) - p;
    return static_cast<uint8_t>(lighter <= 0 ? 0 : (lighter < strength ? lighter : strength));
}

inline void Split(const uint8_t* g, const uint8_t* cls, ptrdiff_t x, int32_t first, int32_t count,
                  uint8_t* const* planes) {
    for (int32_t i = 0; i < count; ++i)
        if (planes[i] != nullptr) planes[i][x] = cls[x] == first + i ? g[x] : 0;
}

// The line sum at pixel x from running sums (see LineSums), the same as LineSum of the
// plane they were made from: the true sum never exceeds 16 bits, so the wrapped
// difference is it.
inline uint32_t LineSumOf(const LineSums& sums, ptrdiff_t x, const LineKernels& lines) {
    const uint32_t sum = static_cast<uint16_t>(sums.hi[x] - sums.lo[x]);
    if (lines.taps == lines.inner) return sum;
    const uint32_t withEnds = static_cast<uint16_t>(sums.hiEnd[x] - sums.loEnd[x]);
    return (sum + withEnds + 1) >> 1;
}

// Where sums is given and sums[i].hi is not null, direction first + i is summed from
// running sums, and its plane may be null.
inline uint16_t Accumulate(const uint8_t* const* planes, ptrdiff_t x, const LineKernels& lines,
                           int32_t first, int32_t count, const LineSums* sums, uint16_t s) {
    uint32_t total = s;
    for (int32_t i = 0; i < count; ++i) {
        total += sums != nullptr && sums[i].hi != nullptr
                     ? LineSumOf(sums[i], x, lines)
                     : LineSum(planes[i] + x, lines.Of(first + i), lines.inner, lines.taps);
        if (total > 65535) total = 65535;
    }
    return static_cast<uint16_t>(total);
}

inline uint16_t RunningSum(uint16_t prev, uint8_t g) { return static_cast<uint16_t>(prev + g); }

inline uint16_t RunningSumOf(uint16_t prev, uint8_t g, uint8_t cls, int32_t direction) {
    return cls == direction ? RunningSum(prev, g) : prev;
}

// The stroke's share of light left: 1 - kStrokeDarkest * c * (2 - c) with c = s * scale
// up to 1, a curve that rises steeply first, so faint edges still show.
inline float Stroke(uint16_t s, float scale) {
    float c = static_cast<float>(s) * scale;
    c = c > 1.0f ? 1.0f : c;
    return 1.0f - kStrokeDarkest * c * (2.0f - c);
}

inline float Tone(uint8_t luma, const float* table) { return table[luma]; }

// Graphite over the paper: the stroke's and the hatched tone's shares of light left, between
// the graphite's darkest and white.
inline uint8_t Compose(uint16_t s, float strokeScale, float log2Tone, float exponent) {
    const float tone = std::exp2(log2Tone * exponent);
    return static_cast<uint8_t>(Stroke(s, strokeScale) * tone * (255.0f - kGraphiteFloor) +
                                kGraphiteFloor + 0.5f);
}

inline void PutGrey(uint8_t* bgr, uint8_t v) { bgr[0] = bgr[1] = bgr[2] = v; }

}  // namespace corvexa::pixel

#endif  // CORVEXA_PIXELS_H
