// The window at 200 % scaling (QT_SCALE_FACTOR=2, set before the application starts): the
// same layout in layout pixels, twice the device pixels, and at 1:1 each picture pixel
// drawn as one layout pixel, a sharp 2 x 2 block of device pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "frmtest.h"
#include "frmtestprobe.h"

namespace {

class HighDpi : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<FrmTest>(QStringList{QStringLiteral(TESSORIN_BIN_DIR)});
        ASSERT_TRUE(window_->Load());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    std::unique_ptr<FrmTest> window_;
};

TEST_F(HighDpi, LayoutStaysInLayoutPixelsAndDoublesOnTheScreen) {
    ASSERT_EQ(window_->devicePixelRatio(), 2.0);
    EXPECT_EQ(window_->size(), QSize(FrmTest::kClientWidth, FrmTest::kClientHeight));
    EXPECT_EQ(window_->findChild<QPushButton*>(QStringLiteral("Command1"))->geometry(),
              QRect(146, 670, 65, 25));
    const QPixmap shot = window_->grab();
    EXPECT_EQ(shot.size(), QSize(2 * FrmTest::kClientWidth, 2 * FrmTest::kClientHeight));
}

TEST_F(HighDpi, OnePicturePixelPerLayoutPixelAtOneToOne) {
    FrmTestProbe probe(*window_);
    ImageView* view = probe.PicSrc();
    ASSERT_EQ(view->size(), QSize(800, 600)) << "the sample is shown 1:1";
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(1600, 1200));
    const platform::BitmapSection* surface = view->Surface();
    int wrong = 0;
    for (int y = 0; y < 600; ++y) {
        const uint8_t* row = surface->Row(y);
        for (int x = 0; x < 800; ++x) {
            const QRgb expected = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (shot.pixel(2 * x + dx, 2 * y + dy) != expected) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
