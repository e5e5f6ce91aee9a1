// Block copies between device contexts: placement, scaling, mirroring and clipping,
// checked pixel by pixel on a small picture whose every pixel is distinct.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "devicecontext.h"

using platform::BitmapSection;
using platform::DeviceContext;

namespace {

constexpr int kSrcW = 6;
constexpr int kSrcH = 5;
constexpr uint8_t kUntouched = 0xAB;

// Pixel (x, y) of the source: blue x, green y, red a marker, so a B/R swap, a flip or an
// off-by-one shows.
void FillSource(BitmapSection& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            uint8_t* p = s.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 200;
        }
}

struct Surface {
    std::unique_ptr<BitmapSection> bits;
    std::unique_ptr<DeviceContext> dc = platform::CreateCompatibleDC();
    Surface(int w, int h) : bits(BitmapSection::Create(w, h)) { dc->Select(bits.get()); }
};

using Expected = std::function<std::optional<std::pair<int, int>>(int x, int y)>;
using Copy = std::function<bool(DeviceContext* dst, DeviceContext* src)>;

struct BlitCase {
    std::string name;
    int targetW, targetH;
    Copy copy;
    Expected expected;  // source pixel that lands at target (x, y), or none: untouched
};

class BlitTable : public ::testing::TestWithParam<BlitCase> {};

TEST_P(BlitTable, EveryTargetPixelComesFromTheExpectedSourcePixel) {
    const BlitCase& c = GetParam();
    Surface src(kSrcW, kSrcH);
    FillSource(*src.bits);
    Surface dst(c.targetW, c.targetH);
    std::fill_n(dst.bits->Bits(), dst.bits->ByteSize(), kUntouched);

    ASSERT_TRUE(c.copy(dst.dc.get(), src.dc.get()));

    for (int y = 0; y < c.targetH; ++y)
        for (int x = 0; x < c.targetW; ++x) {
            const uint8_t* p = dst.bits->Row(y) + 3 * x;
            const auto from = c.expected(x, y);
            if (from) {
                EXPECT_EQ(p[0], from->first) << "blue at " << x << "," << y;
                EXPECT_EQ(p[1], from->second) << "green at " << x << "," << y;
                EXPECT_EQ(p[2], 200) << "red at " << x << "," << y;
            } else {
                EXPECT_TRUE(p[0] == kUntouched && p[1] == kUntouched && p[2] == kUntouched)
                    << "pixel " << x << "," << y << " should be untouched";
            }
        }
    // Row padding of the target is never written.
    const int padding = dst.bits->Stride() - 3 * c.targetW;
    for (int y = 0; y < c.targetH; ++y)
        for (int i = 0; i < padding; ++i)
            EXPECT_EQ(dst.bits->Row(y)[3 * c.targetW + i], kUntouched);
}

std::optional<std::pair<int, int>> Inside(int sx, int sy) {
    if (sx < 0 || sy < 0 || sx >= kSrcW || sy >= kSrcH) return std::nullopt;
    return std::make_pair(sx, sy);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, BlitTable,
    ::testing::Values(
        BlitCase{"UnscaledAtOffset", 8, 7,
                 [](DeviceContext* d, DeviceContext* s) {
                     return platform::BitBlt(d, 1, 2, kSrcW, kSrcH, s, 0, 0, platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(x - 1, y - 2); }},
        BlitCase{"UnscaledClippedAtAllTargetEdges", 4, 3,
                 [](DeviceContext* d, DeviceContext* s) {
                     return platform::BitBlt(d, -1, -1, kSrcW, kSrcH, s, 0, 0, platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(x + 1, y + 1); }},
        BlitCase{"UnscaledSourceBlockPastTheSourceEdge", 6, 5,
                 [](DeviceContext* d, DeviceContext* s) {
                     return platform::BitBlt(d, 0, 0, 6, 5, s, 3, 2, platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(x + 3, y + 2); }},
        BlitCase{"StretchSameSizeIsUnscaled", 7, 6,
                 [](DeviceContext* d, DeviceContext* s) {
                     return platform::StretchBlt(d, 1, 1, kSrcW, kSrcH, s, 0, 0, kSrcW, kSrcH,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(x - 1, y - 1); }},
        BlitCase{"EnlargeTwice", 12, 10,
                 [](DeviceContext* d, DeviceContext* s) {
                     return platform::StretchBlt(d, 0, 0, 12, 10, s, 0, 0, kSrcW, kSrcH,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(x / 2, y / 2); }},
        BlitCase{"ShrinkDropsWholeColumnsAndRows", 3, 3,
                 [](DeviceContext* d, DeviceContext* s) {
                     return platform::StretchBlt(d, 0, 0, 3, 2, s, 0, 0, kSrcW, 4,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) { return y < 2 ? Inside(2 * x, 2 * y) : std::nullopt; }},
        BlitCase{"MirrorLeftToRight", 8, 5,
                 [](DeviceContext* d, DeviceContext* s) {
                     // Negative destination width: the copy covers x = 6 and the five
                     // columns left of it.
                     return platform::StretchBlt(d, 6, 0, -kSrcW, kSrcH, s, 0, 0, kSrcW, kSrcH,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) {
                     return x >= 1 && x <= 6 ? Inside(kSrcW - 1 - (x - 1), y) : std::nullopt;
                 }},
        BlitCase{"MirrorBothAxesOntoTheSameSpot", kSrcW, kSrcH,
                 [](DeviceContext* d, DeviceContext* s) {
                     // The last column and row as origin: exactly the target, turned round.
                     return platform::StretchBlt(d, kSrcW - 1, kSrcH - 1, -kSrcW, -kSrcH, s, 0, 0,
                                                 kSrcW, kSrcH, platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(kSrcW - 1 - x, kSrcH - 1 - y); }},
        BlitCase{"MirrorEnlargedClippedAtTheLeftEdge", 8, 5,
                 [](DeviceContext* d, DeviceContext* s) {
                     // Twelve columns from x = 7 leftwards: x = -4 to 7, the first four clipped.
                     return platform::StretchBlt(d, 7, 0, -2 * kSrcW, kSrcH, s, 0, 0, kSrcW, kSrcH,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(kSrcW - 1 - (x + 4) / 2, y); }},
        BlitCase{"MirrorTopToBottomBySourceExtent", 6, 5,
                 [](DeviceContext* d, DeviceContext* s) {
                     // Negative source height: rows 0..4 read upwards from row 4.
                     return platform::StretchBlt(d, 0, 0, kSrcW, kSrcH, s, 0, kSrcH, kSrcW, -kSrcH,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(x, kSrcH - 1 - y); }},
        BlitCase{"EnlargeClippedAtTargetEdges", 5, 4,
                 [](DeviceContext* d, DeviceContext* s) {
                     return platform::StretchBlt(d, -2, -2, 12, 10, s, 0, 0, kSrcW, kSrcH,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside((x + 2) / 2, (y + 2) / 2); }},
        // Origins: the target holds the part of a larger drawing from (3, 2) on, the
        // source's point (0, 0) lies at its pixel (1, 1).
        BlitCase{"UnscaledIntoAPartOfALargerDrawing", 4, 4,
                 [](DeviceContext* d, DeviceContext* s) {
                     d->SetOrigin(-3, -2);
                     return platform::BitBlt(d, 1, 1, kSrcW, kSrcH, s, 0, 0, platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside(x + 2, y + 1); }},
        BlitCase{"EnlargedIntoAPartOfALargerDrawing", 5, 4,
                 [](DeviceContext* d, DeviceContext* s) {
                     d->SetOrigin(-3, -2);
                     return platform::StretchBlt(d, 0, 0, 12, 10, s, 0, 0, kSrcW, kSrcH,
                                                 platform::SRCCOPY);
                 },
                 [](int x, int y) { return Inside((x + 3) / 2, (y + 2) / 2); }},
        BlitCase{"SourceOriginMovesWhereTheSourceRectangleStarts", 6, 5,
                 [](DeviceContext* d, DeviceContext* s) {
                     s->SetOrigin(1, 1);
                     return platform::StretchBlt(d, 0, 0, 6, 4, s, 0, 0, 3, 2, platform::SRCCOPY);
                 },
                 [](int x, int y) { return y < 4 ? Inside(1 + x / 2, 1 + y / 2) : std::nullopt; }}),
    [](const ::testing::TestParamInfo<BlitCase>& info) { return info.param.name; });

TEST(Blit, RefusesMissingContextsSurfacesZeroExtentsAndOtherOperations) {
    Surface a(4, 4), b(4, 4);
    DeviceContext empty;
    EXPECT_FALSE(platform::BitBlt(nullptr, 0, 0, 4, 4, b.dc.get(), 0, 0, platform::SRCCOPY));
    EXPECT_FALSE(platform::BitBlt(a.dc.get(), 0, 0, 4, 4, &empty, 0, 0, platform::SRCCOPY));
    EXPECT_FALSE(platform::BitBlt(a.dc.get(), 0, 0, 4, 4, b.dc.get(), 0, 0, 0x00EE0086));
    EXPECT_FALSE(
        platform::StretchBlt(a.dc.get(), 0, 0, 0, 4, b.dc.get(), 0, 0, 4, 4, platform::SRCCOPY));
    EXPECT_FALSE(
        platform::StretchBlt(&empty, 0, 0, 4, 4, b.dc.get(), 0, 0, 4, 4, platform::SRCCOPY));
}

TEST(DeviceContext, SelectGivesBackThePreviousSurfaceAndModesAreKept) {
    auto dc = platform::CreateCompatibleDC();
    auto first = BitmapSection::Create(2, 2);
    auto second = BitmapSection::Create(3, 3);
    EXPECT_EQ(dc->Select(first.get()), nullptr);
    EXPECT_EQ(dc->Select(second.get()), first.get());
    EXPECT_EQ(dc->Surface(), second.get());
    const int before = dc->StretchBltMode();
    EXPECT_EQ(dc->SetStretchBltMode(platform::COLORONCOLOR), before);
    EXPECT_EQ(dc->StretchBltMode(), platform::COLORONCOLOR);
    EXPECT_EQ(dc->SetStretchBltMode(99), 0);
    EXPECT_EQ(dc->StretchBltMode(), platform::COLORONCOLOR);
}

TEST(BitmapSection, ZeroFilledAlignedRowsAndRefusedSizes) {
    // A small block from the heap and a photo-sized one mapped directly: both zeroed,
    // aligned, and writable to their last byte. The second one is made twice so reused
    // memory is seen zeroed too.
    for (auto [w, h, stride] :
         {std::tuple{1001, 5, 3004}, {1200, 1000, 3600}, {1200, 1000, 3600}}) {
        auto s = BitmapSection::Create(w, h);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Stride(), stride);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s->Bits()) % 64, 0u);
        for (std::size_t i = 0; i < s->ByteSize(); ++i) ASSERT_EQ(s->Bits()[i], 0) << i;
        std::fill_n(s->Bits(), s->ByteSize(), uint8_t{0xEE});
    }
    EXPECT_FALSE(BitmapSection::Create(0, 5));
    EXPECT_FALSE(BitmapSection::Create(5, -1));
    EXPECT_FALSE(BitmapSection::Create(50000, 50000));  // 7.5 GB: beyond 32-bit sizes
}

}  // namespace
