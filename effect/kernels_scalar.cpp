// The reference kernels: plain loops over the per-pixel forms.
#include "internal.h"
#include "pixels.h"

namespace corvexa {
namespace {

void Luma(const uint8_t* bgr, int32_t width, uint8_t* y) {
    for (int32_t x = 0; x < width; ++x) y[x] = pixel::Luma(bgr + 3 * x);
}

void Gradient(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t width,
              uint8_t* g) {
    for (int32_t x = 0; x < width; ++x) {
        const ptrdiff_t left = x > 0 ? -1 : 0;
        const ptrdiff_t right = x + 1 < width ? 1 : 0;
        g[x] = pixel::Gradient(up + x, mid + x, down + x, left, right);
    }
}

// The reference sums every line tap by tap and ignores running sums.
void Classify(const uint8_t* g, const ptrdiff_t* offsets, int32_t taps, int32_t directions,
              const LineSums*, int32_t width, uint8_t* cls) {
    for (int32_t x = 0; x < width; ++x) cls[x] = pixel::Classify(g + x, offsets, taps, directions);
}

void Split(const uint8_t* g, const uint8_t* cls, int32_t width, int32_t first, int32_t count,
           uint8_t* const* planes) {
    for (int32_t i = 0; i < count; ++i)
        for (int32_t x = 0; x < width; ++x) planes[i][x] = cls[x] == first + i ? g[x] : 0;
}

void Accumulate(const uint8_t* const* planes, const ptrdiff_t* offsets, int32_t taps,
                int32_t count, const LineSums*, int32_t width, uint16_t* s) {
    for (int32_t x = 0; x < width; ++x) s[x] = pixel::Accumulate(planes, x, offsets, taps, count, s[x]);
}

void RunningSum(const uint16_t* prev, const uint8_t* g, int32_t n, uint16_t* out) {
    for (int32_t x = 0; x < n; ++x) out[x] = static_cast<uint16_t>(prev[x] + g[x]);
}

void CellRow(const uint8_t* y, const float* lnJ, const float* tileRow, int32_t width, float* hh,
             float* hj) {
    for (int32_t x = 0; x < width; ++x) {
        const float h = tileRow[x % kTile];
        hh[x] += h * h;
        hj[x] += h * lnJ[y[x]];
    }
}

void Compose(const uint16_t* s, float strokeScale, const float* beta0, const float* beta1,
             float wy, const float* tileRow, int32_t width, uint8_t* bgr) {
    for (int32_t x = 0; x < width; ++x) {
        const float beta = beta0[x] + wy * (beta1[x] - beta0[x]);
        const uint8_t v = pixel::Compose(s[x], strokeScale, beta, tileRow[x % kTile]);
        bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = v;
    }
}

constexpr Kernels kScalar{Luma,       Gradient, Classify,   Split, Accumulate,
                          CellRow,    Compose,  RunningSum, false};

}  // namespace

const Kernels& ScalarKernels() { return kScalar; }

}  // namespace corvexa
