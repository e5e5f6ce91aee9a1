// The look of the effect as properties of small synthetic pictures, and the SIMD kernels
// against the scalar reference on every target this processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"

namespace {

struct Picture {
    int32_t width, height, stride;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h) : width(w), height(h), stride((w * 3 + 3) / 4 * 4), bytes(static_cast<size_t>(stride) * h) {}
    uint8_t* At(int32_t x, int32_t y) { return &bytes[static_cast<size_t>(y) * stride + 3 * x]; }
    uint8_t Grey(int32_t x, int32_t y) { return *At(x, y); }
    void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t* p = At(x, y);
        p[0] = b, p[1] = g, p[2] = r;
    }
    ImageDescriptor Record() { return {width, height, stride, 3, 0, bytes.data(), 0}; }
};

Picture Flat(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    Picture p(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p.Set(x, y, b, g, r);
    return p;
}

// A scene with soft shading, discs, bars and fixed noise: edges in every direction and
// every tone, as in a photograph.
Picture Scene(int32_t w, int32_t h) {
    Picture p(w, h);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            double v = 60.0 + 120.0 * x / std::max(1, w - 1) + 40.0 * std::sin(y * 0.07);
            const double dx = x - w * 0.35, dy = y - h * 0.5;
            if (dx * dx + dy * dy < (w * 0.2) * (h * 0.2)) v = 30.0;
            if ((x / 9) % 5 == 0 && y > h / 2) v = 230.0;
            v += static_cast<double>(seed >> 28) - 8.0;
            const uint8_t g = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            p.Set(x, y, static_cast<uint8_t>(g / 2), g, static_cast<uint8_t>(255 - g / 3));
        }
    return p;
}

Picture Draw(Picture src, int32_t length, int32_t directions = 8) {
    Picture dst(src.width, src.height);
    const ImageDescriptor s = src.Record(), d = dst.Record();
    EXPECT_EQ(corvexa::Run(&s, &d, length, directions), CORVEXA_OK);
    return dst;
}

// Restores the default path and thread count after a test changes them.
class EffectTest : public testing::Test {
protected:
    void TearDown() override {
        corvexa::SetForceScalar(false);
        corvexa::UseSimdTarget(0);
        corvexa::SetMaxThreads(0);
    }
};

class FlatPicture : public EffectTest, public testing::WithParamInterface<int> {};

TEST_P(FlatPicture, GivesAUniformLightResultWithoutStrokes) {
    const uint8_t v = static_cast<uint8_t>(GetParam());
    Picture out = Draw(Flat(50, 40, v, static_cast<uint8_t>(255 - v), v), 8);
    uint8_t lo = 255, hi = 0;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            lo = std::min(lo, out.Grey(x, y));
            hi = std::max(hi, out.Grey(x, y));
        }
    EXPECT_GE(lo, 240);
    EXPECT_LE(hi - lo, 2);
}

INSTANTIATE_TEST_SUITE_P(Look, FlatPicture, testing::Values(0, 90, 255));

// A dark square on white: dark strokes run along its edges and past its corners, further
// with a longer line, and not across them.
TEST_F(EffectTest, SquareGetsStrokesAlongItsEdgesThatGrowWithLineLength) {
    Picture square = Flat(120, 120, 255, 255, 255);
    for (int32_t y = 40; y < 80; ++y)
        for (int32_t x = 40; x < 80; ++x) square.Set(x, y, 40, 40, 40);
    const auto reach = [](Picture& out) {  // dark pixels past the corner on the edge row
        int32_t n = 0;
        while (80 + n < out.width && out.Grey(80 + n, 39) < 200) ++n;
        return n;
    };
    Picture shortLines = Draw(square, 6), longLines = Draw(square, 20);
    for (Picture* out : {&shortLines, &longLines}) {
        EXPECT_LT(out->Grey(60, 39), 100) << "top edge";
        EXPECT_LT(out->Grey(40, 60), 100) << "left edge";
        EXPECT_GE(out->Grey(10, 10), 240) << "far from the square";
        EXPECT_GE(out->Grey(60, 30), 230) << "a stroke runs across the top edge";
    }
    const int32_t shortReach = reach(shortLines), longReach = reach(longLines);
    EXPECT_GE(shortReach, 1);
    EXPECT_GE(longReach, shortReach + 4);
    EXPECT_GE(shortLines.Grey(100, 39), 240) << "short strokes stop near the corner";
}

// A thin dark bar on white: its stroke runs on past the bar's end, into rows and
// columns where the picture itself is flat.
TEST_F(EffectTest, StrokesRunOnPastTheEndOfAnEdge) {
    for (bool vertical : {true, false}) {
        Picture bar = Flat(128, 128, 255, 255, 255);
        for (int32_t a = 20; a < 51; ++a)
            for (int32_t b = 63; b < 66; ++b) {
                if (vertical) bar.Set(b, a, 0, 0, 0);
                else bar.Set(a + 44, b, 0, 0, 0);
            }
        Picture out = Draw(bar, 20);
        // The darkest pixel across the bar's axis, `beyond` pixels past its end.
        const auto across = [&](int32_t beyond) {
            uint8_t darkest = 255;
            for (int32_t b = 58; b < 71; ++b)
                darkest = std::min(darkest, vertical ? out.Grey(b, 50 + beyond) : out.Grey(94 + beyond, b));
            return darkest;
        };
        const uint8_t past = across(7), far = across(24);
        EXPECT_LT(past, 200) << (vertical ? "vertical" : "horizontal");
        EXPECT_GE(far, 240) << (vertical ? "vertical" : "horizontal");
    }
}

TEST_F(EffectTest, DarkerInputGivesADarkerResultOnAverage) {
    Picture ramp(256, 64);
    for (int32_t y = 0; y < ramp.height; ++y)
        for (int32_t x = 0; x < ramp.width; ++x) ramp.Set(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x));
    Picture out = Draw(ramp, 8);
    std::vector<double> bands(8, 0.0);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) bands[x / 32] += out.Grey(x, y) / (32.0 * out.height);
    EXPECT_LT(bands.front() + 60.0, bands.back());
    for (size_t i = 1; i < bands.size(); ++i) EXPECT_GE(bands[i] + 4.0, bands[i - 1]) << "band " << i;
}

struct Size {
    int32_t width, height, length, directions;
};

class SimdAgainstScalar : public EffectTest, public testing::WithParamInterface<Size> {};

// Every compiled SIMD target draws within 2 grey levels of the scalar reference.
TEST_P(SimdAgainstScalar, StaysWithinTwoGreyLevels) {
    const Size c = GetParam();
    const Picture scene = Scene(c.width, c.height);
    corvexa::SetForceScalar(true);
    Picture reference = Draw(scene, c.length, c.directions);
    corvexa::SetForceScalar(false);
    const std::vector<int64_t> targets = corvexa::SimdTargets();
    ASSERT_FALSE(targets.empty());
    for (int64_t target : targets) {
        corvexa::UseSimdTarget(target);
        Picture fast = Draw(scene, c.length, c.directions);
        int worst = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width * 3; ++x)
                worst = std::max(worst, std::abs(fast.At(0, y)[x] - reference.At(0, y)[x]));
        EXPECT_LE(worst, 2) << corvexa::ActivePath();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SimdAgainstScalar,
                         testing::Values(Size{1, 1, 8, 8}, Size{5, 3, 1, 8}, Size{37, 23, 8, 8},
                                         Size{131, 67, 20, 8}, Size{131, 67, 6, 13},
                                         Size{1025, 2, 12, 8}, Size{200, 100, 256, 3}),
                         [](const auto& info) {
                             const Size& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_len" +
                                    std::to_string(c.length) + "_dirs" + std::to_string(c.directions);
                         });

TEST_F(EffectTest, SameBytesWhateverTheThreadCount) {
    const Picture scene = Scene(320, 200);
    corvexa::SetMaxThreads(1);
    Picture one = Draw(scene, 8);
    corvexa::SetMaxThreads(2);
    Picture two = Draw(scene, 8);
    corvexa::SetMaxThreads(3);
    Picture three = Draw(scene, 8);
    EXPECT_EQ(one.bytes, two.bytes);
    EXPECT_EQ(one.bytes, three.bytes);
}

// Calls from several threads at once share the workers and the scratch cache safely.
TEST_F(EffectTest, ConcurrentCallsGiveTheSameBytes) {
    const Picture scene = Scene(160, 120);
    const Picture expected = Draw(scene, 10);
    std::vector<Picture> results(4, Picture(scene.width, scene.height));
    std::vector<std::thread> callers;
    for (Picture& r : results)
        callers.emplace_back([&] {
            for (int i = 0; i < 5; ++i) r = Draw(scene, 10);
        });
    for (std::thread& t : callers) t.join();
    for (const Picture& r : results) EXPECT_EQ(r.bytes, expected.bytes);
}

// Scratch memory stays within 32 bytes per pixel and is reused by calls of the same size.
TEST_F(EffectTest, ScratchIsBoundedAndReused) {
    const Picture scene = Scene(800, 600);
    Draw(scene, 8);
    Draw(scene, 20);
    const size_t settled = corvexa::CachedScratchBytes();
    EXPECT_LE(settled, 32u * 800 * 600);
    for (int length : {8, 20, 6, 12}) Draw(scene, length);
    EXPECT_EQ(corvexa::CachedScratchBytes(), settled);
}

}  // namespace
