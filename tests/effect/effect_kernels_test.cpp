// Each SIMD row kernel against its scalar reference, kernel by kernel, at widths that do
// and do not fill whole vectors, on every SIMD target compiled in and supported here:
// the same bytes, except compose, whose float maths may differ by one grey level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "internal.h"

namespace {

// Deterministic bytes, mostly small with some large ones, as edge strengths are.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed, int sparse) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t r = seed >> 8;
        b = sparse && r % sparse ? 0 : static_cast<uint8_t>(r & 255);
    }
    return v;
}

// A zero-margined plane of edge strengths, as the driver keeps them, with its row of
// interest in the middle.
struct Plane {
    static constexpr int32_t kMargin = 20;
    int32_t width, rows;
    ptrdiff_t stride;
    std::vector<uint8_t> bytes;
    Plane(int32_t w, uint32_t seed) : width(w), rows(2 * kMargin + 1), stride(w + 2 * kMargin) {
        bytes.assign(static_cast<size_t>(stride) * (rows + 2 * kMargin), 0);
        const std::vector<uint8_t> values = Bytes(static_cast<size_t>(w) * rows, seed, 3);
        for (int32_t y = 0; y < rows; ++y)
            std::copy_n(&values[static_cast<size_t>(y) * w], w, Row(y - kMargin));
    }
    // Pixel 0 of row y, counted from the middle row.
    uint8_t* Row(int32_t y) { return bytes.data() + (y + 2 * kMargin) * stride + kMargin; }
};

// Running sums straight down the columns of a plane, and the line sums of a vertical
// kernel taken from them, as the driver hands them to classify and accumulate.
struct ColumnSums {
    std::vector<uint16_t> sums;  // row i holds the sums of plane rows up to -kMargin + i
    ptrdiff_t stride;
    ColumnSums(Plane& p)
        : sums(static_cast<size_t>(p.stride) * (p.rows + 2 * Plane::kMargin)), stride(p.stride) {
        for (int32_t i = 0; i < p.rows + 2 * Plane::kMargin; ++i)
            for (ptrdiff_t x = 0; x < stride; ++x)
                sums[i * stride + x] =
                    static_cast<uint16_t>((i ? sums[(i - 1) * stride + x] : 0) +
                                          p.Row(i - 2 * Plane::kMargin)[x - Plane::kMargin]);
    }
    // The sum of rows up to y (counted from the middle row), at pixel 0.
    const uint16_t* Upto(int32_t y) const {
        return &sums[(y + 2 * Plane::kMargin) * stride + Plane::kMargin];
    }
    corvexa::LineSums For(const corvexa::LineKernels& l) const {
        return {Upto(l.innerReach), Upto(-l.innerReach - 1), Upto(l.reach), Upto(-l.reach - 1)};
    }
};

struct KernelCase {
    const char* name;
    int tolerance;
    // Runs the kernel of one set on inputs made from the width; returns what it wrote.
    std::function<std::vector<int>(const corvexa::Kernels&, int32_t width)> run;
};

template <class T>
std::vector<int> Ints(const std::vector<T>& v) {
    return std::vector<int>(v.begin(), v.end());
}

// Both line-kernel families the driver uses: eight directions of length 8 (even: half
// ends; direction 4 runs straight down), and seven of length 7.
corvexa::LineKernels Lines(const Plane& p, int32_t length, int32_t directions) {
    corvexa::LineKernels l;
    l.Build(length, directions, p.stride);
    return l;
}

const KernelCase kKernels[] = {
    {"Luma", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         const std::vector<uint8_t> bgr = Bytes(static_cast<size_t>(w) * 3, 1, 0);
         std::vector<uint8_t> y(static_cast<size_t>(w));
         k.luma(bgr.data(), w, y.data());
         return Ints(y);
     }},
    {"Gradient", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         const std::vector<uint8_t> rows = Bytes(static_cast<size_t>(w) * 3, 2, 0);
         std::vector<uint8_t> g(static_cast<size_t>(w));
         k.gradient(rows.data(), rows.data() + w, rows.data() + 2 * w, w, g.data());
         return Ints(g);
     }},
    {"Classify", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         std::vector<int> out;
         for (int32_t length : {8, 7}) {
             Plane p(w, 3);
             const corvexa::LineKernels l = Lines(p, length, 8);
             const ColumnSums column(p);
             corvexa::LineSums sums[8] = {};
             sums[4] = column.For(l);
             std::vector<uint8_t> cls(static_cast<size_t>(w)), strength(static_cast<size_t>(w));
             out.push_back(k.classify(p.Row(0), l, 8, sums, w, cls.data(), strength.data()));
             out.insert(out.end(), cls.begin(), cls.end());
             out.insert(out.end(), strength.begin(), strength.end());
         }
         return out;
     }},
    {"Split", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         const std::vector<uint8_t> g = Bytes(static_cast<size_t>(w), 4, 0);
         std::vector<uint8_t> cls = Bytes(static_cast<size_t>(w), 5, 0);
         for (uint8_t& c : cls) c %= 11;
         std::vector<std::vector<uint8_t>> planes(8,
                                                  std::vector<uint8_t>(static_cast<size_t>(w), 7));
         uint8_t* rows[8];
         for (int i = 0; i < 8; ++i) rows[i] = planes[static_cast<size_t>(i)].data();
         rows[2] = nullptr;  // a direction summed from running sums has no plane
         k.split(g.data(), cls.data(), w, 3, 8, rows);
         std::vector<int> out;
         for (const auto& plane : planes) out.insert(out.end(), plane.begin(), plane.end());
         return out;
     }},
    {"Accumulate", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         std::vector<int> out;
         for (int32_t length : {8, 7}) {
             std::vector<Plane> planes;
             for (uint32_t i = 0; i < 8; ++i) planes.emplace_back(w, 10 + i);
             const corvexa::LineKernels l = Lines(planes[0], length, 8);
             const ColumnSums column(planes[4]);
             corvexa::LineSums sums[8] = {};
             sums[4] = column.For(l);
             const uint8_t* rows[8];
             for (int i = 0; i < 8; ++i) rows[i] = planes[static_cast<size_t>(i)].Row(0);
             // The driver gives no plane for a direction it gives running sums of; the
             // reference sums every plane tap by tap.
             if (k.usesLineSums) rows[4] = nullptr;
             std::vector<uint16_t> s(static_cast<size_t>(w));
             for (size_t x = 0; x < s.size(); ++x)
                 s[x] = static_cast<uint16_t>(x % 3 ? 100 * x : 65000);
             k.accumulate(rows, l, 0, 8, sums, w, s.data());
             out.insert(out.end(), s.begin(), s.end());
         }
         return out;
     }},
    {"RunningSum", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         const std::vector<uint8_t> g = Bytes(static_cast<size_t>(w), 6, 0);
         std::vector<uint16_t> prev(static_cast<size_t>(w)), out(static_cast<size_t>(w));
         for (size_t x = 0; x < prev.size(); ++x) prev[x] = static_cast<uint16_t>(65400 + 7 * x);
         k.runningSum(prev.data(), g.data(), w, out.data());
         return Ints(out);
     }},
    {"RunningSumOf", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         const std::vector<uint8_t> g = Bytes(static_cast<size_t>(w), 8, 0);
         std::vector<uint8_t> cls = Bytes(static_cast<size_t>(w), 9, 0);
         for (uint8_t& c : cls) c %= 3;
         std::vector<uint16_t> prev(static_cast<size_t>(w)), out(static_cast<size_t>(w));
         for (size_t x = 0; x < prev.size(); ++x) prev[x] = static_cast<uint16_t>(65400 + 7 * x);
         k.runningSumOf(prev.data(), g.data(), cls.data(), 2, w, out.data());
         return Ints(out);
     }},
    {"RowSum", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         // Large values, so that the longer rows wrap past 16 bits.
         std::vector<uint8_t> g = Bytes(static_cast<size_t>(w), 14, 0);
         for (uint8_t& v : g) v = static_cast<uint8_t>(v | 0xc0);
         std::vector<uint16_t> out(static_cast<size_t>(w));
         k.rowSum(g.data(), w, out.data());
         return Ints(out);
     }},
    {"Tone", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         const std::vector<uint8_t> luma = Bytes(static_cast<size_t>(w), 12, 0);
         float table[256];
         for (int v = 0; v < 256; ++v) table[v] = -static_cast<float>((v * 97) % 256) / 37.0f;
         std::vector<float> tone(static_cast<size_t>(w));
         k.tone(luma.data(), table, w, tone.data());
         std::vector<int> out;
         for (float t : tone) out.push_back(static_cast<int>(t * 1e6f));
         return out;
     }},
    {"Flanks", 0,
     [](const corvexa::Kernels& k, int32_t w) {
         const int32_t reach = corvexa::kFlankReach;
         corvexa::LineKernels l;
         l.Build(8, 8, 1);
         const std::vector<uint8_t> luma = Bytes(static_cast<size_t>(w), 20, 0);
         std::vector<uint8_t> cls = Bytes(static_cast<size_t>(w), 21, 0);
         for (uint8_t& c : cls) c %= 8;
         std::vector<uint8_t> strength = Bytes(static_cast<size_t>(w), 22, 0);
         // The rows either side of each direction's lines, reaching past both ends.
         std::vector<std::vector<uint8_t>> sides;
         const uint8_t* a[8];
         const uint8_t* b[8];
         for (int d = 0; d < 8; ++d) {
             sides.push_back(Bytes(static_cast<size_t>(w + 2 * reach), 30 + d, 0));
             a[d] = sides.back().data() + reach;
             sides.push_back(Bytes(static_cast<size_t>(w + 2 * reach), 40 + d, 0));
             b[d] = sides.back().data() + reach;
         }
         k.flanks(luma.data(), a, b, l, cls.data(), 0, w, strength.data());
         return Ints(strength);
     }},
    {"Compose", 1,
     [](const corvexa::Kernels& k, int32_t w) {
         std::vector<uint16_t> s(static_cast<size_t>(w));
         std::vector<float> tone(static_cast<size_t>(w));
         const std::vector<uint8_t> noise = Bytes(static_cast<size_t>(w) * 2, 7, 0);
         for (size_t x = 0; x < s.size(); ++x) {
             s[x] = static_cast<uint16_t>(noise[2 * x] * 9);
             tone[x] = -static_cast<float>(noise[2 * x + 1]) / 40.0f;
         }
         const corvexa::Hatching& h = corvexa::HatchingTexture();
         std::vector<uint8_t> bgr(static_cast<size_t>(w) * 3);
         k.compose(s.data(), 1.0f / 1500.0f, tone.data(), h.a.Row(5), h.b.Row(5), w, bgr.data());
         return Ints(bgr);
     }},
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

using KernelAndWidth = std::tuple<KernelCase, int32_t>;

class SimdKernel : public testing::TestWithParam<KernelAndWidth> {
protected:
    void TearDown() override { corvexa::UseSimdTarget(0); }
};

TEST_P(SimdKernel, MatchesTheScalarReference) {
    const auto& [kernel, width] = GetParam();
    const std::vector<int> reference = kernel.run(corvexa::ScalarKernels(), width);
    const std::vector<int64_t> targets = corvexa::SimdTargets();
    ASSERT_FALSE(targets.empty());
    for (int64_t target : targets) {
        corvexa::UseSimdTarget(target);
        const std::vector<int> simd = kernel.run(corvexa::SimdKernels(), width);
        ASSERT_EQ(simd.size(), reference.size());
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < simd.size(); ++i)
            if (std::abs(simd[i] - reference[i]) > worst)
                worst = std::abs(simd[i] - reference[i]), at = i;
        EXPECT_LE(worst, kernel.tolerance) << corvexa::SimdTargetName() << ", value " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SimdKernel,
                         testing::Combine(testing::ValuesIn(kKernels),
                                          testing::Values(1, 2, 15, 17, 33, 100, 450)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_width" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Classify and accumulate given running sums for every direction whose kernel is a straight
// run (along a row, down a column or along a diagonal), against the same kernels summing
// every line tap by tap: every length 1 to 64 and every number of directions 1 to 64, on
// a row of odd width, on every SIMD target.
TEST(RunningSums, GiveTheLineSumsOfTheTaps) {
    constexpr int32_t kWidth = 37, kMargin = 34, kRows = 3;
    const ptrdiff_t stride = kWidth + 2 * kMargin + 1;
    const int32_t planeRows = kRows + 2 * kMargin;
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * planeRows, 0);
    const std::vector<uint8_t> values = Bytes(static_cast<size_t>(kWidth) * kRows, 21, 2);
    const ptrdiff_t origin = kMargin * stride + kMargin;  // pixel 0 of the row of interest
    for (int32_t y = 0; y < kRows; ++y)
        std::copy_n(&values[static_cast<size_t>(y) * kWidth], kWidth,
                    &plane[static_cast<size_t>(origin + (y - 1) * stride)]);
    // Running sums of the whole plane along each step a run can take.
    const auto sumsAlong = [&](ptrdiff_t step) {
        std::vector<uint16_t> sums(plane.size());
        for (size_t i = 0; i < plane.size(); ++i)
            sums[i] = static_cast<uint16_t>(
                (i >= static_cast<size_t>(step) ? sums[i - static_cast<size_t>(step)] : 0) +
                plane[i]);
        return sums;
    };
    std::vector<std::vector<uint16_t>> along;
    const ptrdiff_t steps[] = {1, stride - 1, stride, stride + 1};
    for (ptrdiff_t step : steps) along.push_back(sumsAlong(step));
    const uint8_t* g = plane.data() + origin;

    for (int64_t target : corvexa::SimdTargets()) {
        corvexa::UseSimdTarget(target);
        const corvexa::Kernels& k = corvexa::SimdKernels();
        ASSERT_TRUE(k.usesLineSums);
        for (int32_t length = 1; length <= 64; ++length) {
            for (int32_t directions = 1; directions <= 64; ++directions) {
                corvexa::LineKernels l;
                l.Build(length, directions, stride);
                std::vector<corvexa::LineSums> sums(static_cast<size_t>(directions),
                                                    corvexa::LineSums{});
                const std::vector<corvexa::LineSums> none = sums;
                std::vector<const uint8_t*> planes(static_cast<size_t>(directions), g);
                int runs = 0;
                for (int32_t d = 0; d < directions; ++d) {
                    const ptrdiff_t step = l.RunStep(d);
                    if (step == 0) continue;
                    const size_t i = static_cast<size_t>(
                        std::find(std::begin(steps), std::end(steps), step) - std::begin(steps));
                    ASSERT_LT(i, along.size()) << "length " << length << ", direction " << d;
                    const uint16_t* s = along[i].data() + origin;
                    sums[static_cast<size_t>(d)] = {s + l.innerReach * step,
                                                    s - (l.innerReach + 1) * step,
                                                    s + l.reach * step, s - (l.reach + 1) * step};
                    planes[static_cast<size_t>(d)] = nullptr;
                    ++runs;
                }
                // Rows, columns and, with directions a multiple of 4, both diagonals.
                ASSERT_GE(runs, length > 1 && directions % 4 == 0 ? 4 : 1);
                const auto classify = [&](const std::vector<corvexa::LineSums>& with) {
                    std::vector<int> out(2 * kWidth + 1);
                    std::vector<uint8_t> cls(kWidth), strength(kWidth);
                    out[0] = k.classify(g, l, directions, with.data(), kWidth, cls.data(),
                                        strength.data());
                    std::copy(cls.begin(), cls.end(), out.begin() + 1);
                    std::copy(strength.begin(), strength.end(), out.begin() + 1 + kWidth);
                    return out;
                };
                const auto accumulate = [&](const std::vector<const uint8_t*>& rows,
                                            const std::vector<corvexa::LineSums>& with) {
                    std::vector<uint16_t> total(kWidth, 7);
                    k.accumulate(rows.data(), l, 0, directions, with.data(), kWidth, total.data());
                    return total;
                };
                const std::vector<const uint8_t*> allPlanes(static_cast<size_t>(directions), g);
                ASSERT_EQ(classify(sums), classify(none))
                    << corvexa::SimdTargetName() << ", length " << length << ", " << directions
                    << " directions";
                ASSERT_EQ(accumulate(planes, sums), accumulate(allPlanes, none))
                    << corvexa::SimdTargetName() << ", length " << length << ", " << directions
                    << " directions";
            }
        }
    }
    corvexa::UseSimdTarget(0);
}

}  // namespace
