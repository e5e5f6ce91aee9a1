// The look of the effect as properties of small synthetic pictures, and whole drawings of
// the SIMD paths against the scalar reference on every target this processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"

namespace {

struct Picture {
    int32_t width, height, stride;
    std::vector<uint8_t> bytes;
    Picture(int32_t w, int32_t h)
        : width(w),
          height(h),
          stride((w * 3 + 3) / 4 * 4),
          bytes(static_cast<size_t>(stride) * h) {}
    uint8_t* At(int32_t x, int32_t y) { return &bytes[static_cast<size_t>(y) * stride + 3 * x]; }
    uint8_t Grey(int32_t x, int32_t y) const {
        return bytes[static_cast<size_t>(y) * stride + 3 * x];
    }
    void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t* p = At(x, y);
        p[0] = b, p[1] = g, p[2] = r;
    }
    void Set(int32_t x, int32_t y, uint8_t v) { Set(x, y, v, v, v); }
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t v) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) Set(x, y, v);
    }
    // Mean grey over a rectangle.
    double Mean(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        double sum = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) sum += Grey(x, y);
        return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
    }
    ImageDescriptor Record() { return {width, height, stride, 3, 0, bytes.data(), 0}; }
};

Picture Flat(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    Picture p(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p.Set(x, y, b, g, r);
    return p;
}

Picture White(int32_t w, int32_t h) { return Flat(w, h, 255, 255, 255); }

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
        corvexa::SetCachedScratchLimit(0);
        corvexa::SetWindowLimit(0);
        corvexa::SetNarrowByColumns(true);
    }
};

// A flat picture draws no strokes, whatever the line length, and is drawn in its own
// tone: white stays white, darker colours give darker hatching.
TEST_F(EffectTest, FlatPicturesDrawNoStrokesAndKeepTheirTone) {
    const uint8_t bgr[][3] = {
        {255, 255, 255}, {210, 190, 200}, {200, 110, 40}, {60, 60, 60}, {0, 0, 0}};
    double previous = 256;
    for (const auto& c : bgr) {
        const Picture shortLines = Draw(Flat(64, 48, c[0], c[1], c[2]), 6);
        const Picture longLines = Draw(Flat(64, 48, c[0], c[1], c[2]), 20);
        EXPECT_EQ(shortLines.bytes, longLines.bytes)
            << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
        const double mean = shortLines.Mean(0, 0, 64, 48);
        EXPECT_LT(mean, previous) << "darker colours give a darker drawing";
        previous = mean;
    }
    const Picture white = Draw(White(64, 48), 8);
    EXPECT_TRUE(
        std::all_of(white.bytes.begin(), white.bytes.end(), [](uint8_t v) { return v == 255; }));
}

// One property of the look on a small picture made to show it.
struct LookCase {
    const char* name;
    std::function<void()> check;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class Look : public EffectTest, public testing::WithParamInterface<LookCase> {};

TEST_P(Look, Holds) { GetParam().check(); }

const LookCase kLookCases[] = {
    // A one-pixel dark line is drawn as one line, not as two on either side of it.
    {"ThinLineStaysSingle",
     [] {
         Picture line = White(64, 64);
         for (int32_t y = 8; y < 56; ++y) line.Set(32, y, 0);
         const Picture out = Draw(line, 8);
         for (int32_t y = 20; y < 44; ++y) {
             EXPECT_LE(out.Grey(32, y), 64) << "row " << y;
             for (int32_t d = 1; d <= 3; ++d) {
                 EXPECT_GE(out.Grey(32 - d, y), out.Grey(33 - d, y))
                     << "left of the line, row " << y;
                 EXPECT_GE(out.Grey(32 + d, y), out.Grey(31 + d, y))
                     << "right of the line, row " << y;
             }
         }
     }},
    // A dark dot stays a filled dot, not a ring around a light centre.
    {"DotStaysFilled",
     [] {
         Picture dot = White(48, 48);
         dot.Fill(23, 23, 26, 26, 0);
         const Picture out = Draw(dot, 8);
         const int centre = out.Grey(24, 24);
         EXPECT_LE(centre, 100);
         for (int32_t y = 22; y <= 26; ++y)
             for (int32_t x = 22; x <= 26; ++x)
                 if (x == 22 || x == 26 || y == 22 || y == 26) {
                     EXPECT_GE(out.Grey(x, y), centre + 100) << x << "," << y;
                 }
     }},
    // A step of 16 grey levels draws a stroke clearly darker than the ground either side,
    // also when the same picture holds black-on-white edges, far stronger than the step.
    {"WeakStepGetsAStroke",
     [] {
         for (bool strongEdges : {false, true}) {
             Picture step(96, 80);
             step.Fill(0, 0, 48, 80, 100);
             step.Fill(48, 0, 96, 80, 116);
             if (strongEdges)  // black and white blocks along the top
                 for (int32_t x = 0; x < 96; x += 12) step.Fill(x, 0, x + 12, 12, x % 24 ? 255 : 0);
             const Picture out = Draw(step, 8);
             const double ground = std::min(out.Mean(8, 24, 32, 72), out.Mean(64, 24, 88, 72));
             double stroke = 255;
             for (int32_t x = 44; x < 52; ++x)
                 stroke = std::min(stroke, out.Mean(x, 24, x + 1, 72));
             EXPECT_LE(stroke, ground - 30) << (strongEdges ? "beside strong edges" : "alone");
         }
     }},
    // Every line length draws its own strokes, odd ones included.
    {"NeighbouringLengthsDiffer",
     [] {
         const Picture scene = Scene(96, 64);
         for (int32_t length = 6; length < 20; ++length)
             EXPECT_NE(Draw(scene, length).bytes, Draw(scene, length + 1).bytes)
                 << length << " and " << length + 1;
     }},
    // No grey halo around a black square: the paper a few pixels off it is nearly as
    // light as open paper, and open paper is clean.
    {"BlackSquareHasNoWideHalo",
     [] {
         Picture square = White(128, 128);
         square.Fill(48, 48, 80, 80, 0);
         const Picture out = Draw(square, 8);
         double band = 0, paper = 0, bandCount = 0, paperCount = 0, clean = 0;
         for (int32_t y = 0; y < 128; ++y)
             for (int32_t x = 0; x < 128; ++x) {
                 const int32_t distance = std::max({48 - x, x - 79, 48 - y, y - 79});
                 if (distance >= 3 && distance <= 10) band += out.Grey(x, y), bandCount += 1;
                 if (distance >= 24)
                     paper += out.Grey(x, y), paperCount += 1, clean += out.Grey(x, y) >= 250;
             }
         EXPECT_GE(band / bandCount, paper / paperCount - 10);
         EXPECT_GE(clean / paperCount, 0.95);
     }},
    // A small highlight on mid grey gets at most a small mark around it, not a star of
    // strokes reaching out from it. Ink is counted within 12 pixels (beyond the strokes'
    // reach), as the speck also shifts the tone of the whole picture a little.
    {"SpeckGetsNoStar",
     [] {
         const Picture flat = Flat(64, 64, 128, 128, 128);
         Picture speck = flat;
         speck.Fill(31, 31, 34, 34, 255);
         const Picture a = Draw(flat, 8), b = Draw(speck, 8);
         double ink = 0, arms = 0;  // in black-pixel equivalents
         for (int32_t y = 0; y < 64; ++y)
             for (int32_t x = 0; x < 64; ++x) {
                 const int32_t distance = std::max(std::abs(x - 32), std::abs(y - 32));
                 if (distance > 12) continue;
                 const double added = std::max(0, a.Grey(x, y) - b.Grey(x, y)) / 255.0;
                 ink += added;
                 if (distance >= 3) arms += added;
             }
         EXPECT_LE(ink, 20.0);
         EXPECT_LE(arms, 5.0) << "ink two pixels and more off the speck";
     }},
    // Large flat darks keep a dark tone: a black disc on white is drawn dark, and the
    // dark half of a two-tone picture clearly darker than its light half.
    {"FlatDarkPatchKeepsItsTone",
     [] {
         Picture disc = White(128, 128);
         for (int32_t y = 0; y < 128; ++y)
             for (int32_t x = 0; x < 128; ++x)
                 if ((x - 64) * (x - 64) + (y - 64) * (y - 64) < 40 * 40) disc.Set(x, y, 0);
         EXPECT_LE(Draw(disc, 8).Mean(52, 52, 76, 76), 150);
         Picture twoTone(128, 64);
         twoTone.Fill(0, 0, 64, 64, 60);
         twoTone.Fill(64, 0, 128, 64, 200);
         const Picture out = Draw(twoTone, 8);
         EXPECT_LE(out.Mean(8, 8, 56, 56), out.Mean(72, 8, 120, 56) - 40);
     }},
    // The drawing keeps the picture's values: a dark field is drawn dark, as hatching with
    // paper showing between its strokes rather than a flat fill, and a mid-grey ground
    // stays mid-grey whatever else the picture holds.
    {"DarkFieldStaysDarkAndHatched",
     [] {
         const Picture out = Draw(Flat(96, 96, 20, 20, 20), 8);
         const double mean = out.Mean(0, 0, 96, 96);
         EXPECT_LE(mean, 20 + 25);
         double spread = 0;
         for (int32_t y = 0; y < 96; ++y)
             for (int32_t x = 0; x < 96; ++x)
                 spread += (out.Grey(x, y) - mean) * (out.Grey(x, y) - mean) / (96.0 * 96.0);
         EXPECT_GE(std::sqrt(spread), 8.0) << "a flat fill, not hatching";
     }},
    {"MidGreyGroundStaysMidGrey",
     [] {
         Picture field = Flat(128, 96, 128, 128, 128);
         field.Fill(16, 16, 48, 48, 30);    // a dark object
         field.Fill(80, 16, 112, 48, 230);  // a light one
         const Picture out = Draw(field, 8);
         const double ground = out.Mean(8, 64, 120, 92);
         EXPECT_GE(ground, 128 - 10);
         EXPECT_LE(ground, 128 + 45);
         EXPECT_LT(out.Mean(24, 24, 40, 40), ground - 40);
         EXPECT_GT(out.Mean(88, 24, 104, 40), ground + 40);
     }},
    // A black-to-white ramp: every band of it keeps its place in the order and is drawn
    // close to its own grey, a little lighter at most.
    {"RampKeepsItsOrderAndValues",
     [] {
         Picture ramp(256, 64);
         for (int32_t y = 0; y < ramp.height; ++y)
             for (int32_t x = 0; x < ramp.width; ++x) ramp.Set(x, y, static_cast<uint8_t>(x));
         const Picture out = Draw(ramp, 8);
         double previous = -1;
         for (int32_t band = 0; band < 8; ++band) {
             const double mean = out.Mean(32 * band, 0, 32 * band + 32, 64);
             const double source = 32 * band + 15.5;
             EXPECT_GT(mean, previous) << "band " << band;
             EXPECT_GE(mean, source - 10) << "band " << band;
             EXPECT_LE(mean, source + 45) << "band " << band;
             previous = mean;
         }
     }},
    // Narrow light lines on a darker ground (mortar between bricks) stay light: no dark
    // outline on both sides of each line, which would make the stretches that hold a
    // line darker than those that do not.
    {"LightJointsAreNotOutlined",
     [] {
         Picture wall = Flat(168, 96, 100, 100, 100);
         for (int32_t x = 12; x < 168; x += 28) wall.Fill(x, 0, x + 4, 96, 174);
         const Picture out = Draw(wall, 8);
         for (int32_t x = 12; x + 28 < 168; x += 28) {
             const double joint = out.Mean(x - 6, 8, x + 10, 88);  // the joint and beside it
             const double brick = out.Mean(x + 10, 8, x + 26, 88);
             EXPECT_GT(joint, brick + 5) << "joint at " << x;
         }
     }},
};

INSTANTIATE_TEST_SUITE_P(Effect, Look, testing::ValuesIn(kLookCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A dark square on white: dark strokes run along its edges and past its corners, further
// with a longer line, and not across them.
TEST_F(EffectTest, SquareGetsStrokesAlongItsEdgesThatGrowWithLineLength) {
    Picture square = White(120, 120);
    square.Fill(40, 40, 80, 80, 40);
    // Darkening of the square's top row past its corner, summed: the strokes' reach.
    const auto reach = [](const Picture& out) {
        double ink = 0;
        for (int32_t x = 80; x < 110; ++x) ink += 255 - out.Grey(x, 40);
        return ink;
    };
    const Picture shortLines = Draw(square, 6), longLines = Draw(square, 20);
    for (const Picture* out : {&shortLines, &longLines}) {
        EXPECT_LT(out->Mean(50, 40, 70, 41), out->Mean(50, 50, 70, 70))
            << "top edge over the inside";
        EXPECT_LT(out->Mean(40, 50, 41, 70), out->Mean(50, 50, 70, 70))
            << "left edge over the inside";
        EXPECT_GE(out->Grey(10, 10), 250) << "far from the square";
        EXPECT_GE(out->Grey(60, 30), 245) << "a stroke runs across the top edge";
    }
    EXPECT_GT(reach(shortLines), 0);
    EXPECT_GT(reach(longLines), 2 * reach(shortLines));
    EXPECT_GE(shortLines.Grey(90, 40), 250) << "short strokes stop near the corner";
}

// A thin dark bar on white: its stroke runs on past the bar's end, into rows and
// columns where the picture itself is flat.
TEST_F(EffectTest, StrokesRunOnPastTheEndOfAnEdge) {
    for (bool vertical : {true, false}) {
        Picture bar = White(128, 128);
        for (int32_t a = 20; a < 51; ++a)
            for (int32_t b = 63; b < 66; ++b) {
                if (vertical) bar.Set(b, a, 0);
                else bar.Set(a + 44, b, 0);
            }
        const Picture out = Draw(bar, 20);
        // The darkest pixel across the bar's axis, `beyond` pixels past its end.
        const auto across = [&](int32_t beyond) {
            uint8_t darkest = 255;
            for (int32_t b = 58; b < 71; ++b)
                darkest = std::min(darkest,
                                   vertical ? out.Grey(b, 50 + beyond) : out.Grey(94 + beyond, b));
            return darkest;
        };
        EXPECT_LT(across(5), 240) << (vertical ? "vertical" : "horizontal");
        EXPECT_GE(across(24), 250) << (vertical ? "vertical" : "horizontal");
    }
}

TEST_F(EffectTest, DarkerInputGivesADarkerResultOnAverage) {
    Picture ramp(256, 64);
    for (int32_t y = 0; y < ramp.height; ++y)
        for (int32_t x = 0; x < ramp.width; ++x) ramp.Set(x, y, static_cast<uint8_t>(x));
    const Picture out = Draw(ramp, 8);
    std::vector<double> bands(8, 0.0);
    for (int32_t i = 0; i < 8; ++i) bands[i] = out.Mean(32 * i, 0, 32 * i + 32, out.height);
    EXPECT_LT(bands.front() + 60.0, bands.back());
    for (size_t i = 1; i < bands.size(); ++i)
        EXPECT_GE(bands[i] + 4.0, bands[i - 1]) << "band " << i;
}

struct Size {
    int32_t width, height, length, directions;
};

class SimdAgainstScalar : public EffectTest, public testing::WithParamInterface<Size> {};

// Every compiled SIMD target draws within 2 grey levels of the scalar reference, which sums
// every tap of every line where the SIMD paths use running sums: the shapes include short
// pictures, whose lines reach past both ends, and three strips at a short reach, whose
// later strips start their sums inside the picture.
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
                                         Size{131, 67, 20, 8}, Size{131, 67, 7, 13},
                                         Size{1025, 2, 12, 8}, Size{200, 100, 256, 3},
                                         Size{97, 150, 20, 8}),
                         [](const auto& info) {
                             const Size& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    "_len" + std::to_string(c.length) + "_dirs" +
                                    std::to_string(c.directions);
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
    for (int length : {8, 20, 6, 7, 12}) Draw(scene, length);
    EXPECT_EQ(corvexa::CachedScratchBytes(), settled);
}

// Scratch memory for a picture of any shape is a few bytes per pixel for its planes plus
// each thread's window, which stays within the window limit however wide the picture is
// and is small for a narrow one of many rows: neither a row of many columns nor a column
// of many strips takes memory that grows faster than its pixels. A column one pixel wide
// is drawn as a row, so its windows are a row's.
TEST_F(EffectTest, ScratchOfAnyShapeIsAFewBytesPerPixelPlusBoundedWindows) {
    constexpr size_t kMiB = size_t{1} << 20;
    struct Case {
        int32_t width, height, length;
        size_t perThread;  // what each thread's window may take
    };
    const Case cases[] = {{300000, 1, 256, corvexa::kWindowLimit},
                          {100000, 3, 256, corvexa::kWindowLimit},
                          {300000, 1, 8, corvexa::kWindowLimit},
                          {1, 500000, 8, corvexa::kWindowLimit},
                          {1, 500000, 33, corvexa::kWindowLimit},
                          {40, 100000, 8, 2 * kMiB},
                          {40, 100000, 33, 2 * kMiB}};
    for (const Case& c : cases) {
        // Only a tiny picture's scratch stays in the cache before the call.
        corvexa::SetCachedScratchLimit(1);
        Draw(White(8, 8), 8);
        corvexa::SetCachedScratchLimit(0);
        Draw(Scene(c.width, c.height), c.length);
        const size_t pixels = static_cast<size_t>(c.width) * c.height;
        EXPECT_LE(corvexa::CachedScratchBytes(),
                  5 * pixels + corvexa::MaxThreads() * c.perThread + 4 * kMiB)
            << c.width << "x" << c.height << ", length " << c.length;
    }
}

// After a call that needed more than the cache's limit, a smaller call leaves no more than
// the limit kept (a small limit stands in for the real one, so small pictures show it).
TEST_F(EffectTest, ScratchKeptAfterASmallerCallStaysWithinTheLimit) {
    constexpr size_t kLimit = size_t{1} << 20;
    corvexa::SetCachedScratchLimit(kLimit);
    Draw(White(1024, 1024), 8);
    const size_t large = corvexa::CachedScratchBytes();
    EXPECT_GT(large, kLimit) << "the large call's scratch is kept while it is the latest";
    Draw(White(64, 48), 8);
    EXPECT_LE(corvexa::CachedScratchBytes(), kLimit);
}

// Memory that held the planes of other sizes and line lengths gives the same bytes as
// fresh memory: nothing of an earlier call shows through.
TEST_F(EffectTest, MemoryOfEarlierCallsLeavesNoTrace) {
    const Picture scene = Scene(131, 67);
    corvexa::SetCachedScratchLimit(size_t{1} << 20);
    Draw(White(16, 16), 8);  // the cache now holds only memory made for this call
    const Picture first = Draw(scene, 20);
    Draw(Scene(300, 200), 33);
    Draw(Scene(97, 211), 6);
    EXPECT_EQ(Draw(scene, 20).bytes, first.bytes);
}

// A picture whose planes would take more than the cache keeps is drawn with its planes in
// the destination's rows and the rows its neighbouring strips read held back: the same
// bytes as with the planes in scratch memory, for several strips, a short last strip and a
// picture shorter than the rows held (a small limit stands in for the real one).
TEST_F(EffectTest, PlanesInTheDestinationGiveTheSameBytes) {
    for (const auto& [w, h] : {std::pair{97, 150}, std::pair{41, 133}, std::pair{60, 5}})
        for (int length : {6, 20, 33}) {
            const Picture scene = Scene(w, h);
            corvexa::SetCachedScratchLimit(0);
            const Picture inScratch = Draw(scene, length);
            corvexa::SetCachedScratchLimit(64);
            EXPECT_EQ(Draw(scene, length).bytes, inScratch.bytes)
                << w << "x" << h << ", length " << length;
        }
}

// A picture wider than a thread's window holds is drawn in column tiles, each with the
// columns its lines reach on both sides: the same bytes as in one tile of the whole width.
// A small window stands in for the real one, so that every picture here takes tiles of
// the narrowest width (2240 columns); the shapes put a tile's edge beside lines of every
// reach, a last tile of one or a few columns, pictures of one row and a short last strip.
// A white picture with one dark spot just left of the first tile's edge has strokes in
// the next tile only if that tile sees the spot's edges among the runs its lines reach.
TEST_F(EffectTest, ColumnTilesGiveTheSameBytesAsOneTile) {
    const auto spot = [](int32_t w, int32_t h) {
        Picture p = White(w, h);
        p.Fill(2228, 0, 2236, std::min(h, 8), 0);
        return p;
    };
    struct Case {
        int32_t width, height, length;
        std::function<Picture(int32_t, int32_t)> make;
    };
    const Case cases[] = {{4485, 70, 20, Scene}, {2241, 3, 33, Scene}, {6720, 1, 256, Scene},
                          {4480, 9, 1, Scene},   {4500, 66, 9, Scene}, {4481, 2, 2, Scene},
                          {4480, 16, 33, spot},  {4480, 1, 65, spot}};
    for (const Case& c : cases) {
        const Picture picture = c.make(c.width, c.height);
        corvexa::SetWindowLimit(0);
        const Picture whole = Draw(picture, c.length);
        corvexa::SetWindowLimit(1);
        EXPECT_EQ(Draw(picture, c.length).bytes, whole.bytes)
            << c.width << "x" << c.height << ", length " << c.length;
    }
}

// A picture only a few pixels wide and taller than wide is drawn by columns (its columns
// laid out as the rows of the planes): the same bytes as row by row, on the scalar path and
// every SIMD target, for one and two columns, the widest that goes by columns, lines longer
// than the picture is wide, odd numbers of directions, a picture of two rows, and column
// tiles (a small window stands in for the real one).
TEST_F(EffectTest, NarrowPicturesDrawnByColumnsGiveTheSameBytesAsRowByRow) {
    struct Case {
        int32_t width, height, length, directions;
        size_t windowLimit;
    };
    const Case cases[] = {{1, 300, 8, 8, 0},  {2, 300, 20, 8, 0}, {1, 150, 33, 7, 0},
                          {2, 3, 1, 1, 0},    {1, 2, 8, 8, 0},    {7, 90, 12, 13, 0},
                          {15, 130, 8, 3, 0}, {3, 70, 256, 8, 0}, {1, 5000, 9, 8, 1},
                          {2, 4485, 20, 8, 1}};
    std::vector<int64_t> targets = corvexa::SimdTargets();
    targets.push_back(-1);  // the scalar path
    for (const Case& c : cases)
        for (int64_t target : targets) {
            corvexa::SetForceScalar(target < 0);
            if (target >= 0) corvexa::UseSimdTarget(target);
            corvexa::SetWindowLimit(c.windowLimit);
            const Picture scene = Scene(c.width, c.height);
            corvexa::SetNarrowByColumns(false);
            const Picture rows = Draw(scene, c.length, c.directions);
            corvexa::SetNarrowByColumns(true);
            EXPECT_EQ(Draw(scene, c.length, c.directions).bytes, rows.bytes)
                << c.width << "x" << c.height << ", length " << c.length << ", " << c.directions
                << " directions, " << corvexa::ActivePath();
        }
}

}  // namespace
