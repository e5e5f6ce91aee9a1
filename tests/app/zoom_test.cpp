// Zoom and flip of the 1:1 view and the status text: the arithmetic on its own (steps,
// limits, the point that stays under the pointer, the drawing at and below 1, the run
// statistics), and the real window on the offscreen platform driven by Ctrl+wheel, keys
// and the pointer over the real effect library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "bitmapsection.h"
#include "frmtest.h"
#include "frmtestprobe.h"
#include "picture.h"
#include "runstatistics.h"
#include "viewport.h"
#include "zoom.h"

namespace {

TEST(ZoomSteps, StepsStopAtOneAndStayBetweenFitAndThirtyTwo) {
    const double fit = zoom::Smallest(QSize(4000, 3000), QSize(750, 650));
    EXPECT_DOUBLE_EQ(fit, 750.0 / 4000);
    EXPECT_EQ(zoom::Smallest(QSize(300, 200), QSize(750, 650)), 1) << "fits already";
    EXPECT_EQ(zoom::Stepped(1, 1, fit), 1.25);
    EXPECT_EQ(zoom::Stepped(1, 100, fit), zoom::kLargest);
    EXPECT_EQ(zoom::Stepped(1, -100, fit), fit);
    EXPECT_EQ(zoom::Stepped(1, -1, 1), 1) << "no zooming out of a picture that fits";
    // From the fitted size, whose factor is no power of the step, stepping in meets 1.
    double f = fit;
    int steps = 0;
    while (f < 1) f = zoom::Stepped(f, 1, fit), ++steps;
    EXPECT_EQ(f, 1);
    EXPECT_EQ(steps, 8);  // 0.1875 * 1.25^8 = 1.12
    // In and out again by as many steps lands on 1 exactly.
    EXPECT_EQ(zoom::Stepped(zoom::Stepped(1, 7, fit), -7, fit), 1);
}

TEST(ZoomSteps, ThePicturePixelUnderTheAnchorStaysThere) {
    const QSize frame(750, 650);
    for (const QPointF anchor : {QPointF(0.5, 0.5), QPointF(123.25, 400.75), QPointF(749, 649)}) {
        QPointF corner(-25, 25);
        double factor = 1;
        const auto under = [&] {
            return QPoint(zoom::PicturePixel(int(anchor.x()), factor, corner.x()),
                          zoom::PicturePixel(int(anchor.y()), factor, corner.y()));
        };
        const QPoint first = under();
        for (int step : {1, 1, 1, 5, 7, -3, -1, 2, -12}) {
            const double to = zoom::Stepped(factor, step, zoom::Smallest({800, 600}, frame));
            corner = zoom::About(corner, factor, to, anchor);
            factor = to;
            EXPECT_EQ(under(), first) << anchor.x() << " at " << factor;
        }
    }
}

TEST(RunStatisticsTable, LastMedianLeastAndCount) {
    struct Case {
        std::vector<API::TimeValue> times;
        RunStatistics expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 0, 0}},
        {{7}, {7, 7, 7, 1}},
        {{30, 10, 20}, {20, 20, 10, 3}},
        {{40, 10, 30, 20}, {20, 25, 10, 4}},  // even count: the mean of the middle two
        {{15, 47, 16, 15, 90}, {90, 16, 15, 5}},
    };
    for (const Case& c : cases) {
        const RunStatistics s = Summarise(c.times);
        EXPECT_EQ(s.last, c.expected.last);
        EXPECT_EQ(s.median, c.expected.median);
        EXPECT_EQ(s.least, c.expected.least);
        EXPECT_EQ(s.count, c.expected.count);
    }
}

// A picture whose every pixel is different: B = x, G = y, R = x + y.
struct Numbered {
    Numbered(int w, int h) : width(w), height(h), stride((3 * w + 3) & ~3), bytes(stride * h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &bytes[y * stride + 3 * x];
                p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
            }
    }
    zoom::Pixels Pixels() const { return {bytes.data(), width, height, stride}; }
    int width, height, stride;
    std::vector<uint8_t> bytes;
};

TEST(ZoomDraw, AboveOneWholeBlocksBelowOneTheMeanOfWhatEachPixelCovers) {
    const Numbered picture(8, 6);
    // 4x, the corner at (3, 2): pixel (x, y) of the frame shows picture ((x-3)/4, (y-2)/4).
    const QRect covered = zoom::Covered({8, 6}, 4, QPointF(3, 2), {20, 20});
    EXPECT_EQ(covered, QRect(3, 2, 17, 18));
    auto out = platform::BitmapSection::Create(covered.width(), covered.height());
    zoom::Draw(picture.Pixels(), 4, QPointF(3, 2), covered, *out);
    for (int y = 0; y < covered.height(); ++y)
        for (int x = 0; x < covered.width(); ++x) {
            const uint8_t* p = out->Row(y) + 3 * x;
            ASSERT_EQ(p[0], x / 4) << x << "," << y;
            ASSERT_EQ(p[1], y / 4) << x << "," << y;
        }
    // 0.5x from the corner: each frame pixel is the mean of a 2 x 2 block.
    const QRect half = zoom::Covered({8, 6}, 0.5, QPointF(0, 0), {20, 20});
    EXPECT_EQ(half, QRect(0, 0, 4, 3));
    auto small = platform::BitmapSection::Create(4, 3);
    zoom::Draw(picture.Pixels(), 0.5, QPointF(0, 0), half, *small);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = small->Row(y) + 3 * x;
            // mean of 2x, 2x+1 is 2x + 0.5, rounded up.
            EXPECT_EQ(p[0], 2 * x + 1);
            EXPECT_EQ(p[1], 2 * y + 1);
            EXPECT_EQ(p[2], 2 * x + 2 * y + 1);
        }
}

// Below 1, against the mean taken pixel by pixel: every frame pixel, whatever the corner,
// the number of threads sharing the rows, and also where a frame pixel covers more rows
// than 16-bit sums hold.
TEST(ZoomDraw, TheMeanBelowOneIsExactForAnyCornerAndNumberOfThreads) {
    std::vector<uint8_t> bytes;
    const int width = 700, height = 600, stride = 3 * 700 + 4;
    bytes.resize(static_cast<size_t>(stride) * height);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const zoom::Pixels picture{bytes.data(), width, height, stride};
    struct Case {
        double factor;
        QPointF corner;
        int threads;
    };
    const Case cases[] = {
        {0.5, {0, 0}, 1},          {0.3, {3.3, -7.6}, 1},  {0.3, {3.3, -7.6}, 3},
        {0.0625, {-1.5, 2.25}, 2}, {1.0 / 300, {0, 0}, 1}, {1.0 / 300, {0.7, 0.2}, 2},
        {0.8, {-100.4, -55.9}, 4},
    };
    for (const Case& c : cases) {
        const QRect covered = zoom::Covered({width, height}, c.factor, c.corner, {750, 650});
        ASSERT_FALSE(covered.isEmpty());
        auto out = platform::BitmapSection::Create(covered.width(), covered.height());
        zoom::Draw(picture, c.factor, c.corner, covered, *out, c.threads);
        const auto span = [&](int frame, double corner, int side) {
            const int first = std::clamp(
                static_cast<int>(std::floor((frame - corner) / c.factor + 1e-9)), 0, side - 1);
            const int end =
                std::clamp(static_cast<int>(std::ceil((frame + 1 - corner) / c.factor - 1e-9)),
                           first + 1, side);
            return std::pair(first, end);
        };
        for (int y = 0; y < covered.height(); ++y) {
            const auto [top, bottom] = span(covered.top() + y, c.corner.y(), height);
            for (int x = 0; x < covered.width(); ++x) {
                const auto [left, right] = span(covered.left() + x, c.corner.x(), width);
                const uint32_t count = static_cast<uint32_t>((right - left) * (bottom - top));
                for (int channel = 0; channel < 3; ++channel) {
                    uint32_t sum = 0;
                    for (int py = top; py < bottom; ++py)
                        for (int px = left; px < right; ++px)
                            sum += bytes[static_cast<size_t>(py) * stride + 3 * px + channel];
                    ASSERT_EQ(out->Row(y)[3 * x + channel], (sum + count / 2) / count)
                        << "factor " << c.factor << " threads " << c.threads << " at " << x << ","
                        << y;
                }
            }
        }
    }
}

// The window over the real effect, started with the sample (800 x 600 in a 750 x 650 frame).
class Zoomed : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<FrmTest>();
        probe_ = std::make_unique<FrmTestProbe>(*window_);
        ASSERT_TRUE(window_->Load());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        probe_->StopWatchingFrame();
    }
    // Ctrl+wheel over the source view at `at` (frame pixels), `notches` notches.
    void Wheel(QPoint at, int notches) {
        ImageView* view = probe_->PicSrc();
        const QPointF local = QPointF(at - view->Place().topLeft());
        QWheelEvent event(local, view->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    // BGR of what a view shows at a frame pixel.
    static std::array<int, 3> At(ImageView* view, QPoint frame) {
        const QPoint p = frame - view->Place().topLeft();
        const uint8_t* b = view->PixelAt(p.x(), p.y());
        return {b[0], b[1], b[2]};
    }
    std::array<int, 3> Source(QPoint pixel) const {
        const Cimage& src = *probe_->SrcImage();
        const uint8_t* b = src.Pointer() + pixel.y() * src.Stride() + 3 * pixel.x();
        return {b[0], b[1], b[2]};
    }
    std::unique_ptr<FrmTest> window_;
    std::unique_ptr<FrmTestProbe> probe_;
};

TEST_F(Zoomed, CtrlWheelKeepsThePixelUnderThePointerAndBothViewsLocked) {
    const QPoint pointer(300, 200);
    const QPoint under = pointer - probe_->PicSrc()->Place().topLeft();
    const std::array<int, 3> before = At(probe_->PicSrc(), pointer);
    ASSERT_EQ(before, Source(under));
    for (int notches : {1, 3, 4}) {
        Wheel(pointer, notches);
        EXPECT_EQ(At(probe_->PicSrc(), pointer), before) << probe_->Zoom();
        EXPECT_EQ(probe_->PicSrc()->Place(), probe_->PicDst()->Place());
        EXPECT_TRUE(probe_->Status().contains(QStringLiteral("zoom")))
            << probe_->Status().toStdString();
    }
    EXPECT_DOUBLE_EQ(probe_->Zoom(), std::pow(1.25, 8));
    // Each frame pixel shows the picture pixel under its centre: blocks of 5 or 6.
    ImageView* view = probe_->PicSrc();
    const int row = zoom::PicturePixel(100, probe_->Zoom(), probe_->Corner().y());
    std::map<int, int> widths;
    for (int x = 0; x < 60; ++x) {
        const int column = zoom::PicturePixel(x, probe_->Zoom(), probe_->Corner().x());
        ASSERT_EQ(At(view, {x, 100}), Source({column, row})) << x;
        ++widths[column];
    }
    widths.erase(widths.begin());
    widths.erase(std::prev(widths.end()));
    for (const auto& [column, width] : widths) EXPECT_TRUE(width == 5 || width == 6) << width;
    // The plain wheel does not zoom.
    QWheelEvent plain(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &plain);
    EXPECT_DOUBLE_EQ(probe_->Zoom(), std::pow(1.25, 8));
}

TEST_F(Zoomed, KeysZoomAboutTheCentreUpToThirtyTwoAndCtrl0GoesBackToOneToOne) {
    const QRect centred = probe_->PicSrc()->Place();
    QTest::keyClick(window_.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(probe_->Zoom(), 1.25);
    for (int i = 0; i < 30; ++i) QTest::keyClick(window_.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(probe_->Zoom(), 32);
    // The sample starts centred at (-25, 25): the frame's centre stays on picture pixel
    // (400, 300) all the way in.
    EXPECT_EQ(At(probe_->PicSrc(), {375, 325}), Source({400, 300}));
    EXPECT_EQ(At(probe_->PicSrc(), {375 + 31 - 8, 325}), Source({400, 300})) << "32 wide";
    QTest::keyClick(window_.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(probe_->Zoom(), 1);
    EXPECT_EQ(probe_->PicSrc()->Place(), centred);
    // Out to the fitted size and no further: the whole picture in the frame.
    for (int i = 0; i < 5; ++i) QTest::keyClick(window_.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(probe_->Zoom(), 750.0 / 800);
    EXPECT_EQ(probe_->PicSrc()->Place().width(), 750);
}

TEST_F(Zoomed, DragPansBothZoomedViewsAndFStaysAtTheSamePlace) {
    Wheel({375, 325}, 4);
    ImageView* src = probe_->PicSrc();
    const QPointF corner = probe_->Corner();
    QTest::mousePress(src, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(230, 190), src->mapToGlobal(QPointF(230, 190)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(src, &move);
    QTest::mouseRelease(src, Qt::LeftButton, Qt::NoModifier, QPoint(230, 190));
    EXPECT_EQ(probe_->Corner(), corner + QPointF(30, -10));
    EXPECT_EQ(probe_->PicDst()->Place(), src->Place());

    // The result view shows the result; F shows the source there, pixel for pixel.
    const QPoint spot(400, 300);
    EXPECT_NE(At(probe_->PicDst(), spot), At(src, spot));
    QTest::keyClick(window_.get(), Qt::Key_F);
    EXPECT_TRUE(probe_->Flipped());
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("right: source")));
    for (const QPoint p : {QPoint(0, 0), spot, QPoint(749, 649)})
        EXPECT_EQ(At(probe_->PicDst(), p), At(src, p));
    // Switching to the preview and back keeps the flip.
    auto* preview = window_->findChild<QCheckBox*>(QStringLiteral("ChkPreview"));
    preview->click();
    EXPECT_EQ(At(probe_->PicDst(), {300, 200}), At(src, {300, 200}));
    preview->click();
    EXPECT_EQ(At(probe_->PicDst(), spot), At(src, spot));
    QTest::keyClick(window_.get(), Qt::Key_F);
    EXPECT_FALSE(probe_->Flipped());
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("right: result")));
    EXPECT_NE(At(probe_->PicDst(), spot), At(src, spot));
}

// What the frames show on the screen, pixel for pixel, against the pictures themselves: at
// 1:1 (also dragged and panned, where a view's surface holds only the part its frame
// shows), zoomed in and out, flipped and in the preview. The picture is larger than the
// frames and no two of its pixels are alike.
TEST_F(Zoomed, EveryFramePixelShowsThePicturePixelItsPlaceAndZoomSay) {
    const QSize size(1000, 800);
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x >> 8) * 16 + (y >> 8), y & 255, x & 255));
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    const platform::Picture picture(image);
    probe_->SrcImage()->LoadPictureFromStdPicture(&picture);
    probe_->DstImage()->LoadPictureFromStdPicture(&picture);
    ASSERT_TRUE(probe_->ApplyEffect());
    probe_->DrawImages();
    ASSERT_EQ(probe_->PicSrc()->Place().size(), size);

    auto* preview = window_->findChild<QCheckBox*>(QStringLiteral("ChkPreview"));
    QWindow* window = window_->windowHandle();
    const QPoint centre = probe_->PicSrcFrame()->geometry().center();
    const auto drag = [&](QPoint by) {
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        QTest::mouseMove(window, centre + by / 2);
        QTest::mouseMove(window, centre + by);
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre + by);
    };
    const auto keys = [&](Qt::Key key, int times, Qt::KeyboardModifiers modifiers) {
        for (int i = 0; i < times; ++i) QTest::keyClick(window_.get(), key, modifiers);
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"at 1:1, centred", [] {}},
        {"dragged at 1:1",
         [&] {
             drag({-130, -70});
         }},
        {"panned at 1:1",
         [&] {
             probe_->PicSrc()->setFocus();
             QTest::keyClick(probe_->PicSrc(), Qt::Key_Right);
             QTest::keyClick(probe_->PicSrc(), Qt::Key_Up);
         }},
        {"flipped at 1:1", [&] { keys(Qt::Key_F, 1, {}); }},
        {"zoomed in",
         [&] {
             keys(Qt::Key_F, 1, {});
             keys(Qt::Key_Plus, 2, Qt::ControlModifier);
         }},
        {"zoomed in and dragged",
         [&] {
             drag({45, -20});
         }},
        {"zoomed out",
         [&] {
             keys(Qt::Key_0, 1, Qt::ControlModifier);
             keys(Qt::Key_Minus, 4, Qt::ControlModifier);
         }},
        {"zoomed out and flipped", [&] { keys(Qt::Key_F, 1, {}); }},
        {"in the preview", [&] { preview->click(); }},
        {"back at 1:1 from the preview",
         [&] {
             keys(Qt::Key_F, 1, {});
             preview->click();
         }},
    };
    const QColor viewport = probe_->PicSrcFrame()->palette().color(QPalette::Window);
    const QColor base = probe_->PicSrc()->palette().color(QPalette::Base);
    for (const auto& [name, act] : steps) {
        act();
        const QImage shot = window_->grab().toImage();
        const double factor = probe_->Zoom();
        const QSize frame(probe_->PicSrcFrame()->InnerWidth(),
                          probe_->PicSrcFrame()->InnerHeight());
        const QRect covered = zoom::Covered(size, factor, probe_->Corner(), frame);
        const std::pair<Viewport*, const Cimage*> frames[] = {
            {probe_->PicSrcFrame(), probe_->SrcImage().get()},
            {probe_->PicDstFrame(),
             probe_->Flipped() ? probe_->SrcImage().get() : probe_->DstImage().get()}};
        for (const auto& [view, shown] : frames) {
            const Cimage& pic = *shown;
            const auto bgr = [&](int x, int y) {
                const uint8_t* p = pic.Pointer() + y * pic.Stride() + 3 * x;
                return QColor(p[2], p[1], p[0]);
            };
            // The drawing of the zoomed picture over the pixels it covers.
            std::unique_ptr<platform::BitmapSection> zoomed;
            if (factor != 1 && !preview->isChecked()) {
                zoomed = platform::BitmapSection::Create(covered.width(), covered.height());
                zoom::Draw({pic.Pointer(), pic.Width(), pic.Height(), pic.Stride()}, factor,
                           probe_->Corner(), covered, *zoomed);
            }
            const auto expected = [&](QPoint p) {
                if (preview->isChecked()) {
                    const QRect fitted = probe_->Preview();
                    if (!probe_->PicSrc()->Place().contains(p)) return viewport;
                    if (!fitted.contains(p)) return base;
                    return bgr((p.x() - fitted.x()) * size.width() / fitted.width(),
                               (p.y() - fitted.y()) * size.height() / fitted.height());
                }
                if (zoomed) {
                    if (!covered.contains(p)) return viewport;
                    const uint8_t* b = zoomed->Row(p.y() - covered.y()) + 3 * (p.x() - covered.x());
                    return QColor(b[2], b[1], b[0]);
                }
                const QPoint q = p - probe_->PicSrc()->Place().topLeft();
                if (!QRect(QPoint(0, 0), size).contains(q)) return viewport;
                return bgr(q.x(), q.y());
            };
            int wrong = 0;
            QPoint first;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    const QColor seen = shot.pixelColor(view->pos() + QPoint(x, y));
                    if (seen == expected({x, y})) continue;
                    if (wrong++ == 0) first = {x, y};
                }
            EXPECT_EQ(wrong, 0) << name << ", " << view->objectName().toStdString() << ", first at "
                                << first.x() << "," << first.y();
        }
    }
}

}  // namespace

namespace {

TEST_F(Zoomed, StatusShowsRunsOtherLengthAndTheValuesUnderThePointer) {
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("(1 run)")))
        << probe_->Status().toStdString();
    QTest::keyClick(window_.get(), Qt::Key_F5);
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("(2 runs)")));
    QTest::keyClick(window_.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("(23 runs)")));
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("21 runs: median ")));

    auto* bar = window_->findChild<QScrollBar*>(QStringLiteral("Radius"));
    bar->setValue(12);
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("result: length 8")));
    QTest::keyClick(window_.get(), Qt::Key_F5);
    EXPECT_FALSE(probe_->Status().contains(QStringLiteral("result: length")));
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("(1 run)"))) << "a new length starts over";
    // A series at a new length: the first run starts the times over, and all 21 count.
    bar->setValue(13);
    QTest::keyClick(window_.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(probe_->Status().contains(QStringLiteral("(21 runs) · 21 runs: median ")))
        << probe_->Status().toStdString();

    // The pointer over the result view at frame pixel (300, 200), zoomed: the source's
    // RGB and the result's grey of the picture pixel shown there.
    Wheel({300, 200}, 3);
    ImageView* dst = probe_->PicDst();
    const QPoint local = QPoint(300, 200) - dst->Place().topLeft();
    QMouseEvent hover(QEvent::MouseMove, QPointF(local), dst->mapToGlobal(QPointF(local)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dst, &hover);
    const QPoint pixel(zoom::PicturePixel(300, probe_->Zoom(), probe_->Corner().x()),
                       zoom::PicturePixel(200, probe_->Zoom(), probe_->Corner().y()));
    const std::array<int, 3> bgr = Source(pixel);
    const Cimage& dstImage = *probe_->DstImage();
    const int grey = dstImage.Pointer()[pixel.y() * dstImage.Stride() + 3 * pixel.x() + 1];
    const QString expected = QStringLiteral("x %1 y %2 · RGB %3 %4 %5 · grey %6")
                                 .arg(pixel.x())
                                 .arg(pixel.y())
                                 .arg(bgr[2])
                                 .arg(bgr[1])
                                 .arg(bgr[0])
                                 .arg(grey);
    EXPECT_TRUE(probe_->Status().endsWith(expected))
        << probe_->Status().toStdString() << " / " << expected.toStdString();
    // The label elides what does not fit and never grows over the window's edge.
    auto* label = window_->findChild<QLabel*>(QStringLiteral("LblStatus"));
    EXPECT_LE(label->geometry().right(), window_->width() - 15);
    EXPECT_GT(label->x(), bar->geometry().right() + 20);
}

}  // namespace

namespace {

TEST_F(Zoomed, AFocusedPictureTakesArrowsAndPlusMinusAndShowsItsFocus) {
    const QColor highlight = window_->palette().color(QPalette::Highlight);
    const auto framed = [&](QPoint at) {
        return window_->grab().toImage().pixelColor(at) == highlight;
    };
    ImageView* src = probe_->PicSrc();
    src->setFocus();
    EXPECT_TRUE(framed({6, 300})) << "left of the source frame";
    EXPECT_FALSE(framed({770, 300})) << "left of the result frame";

    QTest::keyClick(src, Qt::Key_Plus);
    EXPECT_EQ(probe_->Zoom(), 1.25);
    const QPointF corner = probe_->Corner();
    QTest::keyClick(src, Qt::Key_Right);
    EXPECT_EQ(probe_->Corner(), corner - QPointF(750 / 8, 0)) << "more of the right side";
    QTest::keyClick(src, Qt::Key_Down);
    EXPECT_EQ(probe_->Corner(), QPointF(corner.x() - 750 / 8, 650 - 750))
        << "down to the bottom edge and no further";
    EXPECT_EQ(probe_->PicDst()->Place(), src->Place());
    QTest::keyClick(src, Qt::Key_Minus);
    EXPECT_EQ(probe_->Zoom(), 1);
    // At 1:1 the arrows move both whole pictures, never past the frame's edge.
    for (int i = 0; i < 5; ++i) QTest::keyClick(probe_->PicDstFrame(), Qt::Key_Left);
    EXPECT_EQ(src->Left(), 0);
    EXPECT_EQ(probe_->PicDst()->Left(), 0);

    auto* bar = window_->findChild<QWidget*>(QStringLiteral("Radius"));
    bar->setFocus();
    EXPECT_TRUE(framed(bar->geometry().topLeft() + QPoint(-2, 10))) << "the bar shows its focus";
    EXPECT_FALSE(framed({6, 300}));

    QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window_->isVisible()) << "Ctrl+Q closes the window";
}

}  // namespace

namespace {

// The event loop keeps running while a large picture is decoded: a timer ticks meanwhile,
// and each tick finds the controls disabled and the status text saying what goes on.
TEST_F(Zoomed, OpeningALargePictureLeavesTheEventLoopRunning) {
    auto* open = window_->findChild<QWidget*>(QStringLiteral("CmdOpen"));
    int busyTicks = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const bool busy =
            !open->isEnabled() &&
            probe_->Status().startsWith(QStringLiteral("opening photo-4000x3000.jpg")) &&
            QGuiApplication::overrideCursor() != nullptr;
        if (busy) ++busyTicks;
    });
    ticker.start();
    ASSERT_TRUE(
        probe_->OpenPicture(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg")));
    EXPECT_GT(busyTicks, 0);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(probe_->Status().contains(QStringLiteral("opening")));
    EXPECT_EQ(probe_->SrcImage()->Width(), 4000);
}

}  // namespace

namespace {

// Running the effect on a large picture, and drawing it far below 1, leave the event loop
// running too: a timer ticks while F5 runs and while the zoom steps out to the fitted size,
// and finds the window busy saying so; the time in the caption is the call's own, and the
// views show the new drawing once the work ends.
TEST_F(Zoomed, RunningAndDrawingALargePictureLeaveTheEventLoopRunning) {
    ASSERT_TRUE(
        probe_->OpenPicture(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg")));
    auto* run = window_->findChild<QWidget*>(QStringLiteral("Command1"));
    QStringList seen;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!run->isEnabled() && QGuiApplication::overrideCursor() != nullptr)
            seen << probe_->Status().section(QStringLiteral(" …"), 0, 0);
    });
    ticker.start();
    QTest::keyClick(window_.get(), Qt::Key_F5);
    for (int i = 0; i < 8; ++i) QTest::keyClick(window_.get(), Qt::Key_Minus, Qt::ControlModifier);
    ticker.stop();
    EXPECT_TRUE(seen.contains(QStringLiteral("running the effect")))
        << seen.join(',').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("drawing"))) << seen.join(',').toStdString();
    EXPECT_TRUE(run->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral(" ms")));
    EXPECT_DOUBLE_EQ(probe_->Zoom(), 750.0 / 4000);
    // Both views took their new surfaces, placed where the picture lies in the frame.
    const QRect covered = zoom::Covered({4000, 3000}, probe_->Zoom(), probe_->Corner(), {750, 650});
    for (const auto& [view, image] : {std::pair(probe_->PicSrc(), probe_->SrcImage()),
                                      std::pair(probe_->PicDst(), probe_->DstImage())}) {
        EXPECT_EQ(view->Place(), covered);
        auto drawn = platform::BitmapSection::Create(covered.width(), covered.height());
        zoom::Draw({image->Pointer(), image->Width(), image->Height(), image->Stride()},
                   probe_->Zoom(), probe_->Corner(), covered, *drawn);
        ASSERT_EQ(view->SurfaceRect(), QRect(QPoint(0, 0), covered.size()));
        for (int y = 0; y < covered.height(); ++y)
            ASSERT_EQ(std::memcmp(view->PixelAt(0, y), drawn->Row(y), 3 * covered.width()), 0) << y;
    }
}

// Started with a picture named, the window is there before the picture is opened and
// fills in once the event loop has opened it.
TEST(StartUp, TheWindowShowsAtOnceAndFillsInWhenThePictureIsReady) {
    FrmTest window;
    FrmTestProbe probe(window);
    ASSERT_TRUE(
        window.LoadAfterShow(QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg")));
    window.show();
    EXPECT_NE(probe.SrcImage()->Width(), 4000) << "not opened before the event loop runs";
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessorin"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return probe.SrcImage()->Width() == 4000 &&
                   window.windowTitle().endsWith(QStringLiteral(" ms"));
        },
        20'000));
    EXPECT_EQ(probe.PicSrc()->Place().size(), QSize(4000, 3000));
}

}  // namespace
