// The SIMD kernels, compiled once per instruction set and picked at run time for the
// processor at hand. Each mirrors the scalar kernel of the same name; pixels at the end
// of a row that do not fill a vector go through the shared per-pixel forms (compose's
// through one vector of them).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "internal.h"
#include "pixels.h"

HWY_BEFORE_NAMESPACE();
namespace corvexa {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<uint16_t>;
using D8H = hn::Rebind<uint8_t, D16>;  // the bytes that widen to one D16 vector
using DI16 = hn::RebindToSigned<D16>;

// Bytes at p widened to 16-bit lanes.
HWY_INLINE hn::Vec<D16> Widen(const uint8_t* p) {
    return hn::PromoteTo(D16(), hn::LoadU(D8H(), p));
}

// 16-bit lanes holding 0..255 (or a signed value to clamp) stored as bytes, saturating.
HWY_INLINE void Narrow(hn::Vec<DI16> v, uint8_t* p) {
    hn::StoreU(hn::DemoteTo(D8H(), v), D8H(), p);
}

// The pixels from x to `end` that do not fill a whole vector, done by one more vector
// that ends at `end` and overlaps pixels already done: for kernels whose every output
// pixel depends on their inputs alone, doing a pixel twice gives the same bytes, and is
// far cheaper than the per-pixel form. Returns where the per-pixel form takes over.
template <class Vector>
HWY_INLINE int32_t LastVector(const Vector& vector, int32_t x, int32_t end, int32_t n) {
    if (x < end && end - n >= 0) {
        vector(end - n);
        return end;
    }
    return x;
}

void Luma(const uint8_t* bgr, int32_t width, uint8_t* y) {
    const D16 d16;
    const D8H d8;
    const int32_t n = static_cast<int32_t>(hn::Lanes(d16));
    // 255 * 256 + 128 fits 16 bits, so the weighted sum needs no wider lanes.
    const auto wb = hn::Set(d16, 29), wg = hn::Set(d16, 150), wr = hn::Set(d16, 77);
    const auto half = hn::Set(d16, 128);
    const auto vector = [&](int32_t x) {
        hn::Vec<D8H> b, g, r;
        hn::LoadInterleaved3(d8, bgr + 3 * x, b, g, r);
        auto sum = hn::Add(hn::Mul(hn::PromoteTo(d16, b), wb), hn::Mul(hn::PromoteTo(d16, g), wg));
        sum = hn::Add(hn::Add(sum, hn::Mul(hn::PromoteTo(d16, r), wr)), half);
        Narrow(hn::BitCast(DI16(), hn::ShiftRight<8>(sum)), y + x);
    };
    int32_t x = 0;
    for (; x + n <= width; x += n) vector(x);
    x = LastVector(vector, x, width, n);
    for (; x < width; ++x) y[x] = pixel::Luma(bgr + 3 * x);
}

void Gradient(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t width,
              uint8_t* g) {
    const DI16 di;
    const int32_t n = static_cast<int32_t>(hn::Lanes(di));
    const auto floor = hn::Set(di, static_cast<int16_t>(kGradientFloor));
    const auto curvature = hn::Set(di, static_cast<int16_t>(16 * kCurvatureFloor));
    const auto four = hn::Set(di, 4);
    const auto W = [&](const uint8_t* p) { return hn::BitCast(di, Widen(p)); };
    g[0] = pixel::Gradient(up, mid, down, 0, width > 1 ? 1 : 0);
    int32_t x = 1;
    // Vectors cover columns with both neighbours inside the row; the sum stays within
    // -4080..6120.
    const auto vector = [&](int32_t x) {
        const auto ul = W(up + x - 1), u0 = W(up + x), ur = W(up + x + 1);
        const auto ml = W(mid + x - 1), m0 = W(mid + x), mr = W(mid + x + 1);
        const auto dl = W(down + x - 1), d0 = W(down + x), dr = W(down + x + 1);
        const auto u = hn::Add(hn::Add(ul, ur), hn::Add(u0, u0));
        const auto m = hn::Add(hn::Add(ml, mr), hn::Add(m0, m0));
        const auto d = hn::Add(hn::Add(dl, dr), hn::Add(d0, d0));
        const auto gx = hn::Sub(hn::Add(hn::Add(ur, dr), hn::Add(mr, mr)),
                                hn::Add(hn::Add(ul, dl), hn::Add(ml, ml)));
        const auto gy = hn::Sub(d, u);
        const auto darker = hn::Sub(hn::Add(hn::Add(u, d), hn::Add(m, m)), hn::ShiftLeft<4>(m0));
        const auto shifted =
            hn::Sub(darker, hn::Min(hn::Max(darker, hn::Neg(curvature)), curvature));
        const auto sum = hn::Add(hn::Add(hn::Abs(gx), hn::Abs(gy)), hn::Add(shifted, four));
        Narrow(hn::Sub(hn::ShiftRight<3>(sum), floor), g + x);
    };
    for (; x + n <= width - 1; x += n) vector(x);
    if (width - 1 - n >= 1) x = LastVector(vector, x, width - 1, n);
    for (; x < width; ++x)
        g[x] = pixel::Gradient(up + x, mid + x, down + x, -1, x + 1 < width ? 1 : 0);
}

// Vectors of 16-bit lanes handled together by the line-sum kernels: each tap's offset is
// read once for all of them, and their sums do not wait on each other. Four fit the
// registers of the 512-bit targets, two those of the others.
constexpr int kBlock = HWY_MAX_BYTES >= 64 ? 4 : 2;

// Line sums of one kernel for the B vectors from x: from running sums where there are
// any (exact: the true sum never exceeds 16 bits, so the wrapped difference is it), else
// tap by tap; half-weight ends as in pixel::LineSum.
template <int B>
HWY_INLINE void LineSum(const uint8_t* p, const ptrdiff_t* o, const LineKernels& lines,
                        const LineSums& sums, int32_t x, hn::Vec<D16> (&sum)[B]) {
    const D16 d16;
    const size_t n = hn::Lanes(d16);
    const bool ends = lines.taps > lines.inner;
    if (sums.hi != nullptr) {
        for (int j = 0; j < B; ++j)
            sum[j] =
                hn::Sub(hn::LoadU(d16, sums.hi + x + j * n), hn::LoadU(d16, sums.lo + x + j * n));
        if (!ends) return;
        for (int j = 0; j < B; ++j) {
            const auto withEnds = hn::Sub(hn::LoadU(d16, sums.hiEnd + x + j * n),
                                          hn::LoadU(d16, sums.loEnd + x + j * n));
            sum[j] = hn::AverageRound(sum[j], withEnds);
        }
        return;
    }
    for (int j = 0; j < B; ++j) sum[j] = Widen(p + o[0] + j * n);
    // Two taps at a time: their sum is added, so each vector's additions wait on each
    // other half as often.
    int32_t k = 1;
    for (; k + 1 < lines.inner; k += 2) {
        const uint8_t* tap = p + o[k];
        const uint8_t* next = p + o[k + 1];
        for (int j = 0; j < B; ++j)
            sum[j] = hn::Add(sum[j], hn::Add(Widen(tap + j * n), Widen(next + j * n)));
    }
    if (k < lines.inner) {
        const uint8_t* tap = p + o[k];
        for (int j = 0; j < B; ++j) sum[j] = hn::Add(sum[j], Widen(tap + j * n));
    }
    if (!ends) return;
    const uint8_t* lo = p + o[lines.inner];
    const uint8_t* hi = p + o[lines.inner + 1];
    for (int j = 0; j < B; ++j) {
        const auto withEnds = hn::Add(sum[j], hn::Add(Widen(lo + j * n), Widen(hi + j * n)));
        sum[j] = hn::AverageRound(sum[j], withEnds);
    }
}

// Classify for the B vectors from x; `most` keeps the largest line sum seen.
template <int B>
HWY_INLINE void ClassifyBlock(const uint8_t* g, const LineKernels& lines, int32_t directions,
                              const LineSums* sums, int32_t x, uint8_t* cls, uint8_t* strength,
                              hn::Vec<D16>& most) {
    const D16 d16;
    const size_t n = hn::Lanes(d16);
    const uint8_t* p = g + x;
    hn::Vec<D16> centre[B];
    hn::Mask<D16> none[B];
    bool all = true;
    for (int j = 0; j < B; ++j) {
        centre[j] = Widen(p + j * n);
        none[j] = hn::Eq(centre[j], hn::Zero(d16));
        all = all && hn::AllTrue(d16, none[j]);
    }
    if (all) {
        for (int j = 0; j < B; ++j) {
            Narrow(hn::Zero(DI16()), cls + x + j * n);
            Narrow(hn::Zero(DI16()), strength + x + j * n);
        }
        return;
    }
    hn::Vec<D16> best[B], bestDirection[B], sum[B];
    for (int j = 0; j < B; ++j) best[j] = bestDirection[j] = hn::Zero(d16);
    for (int32_t d = 0; d < directions; ++d) {
        LineSum<B>(p, lines.Of(d), lines, sums[d], x, sum);
        const auto direction = hn::Set(d16, static_cast<uint16_t>(d));
        for (int j = 0; j < B; ++j) {
            // Strictly larger sums take over, so the first direction wins a tie.
            const auto larger = hn::Max(sum[j], best[j]);
            bestDirection[j] = hn::IfThenElse(hn::Ne(larger, best[j]), direction, bestDirection[j]);
            best[j] = larger;
        }
    }
    const auto perTap = hn::Set(d16, lines.perTap);
    for (int j = 0; j < B; ++j) {
        best[j] = hn::IfThenZeroElse(none[j], best[j]);
        most = hn::Max(most, best[j]);
        Narrow(hn::BitCast(DI16(), hn::IfThenZeroElse(none[j], bestDirection[j])), cls + x + j * n);
        auto given = centre[j];
        if (lines.perTap) {
            const auto mean = hn::MulHigh(best[j], perTap);
            given = hn::Min(hn::SaturatedSub(hn::Add(mean, mean), centre[j]), centre[j]);
        }
        Narrow(hn::BitCast(DI16(), given), strength + x + j * n);
    }
}

uint16_t Classify(const uint8_t* g, const LineKernels& lines, int32_t directions,
                  const LineSums* sums, int32_t width, uint8_t* cls, uint8_t* strength) {
    const D16 d16;
    const int32_t n = static_cast<int32_t>(hn::Lanes(d16));
    auto most = hn::Zero(d16);
    int32_t x = 0;
    for (; x + kBlock * n <= width; x += kBlock * n)
        ClassifyBlock<kBlock>(g, lines, directions, sums, x, cls, strength, most);
    for (; x + n <= width; x += n)
        ClassifyBlock<1>(g, lines, directions, sums, x, cls, strength, most);
    x = LastVector(
        [&](int32_t at) { ClassifyBlock<1>(g, lines, directions, sums, at, cls, strength, most); },
        x, width, n);
    uint16_t result = hn::GetLane(hn::MaxOfLanes(d16, most));
    // A row shorter than one vector: pixel by pixel, summing every tap.
    if (x < width)
        result = std::max(result, ScalarKernels().classify(g + x, lines, directions, nullptr,
                                                           width - x, cls + x, strength + x));
    return result;
}

void Split(const uint8_t* g, const uint8_t* cls, int32_t width, int32_t first, int32_t count,
           uint8_t* const* planes) {
    const hn::ScalableTag<uint8_t> d8;
    const int32_t n = static_cast<int32_t>(hn::Lanes(d8));
    const auto vector = [&](int32_t x) {
        const auto c = hn::LoadU(d8, cls + x);
        const auto v = hn::LoadU(d8, g + x);
        for (int32_t i = 0; i < count; ++i)
            if (planes[i] != nullptr)
                hn::StoreU(
                    hn::IfThenElseZero(hn::Eq(c, hn::Set(d8, static_cast<uint8_t>(first + i))), v),
                    d8, planes[i] + x);
    };
    int32_t x = 0;
    for (; x + n <= width; x += n) vector(x);
    x = LastVector(vector, x, width, n);
    for (; x < width; ++x) pixel::Split(g, cls, x, first, count, planes);
}

// Each direction's limit for every pixel, kept where the pixel's direction is that one.
void Flanks(const uint8_t* luma, const uint8_t* const* a, const uint8_t* const* b,
            const LineKernels& lines, const uint8_t* cls, int32_t from, int32_t to,
            uint8_t* strength) {
    const hn::ScalableTag<uint8_t> d8;
    const int32_t n = static_cast<int32_t>(hn::Lanes(d8));
    const int32_t directions = static_cast<int32_t>(lines.acrossX.size());
    const auto vector = [&](int32_t x) {
        const auto c = hn::LoadU(d8, cls + x), p = hn::LoadU(d8, luma + x);
        auto limit = hn::Zero(d8);
        for (int32_t d = 0; d < directions; ++d) {
            const int32_t dx = lines.acrossX[static_cast<size_t>(d)];
            const auto lighter = hn::SaturatedSub(
                hn::Max(hn::LoadU(d8, a[d] + x + dx), hn::LoadU(d8, b[d] + x - dx)), p);
            limit = hn::IfThenElse(hn::Eq(c, hn::Set(d8, static_cast<uint8_t>(d))), lighter, limit);
        }
        hn::StoreU(hn::Min(hn::LoadU(d8, strength + x), limit), d8, strength + x);
    };
    int32_t x = from;
    for (; x + n <= to; x += n) vector(x);
    // The last vector may not overlap pixels already done: their strength is limited.
    for (; x < to; ++x) {
        const int32_t d = cls[x];
        const int32_t dx = lines.acrossX[static_cast<size_t>(d)];
        strength[x] = pixel::Flank(strength[x], luma[x], a[d][x + dx], b[d][x - dx]);
    }
}

// Accumulate for the B vectors from x.
template <int B>
HWY_INLINE void AccumulateBlock(const uint8_t* const* planes, const LineKernels& lines,
                                int32_t first, int32_t count, const LineSums* sums, int32_t x,
                                uint16_t* s) {
    const D16 d16;
    const size_t n = hn::Lanes(d16);
    hn::Vec<D16> total[B], sum[B];
    for (int j = 0; j < B; ++j) total[j] = hn::LoadU(d16, s + x + j * n);
    for (int32_t i = 0; i < count; ++i) {
        LineSum<B>(planes[i] != nullptr ? planes[i] + x : nullptr, lines.Of(first + i), lines,
                   sums[i], x, sum);
        for (int j = 0; j < B; ++j) total[j] = hn::SaturatedAdd(total[j], sum[j]);
    }
    for (int j = 0; j < B; ++j) hn::StoreU(total[j], d16, s + x + j * n);
}

void Accumulate(const uint8_t* const* planes, const LineKernels& lines, int32_t first,
                int32_t count, const LineSums* sums, int32_t width, uint16_t* s) {
    const int32_t n = static_cast<int32_t>(hn::Lanes(D16()));
    int32_t x = 0;
    constexpr int kWide = 2 * kBlock;
    for (; x + kWide * n <= width; x += kWide * n)
        AccumulateBlock<kWide>(planes, lines, first, count, sums, x, s);
    for (; x + kBlock * n <= width; x += kBlock * n)
        AccumulateBlock<kBlock>(planes, lines, first, count, sums, x, s);
    for (; x + n <= width; x += n) AccumulateBlock<1>(planes, lines, first, count, sums, x, s);
    for (; x < width; ++x) s[x] = pixel::Accumulate(planes, x, lines, first, count, sums, s[x]);
}

void RunningSum(const uint16_t* prev, const uint8_t* g, int32_t n, uint16_t* out) {
    const D16 d16;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d16));
    // prev and out are different rows, so a pixel done twice gives the same sum.
    const auto vector = [&](int32_t x) {
        hn::StoreU(hn::Add(hn::LoadU(d16, prev + x), Widen(g + x)), d16, out + x);
    };
    int32_t x = 0;
    for (; x + lanes <= n; x += lanes) vector(x);
    x = LastVector(vector, x, n, lanes);
    for (; x < n; ++x) out[x] = pixel::RunningSum(prev[x], g[x]);
}

void RunningSumOf(const uint16_t* prev, const uint8_t* g, const uint8_t* cls, int32_t direction,
                  int32_t n, uint16_t* out) {
    const D16 d16;
    const int32_t lanes = static_cast<int32_t>(hn::Lanes(d16));
    const auto wanted = hn::Set(d16, static_cast<uint16_t>(direction));
    const auto vector = [&](int32_t x) {
        const auto in = hn::Eq(Widen(cls + x), wanted);
        hn::StoreU(hn::Add(hn::LoadU(d16, prev + x), hn::IfThenElseZero(in, Widen(g + x))), d16,
                   out + x);
    };
    int32_t x = 0;
    for (; x + lanes <= n; x += lanes) vector(x);
    x = LastVector(vector, x, n, lanes);
    for (; x < n; ++x) out[x] = pixel::RunningSumOf(prev[x], g[x], cls[x], direction);
}

// Within a vector, lane i adds lane i - 1, then i - 2, i - 4 and so on (lanes before the
// first add nothing), and then the sum of every earlier vector, the last lane of the one
// before. Targets without a 16-bit lane permute sum lane by lane.
void RowSum(const uint8_t* g, int32_t n, uint16_t* out) {
    int32_t x = 0;
    uint16_t sum = 0;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    constexpr int32_t lanes = 32;
    struct Back {
        alignas(64) uint16_t index[5][lanes];  // lane i takes lane i - 2^step
    };
    static constexpr Back kBack = [] {
        Back b{};
        for (int step = 0; step < 5; ++step)
            for (int i = 0; i < lanes; ++i)
                b.index[step][i] = static_cast<uint16_t>(i >= (1 << step) ? i - (1 << step) : 0);
        return b;
    }();
    __m512i back[5];
    __mmask32 keep[5];
    for (int step = 0; step < 5; ++step) {
        back[step] = _mm512_load_si512(kBack.index[step]);
        keep[step] = static_cast<__mmask32>(~((uint64_t{1} << (1 << step)) - 1));
    }
    const __m512i last = _mm512_set1_epi16(lanes - 1);
    __m512i carry = _mm512_setzero_si512();
    for (; x + lanes <= n; x += lanes) {
        __m512i v =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + x)));
        for (int step = 0; step < 5; ++step)
            v = _mm512_add_epi16(v, _mm512_maskz_permutexvar_epi16(keep[step], back[step], v));
        v = _mm512_add_epi16(v, carry);
        _mm512_storeu_si512(out + x, v);
        carry = _mm512_permutexvar_epi16(last, v);
    }
    if (x > 0) sum = out[x - 1];
#endif
    for (; x < n; ++x) out[x] = sum = pixel::RunningSum(sum, g[x]);
}

// The 256 floats of the table, as 8 tables of 32 that one two-table permute looks up
// each, then picked by the index's bits 5 to 7: several times faster than a gather or a
// plain look-up per pixel. Targets without such a permute look up pixel by pixel.
void Tone(const uint8_t* luma, const float* table, int32_t width, float* tone) {
    int32_t x = 0;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const hn::ScalableTag<float> df;
    const hn::RebindToUnsigned<decltype(df)> du;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    constexpr int32_t n = 16;
    static_assert(HWY_MAX_BYTES / sizeof(float) == n);
    __m512 part[16];
    for (int i = 0; i < 16; ++i) part[i] = _mm512_loadu_ps(table + 16 * i);
    const auto bit5 = hn::Set(du, 32), bit6 = hn::Set(du, 64), bit7 = hn::Set(du, 128);
    for (; x + n <= width; x += n) {
        const auto index = hn::PromoteTo(du, hn::LoadU(d8, luma + x));
        hn::Vec<decltype(df)> r[8];
        for (int g = 0; g < 8; ++g)
            r[g].raw = _mm512_permutex2var_ps(part[2 * g], index.raw, part[2 * g + 1]);
        const auto m5 = hn::RebindMask(df, hn::TestBit(index, bit5));
        const auto m6 = hn::RebindMask(df, hn::TestBit(index, bit6));
        const auto m7 = hn::RebindMask(df, hn::TestBit(index, bit7));
        for (int g = 0; g < 8; g += 2) r[g] = hn::IfThenElse(m5, r[g + 1], r[g]);
        for (int g = 0; g < 8; g += 4) r[g] = hn::IfThenElse(m6, r[g + 2], r[g]);
        hn::StoreU(hn::IfThenElse(m7, r[4], r[0]), df, tone + x);
    }
#endif
    for (; x < width; ++x) tone[x] = pixel::Tone(luma[x], table);
}

// 2^t for t <= 0, to about 1e-4 relative (well under a grey level): the integer part
// goes into the exponent bits, the fraction through a fifth-degree polynomial.
template <class DF>
HWY_INLINE hn::Vec<DF> Exp2(DF df, hn::Vec<DF> t) {
    const hn::RebindToSigned<DF> di;
    t = hn::Max(t, hn::Set(df, -100.0f));  // 2^-100 is 0 in every grey level
    const auto whole = hn::Floor(t);
    const auto f = hn::Mul(hn::Sub(t, whole), hn::Set(df, 0.69314718f));  // ln 2 * fraction
    auto p = hn::Set(df, 1.0f / 120.0f);
    p = hn::MulAdd(p, f, hn::Set(df, 1.0f / 24.0f));
    p = hn::MulAdd(p, f, hn::Set(df, 1.0f / 6.0f));
    p = hn::MulAdd(p, f, hn::Set(df, 0.5f));
    p = hn::MulAdd(p, f, hn::Set(df, 1.0f));
    p = hn::MulAdd(p, f, hn::Set(df, 1.0f));
    // 2^whole, built in the exponent bits: whole + 127 + 2^23 is a float whose low mantissa
    // bits are whole + 127 (whole is a small whole number), shifted up into the exponent.
    const auto biased = hn::BitCast(di, hn::Add(whole, hn::Set(df, 8388608.0f + 127.0f)));
    const auto scale = hn::BitCast(df, hn::ShiftLeft<23>(biased));
    return hn::Mul(p, scale);
}

// Vectors never straddle the end of a hatching row: both sizes are multiples of every
// vector length.
static_assert(kHatchSizeA % (HWY_MAX_BYTES / sizeof(float)) == 0 &&
              kHatchSizeB % (HWY_MAX_BYTES / sizeof(float)) == 0);

// Each grey byte three times, as blue, green and red. A vector of 16 greys takes three
// byte shuffles; other widths go through the general interleaving store.
template <class D8>
HWY_INLINE void StoreGrey(D8 d8, hn::Vec<D8> grey, uint8_t* bgr) {
    if constexpr (hn::MaxLanes(D8()) == 16) {
        alignas(16) static constexpr uint8_t kTriple[3][16] = {
            {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5},
            {5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10},
            {10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15}};
        for (int i = 0; i < 3; ++i)
            hn::StoreU(hn::TableLookupBytes(grey, hn::Load(d8, kTriple[i])), d8, bgr + 16 * i);
    } else {
        hn::StoreInterleaved3(grey, grey, grey, d8, bgr);
    }
}

void Compose(const uint16_t* s, float strokeScale, const float* log2Tone, const float* a,
             const float* b, int32_t width, uint8_t* bgr) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint16_t, decltype(df)> d16;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const int32_t n = static_cast<int32_t>(hn::Lanes(df));
    const auto scale = hn::Set(df, strokeScale), darkest = hn::Set(df, kStrokeDarkest);
    const auto one = hn::Set(df, 1.0f), two = hn::Set(df, 2.0f);
    // Greys run from the graphite's darkest to white; the half rounds.
    const auto white = hn::Set(df, 255.0f - kGraphiteFloor),
               half = hn::Set(df, kGraphiteFloor + 0.5f), magic = hn::Set(df, 8388608.0f);
    const hn::RebindToUnsigned<decltype(df)> du;
    // One vector of pixels: strokes sv, log2 tones tv, hatching layers av and bv.
    const auto vector = [&](const uint16_t* sv, const float* tv, const float* av, const float* bv,
                            uint8_t* out) {
        const auto strokes = hn::ConvertTo(
            df, hn::BitCast(
                    di, hn::PromoteTo(hn::RebindToUnsigned<decltype(di)>(), hn::LoadU(d16, sv))));
        const auto c = hn::Min(hn::Mul(strokes, scale), one);
        const auto stroke = hn::NegMulAdd(hn::Mul(darkest, c), hn::Sub(two, c), one);
        const auto exponent = hn::Add(hn::LoadU(df, av), hn::LoadU(df, bv));
        const auto tone = Exp2(df, hn::Mul(hn::LoadU(df, tv), exponent));
        // The grey's whole part (it lies in 0..255.5): adding 2^23 to it puts it in the low
        // mantissa bits, whose low byte is kept.
        const auto grey = hn::TruncateTo(
            d8, hn::BitCast(
                    du, hn::Add(hn::Floor(hn::MulAdd(hn::Mul(stroke, tone), white, half)), magic)));
        StoreGrey(d8, grey, out);
    };
    int32_t x = 0, xa = 0, xb = 0;
    for (; x + n <= width; x += n) {
        vector(s + x, log2Tone + x, a + xa, b + xb, bgr + 3 * x);
        xa = xa + n == kHatchSizeA ? 0 : xa + n;
        xb = xb + n == kHatchSizeB ? 0 : xb + n;
    }
    if (x >= width) return;
    // The last pixels, fewer than a vector, through one vector of their copies: every pixel
    // is drawn the same way wherever it lies in a row, so a picture drawn by columns gives
    // the bytes it gives row by row.
    constexpr size_t kMost = HWY_MAX_BYTES / sizeof(float);
    uint16_t sv[kMost] = {};
    float tv[kMost] = {}, av[kMost] = {}, bv[kMost] = {};
    uint8_t out[3 * kMost];
    const int32_t rest = std::min(width - x, static_cast<int32_t>(kMost));
    for (int32_t i = 0; i < rest; ++i) {
        sv[i] = s[x + i];
        tv[i] = log2Tone[x + i];
        av[i] = a[(x + i) % kHatchSizeA];
        bv[i] = b[(x + i) % kHatchSizeB];
    }
    vector(sv, tv, av, bv, out);
    std::memcpy(bgr + 3 * x, out, 3 * static_cast<size_t>(rest));
}

const Kernels* GetKernels() {
    static const Kernels kernels{Luma, Gradient, Classify,   Split,        Accumulate, Flanks,
                                 Tone, Compose,  RunningSum, RunningSumOf, RowSum,     true};
    return &kernels;
}

}  // namespace HWY_NAMESPACE
}  // namespace corvexa
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace corvexa {
namespace {

// The targets compiled in, best first, each with a test of whether this processor and
// its operating system run every instruction set its code is compiled for (Highway's
// target attributes). The choice is made here rather than by Highway's run-time library:
// loading that library measures its timer for several milliseconds, which would make the
// first call of every program that loads the effect slow.
struct Target {
    int64_t bit;
    bool (*runs)();
    const Kernels* (*kernels)();
};

#if HWY_ARCH_X86
// F16C, which not every compiler's __builtin_cpu_supports knows: CPUID leaf 1, ECX bit
// 29. The operating system keeps its registers as it keeps those of AVX.
bool HasF16c() {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}
bool RunsSsse3() { return __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3"); }
bool RunsSse4() {
    return RunsSsse3() && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
           __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
}
bool RunsAvx2() {
    return RunsSse4() && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("fma") && HasF16c();
}
bool RunsAvx3() {
    return RunsAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}
#endif
bool Always() { return true; }

constexpr Target kTargets[] = {
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX3) && HWY_STATIC_TARGET != HWY_AVX3
    {HWY_AVX3, RunsAvx3, &N_AVX3::GetKernels},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX2) && HWY_STATIC_TARGET != HWY_AVX2
    {HWY_AVX2, RunsAvx2, &N_AVX2::GetKernels},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSE4) && HWY_STATIC_TARGET != HWY_SSE4
    {HWY_SSE4, RunsSse4, &N_SSE4::GetKernels},
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSSE3) && HWY_STATIC_TARGET != HWY_SSSE3
    {HWY_SSSE3, RunsSsse3, &N_SSSE3::GetKernels},
#endif
    // The target the whole file is compiled for runs wherever the library does.
    {HWY_STATIC_TARGET, Always, &HWY_STATIC_DISPATCH(GetKernels)},
};
constexpr int kTargetCount = static_cast<int>(sizeof kTargets / sizeof kTargets[0]);

int BestTarget() {
#if HWY_ARCH_X86
    __builtin_cpu_init();
#endif
    for (int i = 0; i < kTargetCount; ++i)
        if (kTargets[i].runs()) return i;
    return kTargetCount - 1;
}

// The target in use: the best one, unless a test chose another.
std::atomic<int> gTarget{-1};

int TargetIndex() {
    int i = gTarget.load(std::memory_order_relaxed);
    if (i < 0) {
        i = BestTarget();
        gTarget.store(i, std::memory_order_relaxed);
    }
    return i;
}

}  // namespace

const Kernels& SimdKernels() { return *kTargets[TargetIndex()].kernels(); }
const char* SimdTargetName() { return hwy::TargetName(kTargets[TargetIndex()].bit); }

std::vector<int64_t> SimdTargets() {
    std::vector<int64_t> targets;
    for (const Target& t : kTargets)
        if (t.runs()) targets.push_back(t.bit);
    return targets;
}

void UseSimdTarget(int64_t target) {
    int chosen = BestTarget();
    for (int i = 0; i < kTargetCount; ++i)
        if (kTargets[i].bit == target && kTargets[i].runs()) chosen = i;
    gTarget.store(chosen, std::memory_order_relaxed);
}

}  // namespace corvexa
#endif  // HWY_ONCE
