// Picture objects: their HIMETRIC size, HIMETRIC to screen pixels, and the import of a
// picture into a buffer (size, orientation, and what a missing or tiny picture leaves).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstring>

#include <stdexcept>
#include <vector>

#include "cimage.h"
#include "himetric.h"
#include "picture.h"
#include "screenmetrics.h"

namespace {

struct PixelCase {
    int32_t himetric;
    float twipsPerPixel;
    int32_t pixels;
};

class HimetricTable : public ::testing::TestWithParam<PixelCase> {};

TEST_P(HimetricTable, RoundsToNearestPixel) {
    const PixelCase c = GetParam();
    EXPECT_EQ(HimetricToPixels(c.himetric, c.twipsPerPixel), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Screens, HimetricTable,
                         ::testing::Values(PixelCase{21167, 15.f, 800}, PixelCase{15875, 15.f, 600},
                                           PixelCase{21167, 12.f, 1000},
                                           PixelCase{15875, 12.f, 750}, PixelCase{26, 15.f, 1},
                                           PixelCase{13, 15.f, 0}, PixelCase{0, 15.f, 0},
                                           // Beyond the 32-bit product of value * 1440.
                                           PixelCase{2'000'000, 15.f, 75591}));

TEST(HimetricToPixels, UsesTheScreenAxisAndReportsOverflow) {
    platform::SetTwipsPerPixel(15.f, 12.f);
    EXPECT_EQ(HimetricToPixels(21167, true), 800);
    EXPECT_EQ(HimetricToPixels(15875, false), 750);
    platform::SetTwipsPerPixel(std::nullopt, std::nullopt);
    EXPECT_THROW(HimetricToPixels(INT32_MAX, 0.01f), std::overflow_error);
}

// A small picture whose every pixel is different, so flips, swaps and offsets show.
QImage Distinct(int width, int height, int dotsPerMeter) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixelColor(x, y, QColor(10 * x, 20 * y, 200));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

class PictureImport : public ::testing::Test {
protected:
    void SetUp() override { platform::SetTwipsPerPixel(15.f, 15.f); }
    void TearDown() override { platform::SetTwipsPerPixel(std::nullopt, std::nullopt); }
};

TEST_F(PictureImport, SampleMeasuresItselfAtItsOwnDpiAndLandsUpright) {
    const auto sample =
        platform::Picture::FromFile(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"));
    EXPECT_EQ(sample->Width(), 21167);
    EXPECT_EQ(sample->Height(), 15875);

    Cimage buffer;
    buffer.LoadPictureFromStdPicture(sample.get());
    ASSERT_EQ(buffer.Width(), 800);
    ASSERT_EQ(buffer.Height(), 600);
    EXPECT_EQ(buffer.Stride(), 2400);
    const QImage decoded = QImage(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg"))
                               .convertToFormat(QImage::Format_BGR888);
    for (int y : {0, 1, 299, 599})
        EXPECT_EQ(
            std::memcmp(buffer.Pointer() + y * buffer.Stride(), decoded.constScanLine(y), 2400), 0)
            << "row " << y;
}

TEST_F(PictureImport, EveryPixelInPlaceScaledByThePicturesDpi) {
    // 6 x 5 pixels at 96 DPI on a 96 DPI screen: the same pixels, top row first.
    const platform::Picture picture(Distinct(6, 5, 3780));
    Cimage buffer;
    ASSERT_TRUE(buffer.LoadPictureFromStdPicture(&picture));
    ASSERT_EQ(buffer.Width(), 6);
    ASSERT_EQ(buffer.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t* p = buffer.Pointer() + y * buffer.Stride() + 3 * x;
            EXPECT_EQ(p[0], 200) << x << "," << y;
            EXPECT_EQ(p[1], 20 * y) << x << "," << y;
            EXPECT_EQ(p[2], 10 * x) << x << "," << y;
        }

    // At 48 DPI the picture is twice as large on the screen: each pixel doubled.
    const platform::Picture coarse(Distinct(6, 5, 1890));
    ASSERT_TRUE(buffer.LoadPictureFromStdPicture(&coarse));
    ASSERT_EQ(buffer.Width(), 12);
    ASSERT_EQ(buffer.Height(), 10);
    const uint8_t* p = buffer.Pointer() + 9 * buffer.Stride() + 3 * 11;
    EXPECT_EQ(p[1], 20 * 4);
    EXPECT_EQ(p[2], 10 * 5);
}

TEST_F(PictureImport, NothingOrTooSmallLeavesAReadyBufferAsItWas) {
    Cimage buffer;
    ASSERT_TRUE(buffer.CreateNewImage(4, 3));
    std::fill(buffer.PixelBytes().begin(), buffer.PixelBytes().end(), uint8_t{77});
    const uint8_t* pointer = buffer.Pointer();

    const platform::Picture empty{QImage()};
    const platform::Picture tiny(Distinct(1, 1, 100000));  // 1 px at 2540 DPI: 1 HIMETRIC
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(tiny.Width(), 1);
    for (const platform::Picture* picture :
         {static_cast<const platform::Picture*>(nullptr), &empty, &tiny}) {
        EXPECT_FALSE(buffer.LoadPictureFromStdPicture(picture));
        EXPECT_EQ(buffer.Width(), 4);
        EXPECT_EQ(buffer.Height(), 3);
        EXPECT_EQ(buffer.Pointer(), pointer);
        EXPECT_EQ(std::count(buffer.PixelBytes().begin(), buffer.PixelBytes().end(), 77),
                  static_cast<std::ptrdiff_t>(buffer.PixelBytes().size()));
    }
}

TEST_F(PictureImport, PositiveSourceHeightDrawsUpsideDown) {
    const platform::Picture picture(Distinct(6, 5, 3780));
    Cimage buffer;
    ASSERT_TRUE(buffer.CreateNewImage(6, 5));
    ASSERT_TRUE(
        picture.Render(buffer.hdc(), 0, 0, 6, 5, 0, 0, picture.Width(), picture.Height(), nullptr));
    EXPECT_EQ(buffer.Pointer()[1], 20 * 4) << "the bottom row lands on top";
    EXPECT_EQ(buffer.Pointer()[4 * buffer.Stride() + 1], 0);
}

}  // namespace
