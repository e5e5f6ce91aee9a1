// The window at a scale set before the application starts (QT_SCALE_FACTOR), built twice:
// 200 % on a 3200 x 1800 screen, where the designed size fits, and 150 % on a 1920 x 1080
// screen, where it does not. Text and controls follow the scale; at 1:1 each picture pixel
// covers the same whole number of device pixels: 2 x 2 at 200 %, one at 150 %.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>

#include "frmtest.h"
#include "frmtestprobe.h"
#include "offscreenscreen.h"

namespace {

struct Setting {
    const char* scale;
    QSize screen;  // device pixels
    bool designFits;
    int unit;  // device pixels per picture pixel
};

constexpr Setting kSettings[] = {{"2", {3200, 1800}, true, 2}, {"1.5", {1920, 1080}, false, 1}};
constexpr Setting kSetting = kSettings[HIDPI_SETTING];

// Named after the scale (Scale200, Scale150), so both builds' tests have names of their own.
class HIDPI_SUITE : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<FrmTest>(QStringList{QStringLiteral(TESSORIN_BIN_DIR)});
        ASSERT_TRUE(window_->Load());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        FrmTestProbe(*window_).StopWatchingFrame();
    }
    // Device pixels of the window as the screen shows it.
    QImage Shot() const { return window_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    std::unique_ptr<FrmTest> window_;
};

TEST_F(HIDPI_SUITE, WholeWindowOnTheScreenWithItsTextAtTheScale) {
    ASSERT_EQ(window_->devicePixelRatio(), QString::fromLatin1(kSetting.scale).toDouble());
    EXPECT_TRUE(window_->screen()->availableGeometry().contains(window_->frameGeometry()));
    const QSize design(FrmTest::kClientWidth, FrmTest::kClientHeight);
    EXPECT_EQ(window_->size() == design, kSetting.designFits);
    for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(window_->rect().contains(child->geometry()))
            << child->objectName().toStdString();
    if (kSetting.designFits) {
        EXPECT_EQ(window_->findChild<QPushButton*>(QStringLiteral("Command1"))->geometry(),
                  QRect(146, 670, 65, 25));
    }
    const qreal ratio = window_->devicePixelRatio();
    EXPECT_EQ(Shot().size(), window_->size() * ratio);
}

// Surface pixels of `view` shown on the screen (inside its frame) that do not appear as a
// block of unit x unit device pixels of their colour, where the frame's whole-pixel corner
// plus the view's place says.
int WrongBlocks(const QImage& shot, Viewport* frame, ImageView* view) {
    const int unit = frame->PictureUnit();
    const QRect frameDevice(frame->DeviceCorner(),
                            QSize(frame->InnerWidth(), frame->InnerHeight()) * unit);
    const QRect held = view->SurfaceRect();
    int wrong = 0;
    for (int y = held.top(); y <= held.bottom(); ++y) {
        for (int x = held.left(); x <= held.right(); ++x) {
            const QRect block(
                frame->DeviceCorner() + (view->Place().topLeft() + QPoint(x, y)) * unit,
                QSize(unit, unit));
            if (!frameDevice.contains(block)) continue;
            const uint8_t* p = view->PixelAt(x, y);
            const QRgb expected = qRgb(p[2], p[1], p[0]);
            for (int dy = 0; dy < unit; ++dy)
                for (int dx = 0; dx < unit; ++dx)
                    if (shot.pixel(block.x() + dx, block.y() + dy) != expected) ++wrong;
        }
    }
    return wrong;
}

TEST_F(HIDPI_SUITE, EachPicturePixelIsAnEqualWholeBlockOfDevicePixels) {
    FrmTestProbe probe(*window_);
    ASSERT_EQ(probe.PicSrcFrame()->PictureUnit(), kSetting.unit);
    for (ImageView* view : {probe.PicSrc(), probe.PicDst()})
        ASSERT_EQ(view->Place().size(), QSize(800, 600)) << "the sample is shown 1:1";
    QImage shot = Shot();
    EXPECT_EQ(WrongBlocks(shot, probe.PicSrcFrame(), probe.PicSrc()), 0);
    EXPECT_EQ(WrongBlocks(shot, probe.PicDstFrame(), probe.PicDst()), 0);

    // The full preview: a box of 600 x 600 layout pixels, drawn at the same resolution.
    window_->findChild<QCheckBox*>(QStringLiteral("ChkPreview"))->click();
    const int box = static_cast<int>(600 * window_->devicePixelRatio()) / kSetting.unit;
    EXPECT_EQ(probe.PicSrc()->Place(), QRect(0, 0, box, box));
    shot = Shot();
    EXPECT_EQ(WrongBlocks(shot, probe.PicSrcFrame(), probe.PicSrc()), 0);
    EXPECT_EQ(WrongBlocks(shot, probe.PicDstFrame(), probe.PicDst()), 0);
}

// The picture pixel (with its fraction) under a point of the window, from where the frame's
// whole-pixel corner and the view's place put the picture on the screen.
QPointF PictureUnder(QWidget* window, Viewport* frame, ImageView* view, QPoint at) {
    const QPointF device = QPointF(at) * window->devicePixelRatio();
    const QPoint corner = frame->DeviceCorner() + view->Place().topLeft() * frame->PictureUnit();
    return (device - QPointF(corner)) / frame->PictureUnit();
}

TEST_F(HIDPI_SUITE, DraggingKeepsThePicturePixelUnderThePointer) {
    FrmTestProbe probe(*window_);
    // A picture larger than the frames on both axes at any of the settings.
    ASSERT_TRUE(
        probe.OpenPicture(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg")));
    ImageView* view = probe.PicSrc();
    QWindow* window = window_->windowHandle();
    const QPoint press = probe.PicSrcFrame()->geometry().center();
    const QPointF grabbed = PictureUnder(window_.get(), probe.PicSrcFrame(), view, press);
    QTest::mousePress(window, Qt::LeftButton, {}, press);
    for (const QPoint distance : {QPoint(-7, 0), QPoint(-40, -13), QPoint(25, 31), QPoint(3, -1)}) {
        const QPoint at = press + distance;
        QTest::mouseMove(window, at);
        const QPointF under = PictureUnder(window_.get(), probe.PicSrcFrame(), view, at);
        EXPECT_LE(std::abs(under.x() - grabbed.x()), 0.5) << distance.x() << "," << distance.y();
        EXPECT_LE(std::abs(under.y() - grabbed.y()), 0.5) << distance.x() << "," << distance.y();
        EXPECT_EQ(probe.PicDst()->Place(), view->Place()) << "both pictures move together";
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, press);
    EXPECT_EQ(WrongBlocks(Shot(), probe.PicSrcFrame(), view), 0);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    UseOffscreenScreen(kSetting.screen.width(), kSetting.screen.height());
    qputenv("QT_SCALE_FACTOR", kSetting.scale);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
