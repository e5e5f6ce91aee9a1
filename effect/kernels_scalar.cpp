// The reference kernels: plain loops over the per-pixel forms.
#include <cstdint>
#include <cstring>

#include "internal.h"
#include "pixels.h"

namespace corvexa {
namespace {

// Each output byte is the luma of one pixel's three bytes, so bgr must hold 3 * width bytes.
void Luma(const uint8_t* bgr, int32_t width, uint8_t* y) {
    for (int32_t x = 0; x < width; ++x) y[x] = pixel::Luma(bgr + 3 * x);
}

void Gradient(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t width,
              uint8_t* g) {
    for (int32_t x = 0; x < width; ++x) {
        // At the row's first and last column the offset is 0, so the pixel stands in for its
        // missing neighbour; with width 1 both offsets are 0.
        const ptrdiff_t left = x > 0 ? -1 : 0;
        const ptrdiff_t right = x + 1 < width ? 1 : 0;
        g[x] = pixel::Gradient(up + x, mid + x, down + x, left, right);
    }
}

// The reference sums every line tap by tap and ignores running sums.
uint16_t Classify(const uint8_t* g, const LineKernels& lines, int32_t directions, const LineSums*,
                  int32_t width, uint8_t* cls, uint8_t* strength) {
    // Tracks the largest best line sum over the row, which is what the call returns.
    uint32_t most = 0;
    for (int32_t x = 0; x < width; ++x) {
        uint32_t best;
        cls[x] = pixel::Classify(g + x, lines, directions, best);
        strength[x] = pixel::Strength(g[x], best, lines);
        most = best > most ? best : most;
    }
    return static_cast<uint16_t>(most);
}

void Split(const uint8_t* g, const uint8_t* cls, int32_t width, int32_t first, int32_t count,
           uint8_t* const* planes) {
    // Every non-null plane gets pixel x: g[x] in the plane of the pixel's class, 0 in the others.
    for (int32_t x = 0; x < width; ++x) pixel::Split(g, cls, x, first, count, planes);
}

void Accumulate(const uint8_t* const* planes, const LineKernels& lines, int32_t first,
                int32_t count, const LineSums*, int32_t width, uint16_t* s) {
    // Passing nullptr as the sums makes every direction be summed tap by tap from its plane, added
    // to the value already in s[x] and capped at 65535.
    for (int32_t x = 0; x < width; ++x)
        s[x] = pixel::Accumulate(planes, x, lines, first, count, nullptr, s[x]);
}

void RunningSum(const uint16_t* prev, const uint8_t* g, int32_t n, uint16_t* out) {
    for (int32_t x = 0; x < n; ++x) out[x] = pixel::RunningSum(prev[x], g[x]);
}

void RunningSumOf(const uint16_t* prev, const uint8_t* g, const uint8_t* cls, int32_t direction,
                  int32_t n, uint16_t* out) {
    for (int32_t x = 0; x < n; ++x) out[x] = pixel::RunningSumOf(prev[x], g[x], cls[x], direction);
}

void RowSum(const uint8_t* g, int32_t n, uint16_t* out) {
    uint16_t sum = 0;
    // out[x] is the running sum of g[0..x], wrapping at 16 bits; g = 3, 5, 2 gives 3, 8, 10, and
    // 10 - 3 = 7 is the sum of the last two.
    for (int32_t x = 0; x < n; ++x) out[x] = sum = pixel::RunningSum(sum, g[x]);
}

void Flanks(const uint8_t* luma, const uint8_t* const* a, const uint8_t* const* b,
            const LineKernels& lines, const uint8_t* cls, int32_t from, int32_t to,
            uint8_t* strength) {
    for (int32_t x = from; x < to; ++x) {
        const int32_t d = cls[x];
        // a and b are read dx columns either side of x, so their rows must reach beyond from and
        // to by the largest |dx|.
        const int32_t dx = lines.acrossX[static_cast<size_t>(d)];
        strength[x] = pixel::Flank(strength[x], luma[x], a[d][x + dx], b[d][x - dx]);
    }
}

// Eight pixels from one load: a plain table look-up is as fast as a gathering one.
void Tone(const uint8_t* luma, const float* table, int32_t width, float* tone) {
    int32_t x = 0;
    // With width 20, two blocks of eight are read whole and the last four pixels go through the
    // tail loop.
    for (; x + 8 <= width; x += 8) {
        uint64_t v;
        std::memcpy(&v, luma + x, 8);
        for (int i = 0; i < 8; ++i, v >>= 8)
            tone[x + i] = pixel::Tone(static_cast<uint8_t>(v), table);
    }
    for (; x < width; ++x) tone[x] = pixel::Tone(luma[x], table);
}

void Compose(const uint16_t* s, float strokeScale, const float* log2Tone, const float* a,
             const float* b, int32_t width, uint8_t* bgr) {
    for (int32_t x = 0; x < width; ++x) {
        // The two tables repeat with different periods, so the sum repeats only every least common
        // multiple of kHatchSizeA and kHatchSizeB columns.
        const float exponent = a[x % kHatchSizeA] + b[x % kHatchSizeB];
        const uint8_t v = pixel::Compose(s[x], strokeScale, log2Tone[x], exponent);
        pixel::PutGrey(bgr + 3 * x, v);
    }
}

// The brace list binds by position, so this order must follow the fields of Kernels.
constexpr Kernels kScalar{Luma, Gradient, Classify,   Split,        Accumulate, Flanks,
                          Tone, Compose,  RunningSum, RunningSumOf, RowSum,     false};

}  // namespace

const Kernels& ScalarKernels() { return kScalar; }

}  // namespace corvexa
