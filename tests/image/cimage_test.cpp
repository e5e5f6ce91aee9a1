// The image buffer: sizes and strides, its three states, clone and the two copies out, and
// the lookup of the PNG encoder.
#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "cimage.h"

using platform::BitmapSection;

struct CimageFileAccess {
    static int32_t LookupEncoder(const QString& type, QByteArray& id) {
        return Cimage::LookupEncoder(type, id);
    }
    static QString StringFromPointer(const char* p) { return Cimage::StringFromPointer(p); }
};

namespace {

// Restores the default allocation limit when a test that lowered it ends.
struct ByteLimit {
    explicit ByteLimit(std::size_t bytes) { BitmapSection::SetByteLimit(bytes); }
    ~ByteLimit() { BitmapSection::SetByteLimit(0); }
};

void ExpectEmpty(const Cimage& c) {
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(c.Height(), 0);
    EXPECT_EQ(c.hdc(), nullptr);
    EXPECT_EQ(c.handle(), nullptr);
    EXPECT_EQ(c.Pointer(), nullptr);
    EXPECT_TRUE(c.PixelBytes().empty());
}

struct SizeCase {
    int32_t width, height;
    bool made;
    int32_t stride;
};

class CreateNewImageTable : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CreateNewImageTable, StrideBlockAndState) {
    const SizeCase c = GetParam();
    Cimage image;
    ASSERT_EQ(image.CreateNewImage(c.width, c.height), c.made);
    if (!c.made) {
        ExpectEmpty(image);
        EXPECT_EQ(image.Stride(), 0);
        return;
    }
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_EQ(image.Stride(), c.stride);
    ASSERT_NE(image.hdc(), nullptr);
    ASSERT_NE(image.handle(), nullptr);
    EXPECT_EQ(image.hdc()->Surface(), image.handle());
    EXPECT_EQ(image.Pointer(), image.handle()->Bits());
    EXPECT_EQ(image.PixelBytes().data(), image.Pointer());
    EXPECT_EQ(image.PixelBytes().size(), static_cast<std::size_t>(c.stride) * c.height);
    for (uint8_t b : image.PixelBytes()) ASSERT_EQ(b, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CreateNewImageTable,
    ::testing::Values(SizeCase{800, 600, true, 2400}, SizeCase{1001, 5, true, 3004},
                      SizeCase{1, 1, true, 4}, SizeCase{3, 2, true, 12}, SizeCase{0, 600, false, 0},
                      SizeCase{800, -1, false, 0},
                      // Width * 3 + 3 does not fit 32 bits.
                      SizeCase{715827882, 1, false, 0},
                      // Stride * Height does not fit 32 bits.
                      SizeCase{50000, 50000, false, 0},
                      SizeCase{std::numeric_limits<int32_t>::max(), 1, false, 0}));

TEST(Cimage, RefusedSizeLeavesAReadyBufferAsItWas) {
    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(800, 600));
    image.Pointer()[0] = 77;
    const auto* pointer = image.Pointer();
    const auto* dc = image.hdc();
    for (auto [w, h] : {std::pair{0, 600}, {800, -1}, {50000, 50000}}) {
        EXPECT_FALSE(image.CreateNewImage(w, h));
        EXPECT_EQ(image.Width(), 800);
        EXPECT_EQ(image.Height(), 600);
        EXPECT_EQ(image.Stride(), 2400);
        EXPECT_EQ(image.Pointer(), pointer);
        EXPECT_EQ(image.hdc(), dc);
        EXPECT_EQ(image.Pointer()[0], 77);
    }
}

TEST(Cimage, RecreateReplacesTheBitmapAndDisposeKeepsTheStride) {
    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(800, 600));
    ASSERT_TRUE(image.CreateNewImage(640, 480));
    EXPECT_EQ(image.Stride(), 1920);
    EXPECT_EQ(image.Width(), 640);
    EXPECT_EQ(image.PixelBytes().size(), 1920u * 480u);
    for (uint8_t b : image.PixelBytes()) ASSERT_EQ(b, 0);

    image.DisposeResource();
    ExpectEmpty(image);
    EXPECT_EQ(image.Stride(), 1920);
    image.DisposeResource();
    ExpectEmpty(image);
    EXPECT_EQ(image.Stride(), 1920);
}

TEST(Cimage, ContextOnlyWhenTheBitmapCannotBeMade) {
    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(10, 10));
    {
        ByteLimit limit(1000);
        EXPECT_FALSE(image.CreateNewImage(100, 100));
    }
    EXPECT_NE(image.hdc(), nullptr);
    EXPECT_EQ(image.handle(), nullptr);
    EXPECT_EQ(image.Pointer(), nullptr);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.Stride(), 300);
    EXPECT_TRUE(image.PixelBytes().empty());
    // Copies out of a buffer without pixels draw nothing and touch no memory.
    Cimage target;
    ASSERT_TRUE(target.CreateNewImage(4, 4));
    EXPECT_FALSE(image.Render(target.hdc()));
    EXPECT_FALSE(image.OutPut(target.hdc()));

    image.DisposeResource();
    ExpectEmpty(image);
}

TEST(Cimage, CloneCopiesEveryByteIncludingPadding) {
    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(3, 2));
    ASSERT_EQ(image.PixelBytes().size(), 24u);
    std::iota(image.PixelBytes().begin(), image.PixelBytes().end(), uint8_t{1});

    const auto copy = image.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Width(), 3);
    EXPECT_EQ(copy->Height(), 2);
    EXPECT_EQ(copy->Stride(), 12);
    EXPECT_NE(copy->Pointer(), image.Pointer());
    EXPECT_TRUE(std::equal(copy->PixelBytes().begin(), copy->PixelBytes().end(),
                           image.PixelBytes().begin(), image.PixelBytes().end()));
}

TEST(Cimage, CloneOfEmptyOrUnmakeableBufferIsAnObjectWithoutPixels) {
    Cimage empty;
    const auto a = empty.Clone();
    ASSERT_TRUE(a);
    ExpectEmpty(*a);

    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(100, 100));
    ByteLimit limit(1000);
    const auto b = image.Clone();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Pointer(), nullptr);
    EXPECT_EQ(b->handle(), nullptr);
}

// Pixel (x, y) of a w x h buffer: blue x, green y, red 9.
void Paint(Cimage& c) {
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            uint8_t* p = c.Pointer() + y * c.Stride() + 3 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 9;
        }
}

struct RenderCase {
    const char* name;
    int32_t destX, destY, destW, destH, srcX, srcY, srcW, srcH;
    // Source pixel expected at target (x, y) of an 8 x 6 target, or (-1, -1) for black.
    std::pair<int, int> (*expected)(int x, int y);
};

class RenderTable : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTable, CopiesTheExpectedPixelsAndLeavesColorOnColor) {
    const RenderCase c = GetParam();
    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(6, 5));
    Paint(image);
    Cimage target;
    ASSERT_TRUE(target.CreateNewImage(8, 6));

    EXPECT_TRUE(image.Render(target.hdc(), c.destX, c.destY, c.destW, c.destH, c.srcX, c.srcY,
                             c.srcW, c.srcH));
    EXPECT_EQ(target.hdc()->StretchBltMode(), platform::COLORONCOLOR);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = target.Pointer() + y * target.Stride() + 3 * x;
            const auto [sx, sy] = c.expected(x, y);
            if (sx < 0) {
                EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << "," << y;
            } else {
                EXPECT_TRUE(p[0] == sx && p[1] == sy && p[2] == 9) << x << "," << y;
            }
        }
}

std::pair<int, int> Within(int x, int y) {
    return (x >= 0 && x < 6 && y >= 0 && y < 5) ? std::pair{x, y} : std::pair{-1, -1};
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RenderTable,
    ::testing::Values(RenderCase{"AllZeroCopiesWholeBufferAtOwnSize", 1, 1, 0, 0, 0, 0, 0, 0,
                                 [](int x, int y) { return Within(x - 1, y - 1); }},
                      // The mirrored copy covers DestX and the five columns left of it.
                      RenderCase{"NegativeSourceWidthMirrorsLeftwardsFromDestX", 7, 0, 0, 0, 0, 0,
                                 -6, 0,
                                 [](int x, int y) {
                                     return x >= 2 && x <= 7 ? Within(7 - x, y) : std::pair{-1, -1};
                                 }},
                      RenderCase{"NegativeSourceOriginCountsAsZero", 0, 0, 3, 3, -10, -4, 3, 3,
                                 [](int x, int y) {
                                     return x < 3 && y < 3 ? Within(x, y) : std::pair{-1, -1};
                                 }},
                      RenderCase{"NegativeDestAndSourceExtentsCancel", 0, 0, -6, 0, 0, 0, -6, 0,
                                 [](int x, int y) { return Within(x, y); }},
                      RenderCase{"ShrinkIntoFittedRectangle", 1, 2, 3, 2, 0, 0, 6, 5,
                                 [](int x, int y) {
                                     return x >= 1 && x < 4 && y >= 2 && y < 4
                                                ? Within(2 * (x - 1), (y - 2) * 5 / 2)
                                                : std::pair{-1, -1};
                                 }}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

TEST(Cimage, OutPutWithOnlyTheContextCopiesTheWholeBufferToTheOrigin) {
    Cimage image;
    ASSERT_TRUE(image.CreateNewImage(6, 5));
    Paint(image);
    Cimage target;
    ASSERT_TRUE(target.CreateNewImage(7, 6));
    EXPECT_TRUE(image.OutPut(target.hdc()));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint8_t* p = target.Pointer() + y * target.Stride() + 3 * x;
            if (x < 6 && y < 5) {
                EXPECT_TRUE(p[0] == x && p[1] == y && p[2] == 9) << x << "," << y;
            } else {
                EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << "," << y;
            }
        }
    EXPECT_FALSE(image.OutPut(target.hdc(), 0, 0, 0, 0, 0, 0, 0x00EE0086));
}

// ---- The encoder lookup ----

TEST(EncoderLookup, FindsPngInAnyLetterCase) {
    QByteArray first, id;
    const int32_t position = CimageFileAccess::LookupEncoder(QStringLiteral("Image/png"), first);
    ASSERT_GE(position, 1);
    EXPECT_EQ(first, "png");
    for (const char* type : {"image/png", "IMAGE/PNG"}) {
        id.clear();
        EXPECT_EQ(CimageFileAccess::LookupEncoder(QString::fromLatin1(type), id), position) << type;
        EXPECT_EQ(id, first) << type;
    }
    QByteArray untouched("keep");
    EXPECT_EQ(CimageFileAccess::LookupEncoder(QStringLiteral("image/x-nothing"), untouched), -1);
    EXPECT_EQ(untouched, "keep");
}

TEST(EncoderLookup, StringFromPointer) {
    EXPECT_TRUE(CimageFileAccess::StringFromPointer(nullptr).isEmpty());
    EXPECT_TRUE(CimageFileAccess::StringFromPointer("").isEmpty());
    EXPECT_EQ(CimageFileAccess::StringFromPointer("image/png"), QStringLiteral("image/png"));
}

}  // namespace
