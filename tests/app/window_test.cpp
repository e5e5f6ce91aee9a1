// The main window on the offscreen platform with real widgets: layout and controls, the
// effect call (through a recording stand-in library), the result display, drag panning,
// shutdown, a failing effect, and an error that ends the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "application.h"
#include "frmtest.h"
#include "frmtestprobe.h"
#include "keytable.h"
#include "picture.h"
#include "recording.h"
#include "screenmetrics.h"
#include "scripteddialogs.h"
#include "standin.h"

namespace {

// BGR bytes of view pixel (x, y) in the view's off-screen surface, which holds the part of
// the view its frame shows.
std::array<int, 3> SurfacePixel(ImageView* view, int x, int y) {
    EXPECT_TRUE(view->SurfaceRect().contains(x, y)) << x << "," << y << " is not shown";
    if (!view->SurfaceRect().contains(x, y)) return {-1, -1, -1};
    const uint8_t* p = view->PixelAt(x, y);
    return {p[0], p[1], p[2]};
}

// Every pixel of row y that the view's surface holds shows the picture's pixel there.
bool ShowsRow(ImageView* view, const Cimage& picture, int y) {
    const QRect held = view->SurfaceRect();
    return !held.isEmpty() && std::memcmp(view->PixelAt(held.left(), y),
                                          picture.PixelAt(held.left(), y), 3 * held.width()) == 0;
}

std::array<int, 3> Background(ImageView* view) {
    const QColor c = view->palette().color(QPalette::Base);
    return {c.blue(), c.green(), c.red()};
}

// A started window over the recording library, on a screen of `twips` per pixel.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRecorded();
        platform::SetTwipsPerPixel(twips_, twips_);
        window_ = std::make_unique<FrmTest>(QStringList{kRecordingDir}, dialogs_);
        probe_ = std::make_unique<FrmTestProbe>(*window_);
    }
    void TearDown() override {
        probe_.reset();
        window_.reset();
        platform::SetTwipsPerPixel(std::nullopt, std::nullopt);
    }
    void Start(const QString& picture = {}) {
        ASSERT_TRUE(window_->Load(picture));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        // No window manager frames the window here: the test calls KeepOnScreen itself, so
        // nothing moves the window behind its back.
        probe_->StopWatchingFrame();
    }
    template <class T>
    T* Control(const char* name) {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }

    float twips_ = 15.f;
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<FrmTest> window_;
    std::unique_ptr<FrmTestProbe> probe_;
};

struct Placement {
    const char* name;
    QRect rect;
};

TEST_F(Window, ControlsHaveTheirPlacesCaptionsAndTabOrder) {
    EXPECT_EQ(window_->size(), QSize(1537, 712));
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "the user cannot resize it";
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tessorin"));
    const QList<QSize> iconSizes = window_->windowIcon().availableSizes();
    for (int side : {16, 32, 48}) EXPECT_TRUE(iconSizes.contains(QSize(side, side))) << side;

    for (const Placement& p :
         {Placement{"PicSrcFrame", {8, 8, 750, 650}}, Placement{"PicSrc", {-28, 16, 800, 600}},
          Placement{"PicDstFrame", {772, 8, 750, 650}}, Placement{"PicDst", {52, 0, 800, 600}},
          Placement{"CmdOpen", {12, 670, 67, 25}}, Placement{"CmdSave", {80, 670, 65, 25}},
          Placement{"Command1", {146, 670, 65, 25}}, Placement{"ChkPreview", {230, 672, 83, 23}},
          Placement{"Radius", {380, 674, 249, 25}}}) {
        QWidget* w = Control<QWidget>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
        EXPECT_TRUE(w->isEnabled()) << p.name;
    }
    EXPECT_EQ(Control<QLabel>("LblInfo0")->x(), 320);
    EXPECT_EQ(Control<QLabel>("LblInfo1")->x(), 636);

    EXPECT_EQ(Control<QPushButton>("CmdOpen")->text(), QStringLiteral("选择图像"));
    EXPECT_EQ(Control<QPushButton>("CmdSave")->text(), QStringLiteral("保存图像"));
    EXPECT_EQ(Control<QPushButton>("Command1")->text(), QStringLiteral("更新图像"));
    EXPECT_EQ(Control<QCheckBox>("ChkPreview")->text(), QStringLiteral(" 完整预览"));
    EXPECT_FALSE(Control<QCheckBox>("ChkPreview")->isChecked());
    EXPECT_EQ(Control<QLabel>("LblInfo0")->text(), QStringLiteral("线条长度"));
    EXPECT_EQ(Control<QLabel>("LblInfo1")->text(), QStringLiteral("8"));
    for (const char* button : {"CmdOpen", "CmdSave", "Command1"}) {
        EXPECT_FALSE(Control<QPushButton>(button)->isDefault()) << button;
        EXPECT_FALSE(Control<QPushButton>(button)->autoDefault()) << button;
    }

    // Tab order: each picture is one stop, its frame; the labels never take the focus.
    QStringList chain;
    QWidget* w = Control<QWidget>("CmdOpen");
    do {
        if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != Control<QWidget>("CmdOpen"));
    EXPECT_EQ(chain.join(QLatin1Char(' ')).toStdString(),
              QStringLiteral("CmdOpen CmdSave PicSrcFrame PicDstFrame ChkPreview Radius Command1")
                  .toStdString());
    EXPECT_EQ(Control<QLabel>("LblInfo1")->focusPolicy(), Qt::NoFocus);

    ConfigureApplication(*qApp);
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.00"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tessorin"));
}

TEST_F(Window, StartUpRunsTheEffectOnceOverBothBuffersAndUpdateRunsItAgain) {
    Start();
    auto* radius = Control<QScrollBar>("Radius");
    auto* label = Control<QLabel>("LblInfo1");
    EXPECT_EQ(radius->minimum(), 6);
    EXPECT_EQ(radius->maximum(), 20);
    EXPECT_EQ(radius->singleStep(), 1);
    EXPECT_EQ(radius->value(), 8);

    std::vector<RecordedCall> calls = Recorded();
    ASSERT_EQ(calls.size(), 1u);
    const ImageDescriptor& src = calls[0].src;
    const ImageDescriptor& dst = calls[0].dst;
    EXPECT_EQ(src.Width, 800);
    EXPECT_EQ(src.Height, 600);
    EXPECT_EQ(src.Stride, 2400);
    EXPECT_EQ(src.Channels, 3);
    EXPECT_EQ(src.Reserved1, 0);
    EXPECT_EQ(src.Reserved2, 0);
    EXPECT_EQ(src.Pointer, probe_->SrcImage()->Pointer());
    EXPECT_EQ(dst.Pointer, probe_->DstImage()->Pointer());
    EXPECT_NE(src.Pointer, dst.Pointer);
    // The result's record is the source's with only Pointer replaced.
    EXPECT_EQ(
        std::tie(dst.Width, dst.Height, dst.Stride, dst.Channels, dst.Reserved1, dst.Reserved2),
        std::tie(src.Width, src.Height, src.Stride, src.Channels, src.Reserved1, src.Reserved2));
    EXPECT_EQ(calls[0].lineLength, 8);
    EXPECT_EQ(calls[0].directions, 8);
    EXPECT_TRUE(window_->windowTitle().startsWith(QStringLiteral("算法用时 ")));
    EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral(" ms")));
    // The result view shows the first call's pattern (blue 8, green 1, red 0xA5), in the
    // corners the frame shows: the sample lies at (-25, 25).
    const std::array<int, 3> first{8, 1, 0xA5};
    EXPECT_EQ(SurfacePixel(probe_->PicDst(), 25, 0), first);
    EXPECT_EQ(SurfacePixel(probe_->PicDst(), 774, 599), first);

    // The label follows the bar at once; the effect waits for the button.
    const QString title = window_->windowTitle();
    const int labelWidth = label->width();
    radius->setValue(12);
    EXPECT_EQ(label->text(), QStringLiteral("12"));
    EXPECT_GT(label->width(), labelWidth);
    EXPECT_EQ(label->x(), 636);
    EXPECT_GE(label->x(), radius->geometry().right() + 1) << "never over the bar";
    radius->setSliderDown(true);
    radius->setSliderPosition(15);
    EXPECT_EQ(label->text(), QStringLiteral("15"));
    radius->setSliderPosition(12);
    radius->setSliderDown(false);
    EXPECT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(SurfacePixel(probe_->PicDst(), 25, 0), first);
    EXPECT_EQ(window_->windowTitle(), title);

    QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    calls = Recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].lineLength, 12);
    EXPECT_EQ(calls[1].src.Pointer, calls[0].src.Pointer) << "the same source again";
    const std::array<int, 3> second{12, 2, 0xA5};
    EXPECT_EQ(SurfacePixel(probe_->PicDst(), 25, 0), second);
    EXPECT_EQ(SurfacePixel(probe_->PicDst(), 774, 599), second);
    EXPECT_TRUE(ShowsRow(probe_->PicSrc(), *probe_->SrcImage(), 0));
}

// A screen so coarse that the sample measures less than a pixel: both imports fail.
TEST_F(Window, FailedSampleImportLeavesBothViewsEmptyAndTheProgramRunning) {
    platform::SetTwipsPerPixel(1e9f, 1e9f);
    Start();
    EXPECT_EQ(probe_->SrcImage()->handle(), nullptr);
    EXPECT_EQ(probe_->DstImage()->handle(), nullptr);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tessorin"));
    EXPECT_TRUE(dialogs_->messages.empty());
    for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()}) {
        EXPECT_EQ(view->Picture(), nullptr);
        const QRect held = view->SurfaceRect();
        ASSERT_FALSE(held.isEmpty());
        for (int y = held.top(); y <= held.bottom(); y += 7)
            for (int x = held.left(); x <= held.right(); x += 7)
                ASSERT_EQ(SurfacePixel(view, x, y), Background(view)) << x << "," << y;
    }
}

TEST_F(Window, NoEffectCallWithoutSourcePictureOrResultMemory) {
    Start();
    const QString title = window_->windowTitle();
    probe_->DstImage()->DisposeResource();
    QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    probe_->SrcImage()->DisposeResource();
    QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(Recorded().size(), 1u);
    EXPECT_EQ(window_->windowTitle(), title);
    EXPECT_TRUE(dialogs_->messages.empty());
}

// Caption after a run timed by a 10 MHz counter that advances `counts` between the two
// readings, in the user's locale.
struct CaptionCase {
    int64_t counts;
    QLocale::Language language;
    const char* caption;
};

class CaptionTable : public Window, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionTable, ShowsTheTimeWithTheUsersDecimalSeparator) {
    const CaptionCase c = GetParam();
    int64_t now = 1'000'000;
    API::SetClockSources({[](int64_t* f) {
                              *f = 10'000'000;
                              return true;
                          },
                          [&now, &c](int64_t* counts) {
                              *counts = now;
                              now += c.counts;
                              return true;
                          },
                          [] { return uint32_t{0}; }});
    QLocale::setDefault(QLocale(c.language));
    Start();
    QLocale::setDefault(QLocale::c());
    API::SetClockSources(API::SystemClockSources());
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8(c.caption));
}

INSTANTIATE_TEST_SUITE_P(
    Times, CaptionTable,
    ::testing::Values(CaptionCase{351'234, QLocale::English, "算法用时 35.1234 ms"},
                      CaptionCase{160'000, QLocale::English, "算法用时 16 ms"},
                      CaptionCase{625, QLocale::English, "算法用时 0.0625 ms"},
                      CaptionCase{0, QLocale::English, "算法用时 0 ms"},
                      CaptionCase{-125'000, QLocale::English, "算法用时 -12.5 ms"},
                      CaptionCase{125'000, QLocale::German, "算法用时 12,5 ms"}));

// Rows [top, bottom) of a surface all hold the background colour.
bool BackgroundRows(ImageView* view, int top, int bottom) {
    const std::array<int, 3> bg = Background(view);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < view->width(); ++x)
            if (SurfacePixel(view, x, y) != bg) return false;
    return true;
}

TEST_F(Window, PreviewFitsBothPicturesAndUncheckingCentresThemAgain) {
    Start();
    for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()})
        EXPECT_EQ(view->geometry(), QRect(-25, 25, 800, 600));

    auto* preview = Control<QCheckBox>("ChkPreview");
    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_TRUE(preview->isChecked());
    EXPECT_EQ(probe_->Preview(), QRect(0, 75, 600, 450));
    const Cimage& src = *probe_->SrcImage();
    for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()}) {
        EXPECT_EQ(view->geometry(), QRect(0, 0, 600, 600));
        EXPECT_TRUE(BackgroundRows(view, 0, 75));
        EXPECT_TRUE(BackgroundRows(view, 525, 600));
        EXPECT_FALSE(BackgroundRows(view, 75, 76));
        EXPECT_FALSE(BackgroundRows(view, 524, 525));
    }
    // Nearest-neighbour scaling: preview pixel (x, y) is source pixel (x * 4/3, (y - 75) * 4/3).
    for (QPoint p : {QPoint(0, 75), QPoint(599, 524), QPoint(300, 300)}) {
        const uint8_t* s = src.Pointer() + (p.y() - 75) * 4 / 3 * src.Stride() + p.x() * 4 / 3 * 3;
        EXPECT_EQ(SurfacePixel(probe_->PicSrc(), p.x(), p.y()),
                  (std::array<int, 3>{s[0], s[1], s[2]}));
        EXPECT_EQ(SurfacePixel(probe_->PicDst(), p.x(), p.y()), (std::array<int, 3>{8, 1, 0xA5}));
    }

    // Update in the preview draws the new result into the same rectangle only.
    Control<QScrollBar>("Radius")->setValue(9);
    QTest::mouseClick(Control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(SurfacePixel(probe_->PicDst(), 300, 300), (std::array<int, 3>{9, 2, 0xA5}));
    EXPECT_TRUE(BackgroundRows(probe_->PicDst(), 0, 75));

    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_FALSE(preview->isChecked());
    for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()})
        EXPECT_EQ(view->geometry(), QRect(-25, 25, 800, 600));
    for (int y : {0, 599}) EXPECT_TRUE(ShowsRow(probe_->PicSrc(), src, y)) << y;
}

struct CentreCase {
    int width, height;
    QPoint offset;
};

class CentreTable : public Window, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(CentreTable, HalfPixelOffsetsGoToTheEvenPixel) {
    Start();
    const CentreCase c = GetParam();
    QImage image(c.width, c.height, QImage::Format_RGB888);
    image.fill(Qt::darkCyan);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    const platform::Picture picture(image);
    probe_->SrcImage()->LoadPictureFromStdPicture(&picture);
    probe_->DstImage()->LoadPictureFromStdPicture(&picture);
    probe_->DrawImages();
    for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()})
        EXPECT_EQ(view->geometry(), QRect(c.offset, QSize(c.width, c.height)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CentreTable,
                         ::testing::Values(CentreCase{800, 600, {-25, 25}},
                                           CentreCase{801, 601, {-26, 24}},  // -25.5, 24.5
                                           CentreCase{803, 603, {-26, 24}},  // -26.5, 23.5
                                           CentreCase{400, 300, {175, 175}},
                                           CentreCase{750, 650, {0, 0}}));

// One drag: buttons pressed at a point of a view, then pointer moves by the given
// distances from that point, each followed by the expected offset of both views.
struct Step {
    QPoint distance;
    QPoint offset;
};

struct DragCase {
    const char* name;
    float twips;  // 12: the sample is 1000 x 750, larger than the viewport on both axes
    bool onResult;
    bool preview;
    std::vector<Qt::MouseButton> buttons;
    std::vector<Step> steps;
};

class DragTable : public Window, public ::testing::WithParamInterface<DragCase> {
protected:
    void SetUp() override {
        twips_ = GetParam().twips;
        Window::SetUp();
    }
};

TEST_P(DragTable, BothViewsMoveWithinTheLimits) {
    const DragCase c = GetParam();
    Start();
    if (c.preview) QTest::mouseClick(Control<QCheckBox>("ChkPreview"), Qt::LeftButton);
    QWindow* window = window_->windowHandle();
    const QPoint frame =
        (c.onResult ? Control<QWidget>("PicDstFrame") : Control<QWidget>("PicSrcFrame"))->pos();
    const QPoint press = frame + QPoint(200, 200);
    const QPoint before = probe_->DragStart();
    for (Qt::MouseButton b : c.buttons) QTest::mousePress(window, b, {}, press);
    const bool left = c.buttons.front() == Qt::LeftButton;
    // The press point in the view's own coordinates; only a left press records it.
    const QPoint view =
        (c.onResult ? probe_->PicDst() : probe_->PicSrc())->mapFrom(window_.get(), press);
    EXPECT_EQ(probe_->DragStart(), left ? view : before);

    for (const Step& s : c.steps) {
        QTest::mouseMove(window, press + s.distance);
        EXPECT_EQ(probe_->PicSrc()->pos(), s.offset)
            << "after moving by " << s.distance.x() << "," << s.distance.y();
        EXPECT_EQ(probe_->PicDst()->pos(), s.offset);
    }
    for (auto it = c.buttons.rbegin(); it != c.buttons.rend(); ++it)
        QTest::mouseRelease(window, *it, {}, press + c.steps.back().distance);
    EXPECT_TRUE(dialogs_->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DragTable,
    ::testing::Values(
        // 1000 x 750 in 750 x 650: centred at (-125, -50); ends at (-250, -100).
        DragCase{"RightClampsAtZero",
                 12.f,
                 false,
                 false,
                 {Qt::LeftButton},
                 {{{100, 0}, {-25, -50}},
                  {{200, 0}, {0, -50}},
                  {{700, 0}, {0, -50}},
                  {{80, 0}, {-45, -50}}}},
        DragCase{"LeftStopsAtTheEndAndRefusesOvershoot",
                 12.f,
                 false,
                 false,
                 {Qt::LeftButton},
                 {{{-100, 0}, {-225, -50}}, {{-130, 0}, {-225, -50}}, {{-125, 0}, {-250, -50}}}},
        DragCase{"VerticalLikewise",
                 12.f,
                 false,
                 false,
                 {Qt::LeftButton},
                 {{{0, 30}, {-125, -20}},
                  {{0, 60}, {-125, 0}},
                  {{0, -60}, {-125, 0}},
                  {{0, -50}, {-125, -100}}}},
        DragCase{"BothAxesAtOnceOutsideTheViewport",
                 12.f,
                 false,
                 false,
                 {Qt::LeftButton},
                 {{{-110, -40}, {-235, -90}}, {{600, 500}, {0, 0}}}},
        DragCase{"OnTheResultLikeOnTheSource",
                 12.f,
                 true,
                 false,
                 {Qt::LeftButton},
                 {{{-100, 30}, {-225, -20}}, {{-130, -60}, {-225, -20}}}},
        // 800 x 600 at (-25, 25): the lower-than-viewport axis never moves.
        DragCase{"NarrowerAxisStays",
                 15.f,
                 false,
                 false,
                 {Qt::LeftButton},
                 {{{10, -40}, {-15, 25}}, {{-20, 40}, {-45, 25}}}},
        DragCase{"RightButtonMovesNothing",
                 12.f,
                 false,
                 false,
                 {Qt::RightButton},
                 {{{-50, -20}, {-125, -50}}}},
        DragCase{"MiddleButtonMovesNothing",
                 12.f,
                 true,
                 false,
                 {Qt::MiddleButton},
                 {{{-50, -20}, {-125, -50}}}},
        DragCase{"LeftWithRightHeldMovesNothing",
                 12.f,
                 false,
                 false,
                 {Qt::LeftButton, Qt::RightButton},
                 {{{-50, -20}, {-125, -50}}}},
        DragCase{"PreviewMovesNothingButRecordsThePress",
                 12.f,
                 false,
                 true,
                 {Qt::LeftButton},
                 {{{-50, -20}, {0, 0}}}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(Window, ShutdownDisposesBothBuffersAlsoWhenEmpty) {
    Start();
    std::shared_ptr<Cimage> src = probe_->SrcImage();
    std::shared_ptr<Cimage> dst = probe_->DstImage();
    ASSERT_NE(src->handle(), nullptr);
    EXPECT_TRUE(window_->close());
    for (const auto& buffer : {src, dst}) {
        EXPECT_EQ(buffer->handle(), nullptr);
        EXPECT_EQ(buffer->hdc(), nullptr);
        EXPECT_EQ(buffer->Width(), 0);
    }
    EXPECT_EQ(probe_->SrcImage(), nullptr);
    EXPECT_EQ(probe_->DstImage(), nullptr);

    // Shown again with buffers that are empty objects, and closed again.
    window_->show();
    probe_->ApplyEffect();  // creates both buffers, empty; runs nothing
    ASSERT_NE(probe_->SrcImage(), nullptr);
    EXPECT_TRUE(window_->close());
    EXPECT_EQ(probe_->SrcImage(), nullptr);
    EXPECT_EQ(probe_->DstImage(), nullptr);
    EXPECT_TRUE(dialogs_->messages.empty());
}

// The stand-in copies the source and inverts its top-left pixel, or fails with the status
// the test sets: a failure is reported, never shown or saved as a result.
TEST(WindowErrors, FailingEffectIsReportedAndLeavesNoStaleResult) {
    ASSERT_TRUE(SetStandInStatus(kStandInInvertOneDir, CORVEXA_ERR_OUT_OF_MEMORY));
    QTemporaryDir dir;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FrmTest window(QStringList{kStandInInvertOneDir}, dialogs);
    FrmTestProbe probe(window);
    auto click = [&window](const char* name) {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    };
    auto expectFailureReport = [&dialogs](std::size_t count, const char* reason) {
        ASSERT_EQ(dialogs->messages.size(), count);
        const Message& m = dialogs->messages.back();
        EXPECT_EQ(m.icon, QMessageBox::Critical);
        EXPECT_EQ(m.caption, QStringLiteral("Tessorin"));
        EXPECT_EQ(m.text, QStringLiteral("算法运行失败。"));
        EXPECT_TRUE(m.details.contains(QString::fromLatin1(reason))) << m.details.toStdString();
    };

    // The first run at start-up fails: no time, and the result is empty, not the source.
    ASSERT_TRUE(window.Load()) << "a failing effect does not end the program";
    EXPECT_EQ(window.windowTitle().toStdString(), "Tessorin");
    expectFailureReport(1, "scratch memory could not be obtained (status -10)");
    const Cimage& dst = *probe.DstImage();
    const std::array<int, 3> background = Background(probe.PicDst());
    EXPECT_EQ((std::array<int, 3>{dst.Pointer()[0], dst.Pointer()[1], dst.Pointer()[2]}),
              background);
    EXPECT_EQ(SurfacePixel(probe.PicDst(), 25, 0), background);
    EXPECT_EQ(SurfacePixel(probe.PicDst(), 774, 599), background);
    dialogs->saveAnswers.push_back(dir.filePath(QStringLiteral("result")));
    click("CmdSave");
    ASSERT_EQ(dialogs->messages.size(), 2u);
    EXPECT_EQ(dialogs->messages.back().text, QStringLiteral("图像保存失败。"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("result.png"))));

    // A run that succeeds shows its result and time.
    SetStandInStatus(kStandInInvertOneDir, CORVEXA_OK);
    click("Command1");
    const QString title = window.windowTitle();
    EXPECT_TRUE(title.startsWith(QStringLiteral("算法用时 "))) << title.toStdString();
    // The stand-in inverts the top-left pixel: the arrows bring the left edge into view.
    for (int i = 0; i < 3; ++i) QTest::keyClick(probe.PicSrcFrame(), Qt::Key_Left);
    ASSERT_EQ(probe.PicDst()->Left(), 0);
    const uint8_t* source = probe.SrcImage()->Pointer();
    const std::array<int, 3> inverted{255 - source[0], 255 - source[1], 255 - source[2]};
    EXPECT_EQ(SurfacePixel(probe.PicDst(), 0, 0), inverted);
    const std::vector<uint8_t> result(dst.PixelBytes().begin(), dst.PixelBytes().end());

    // A later failure keeps that result and its time.
    SetStandInStatus(kStandInInvertOneDir, CORVEXA_ERR_SIZE);
    click("Command1");
    SetStandInStatus(kStandInInvertOneDir, CORVEXA_OK);
    EXPECT_EQ(window.windowTitle().toStdString(), title.toStdString());
    expectFailureReport(3, "the picture size was not accepted (status -3)");
    EXPECT_TRUE(std::equal(result.begin(), result.end(), dst.PixelBytes().begin()));
    EXPECT_EQ(SurfacePixel(probe.PicDst(), 0, 0), inverted);
    dialogs->saveAnswers.push_back(dir.filePath(QStringLiteral("result")));
    click("CmdSave");
    EXPECT_EQ(dialogs->messages.size(), 3u);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("result.png"))).pixelColor(0, 0),
              QColor(inverted[2], inverted[1], inverted[0]));

    // A failure on a newly opened picture leaves no time of the previous picture behind.
    const QString opened = dir.filePath(QStringLiteral("other.bmp"));
    ASSERT_TRUE(QImage(QSize(5, 3), QImage::Format_RGB888).save(opened, "BMP"));
    SetStandInStatus(kStandInInvertOneDir, CORVEXA_ERR_OUT_OF_MEMORY);
    dialogs->openAnswers.push_back(opened);
    click("CmdOpen");
    SetStandInStatus(kStandInInvertOneDir, CORVEXA_OK);
    expectFailureReport(4, "scratch memory could not be obtained (status -10)");
    EXPECT_EQ(window.windowTitle().toStdString(), "Tessorin");
}

// First and last rows of `area` (window coordinates) holding dark pixels: where a text's
// glyphs are.
std::pair<int, int> InkRows(const QImage& shot, const QRect& area) {
    int first = -1, last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST_F(Window, LabelsStandOnTheLineOfTheCheckBoxCaption) {
    Start();
    auto* box = Control<QCheckBox>("ChkPreview");
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect caption = box->style()
                              ->subElementRect(QStyle::SE_CheckBoxContents, &option, box)
                              .translated(box->pos());
    const QImage shot = window_->grab().toImage();
    const auto [captionTop, captionBottom] = InkRows(shot, caption);
    const auto [labelTop, labelBottom] = InkRows(shot, Control<QLabel>("LblInfo0")->geometry());
    ASSERT_GE(captionTop, 0);
    ASSERT_GE(labelTop, 0);
    // Both are four CJK characters in the same font: their glyphs span the same rows.
    EXPECT_LE(std::abs(labelTop - captionTop), 1) << labelTop << " vs " << captionTop;
    EXPECT_LE(std::abs(labelBottom - captionBottom), 1) << labelBottom << " vs " << captionBottom;
    // The value label shares the band, also after it grows to two digits.
    auto* value = Control<QLabel>("LblInfo1");
    Control<QScrollBar>("Radius")->setValue(12);
    EXPECT_EQ(value->y(), Control<QLabel>("LblInfo0")->y());
    EXPECT_EQ(value->height(), Control<QLabel>("LblInfo0")->height());
    EXPECT_EQ(value->width(), value->sizeHint().width());
}

// Every binding of the key table is named where the user looks: in the tooltip of each
// control it belongs to, and in the key list that F1 and the right mouse button over a
// picture open; a key that works anywhere is a shortcut of the window.
TEST_F(Window, EveryKeyIsInTheTooltipsAndTheKeyListAndTabGoesLeftToRight) {
    Start();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    for (const char* name : {"PicSrcFrame", "PicSrc", "PicDstFrame", "PicDst", "CmdOpen", "CmdSave",
                             "Command1", "ChkPreview", "LblInfo0", "Radius", "LblInfo1"})
        EXPECT_FALSE(Control<QWidget>(name)->toolTip().isEmpty()) << name << " has no tooltip";

    QTest::keyClick(window_.get(), Qt::Key_F1);
    auto* list = Control<QWidget>("KeyList");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    const QString listed = Control<QLabel>("KeyListText")->text();
    QStringList shortcuts;
    for (const QShortcut* shortcut : window_->findChildren<QShortcut*>())
        shortcuts << shortcut->key().toString(QKeySequence::PortableText);

    for (const KeyBinding& binding : KeyTable::Bindings()) {
        const QString keys = KeyTable::KeysText(binding);
        const QString what = KeyTable::WhatText(binding);
        SCOPED_TRACE(keys.toStdString());
        EXPECT_FALSE(keys.isEmpty());
        EXPECT_TRUE(listed.contains(keys.toHtmlEscaped()));
        EXPECT_TRUE(listed.contains(what.toHtmlEscaped()));
        for (const char* control : binding.controls) {
            const QString tip = Control<QWidget>(control)->toolTip();
            EXPECT_TRUE(tip.contains(keys.toHtmlEscaped()) &&
                        (tip.contains(what.toHtmlEscaped()) ||
                         tip.contains(KeyTable::BriefText(binding).toHtmlEscaped())))
                << control << ": " << tip.toStdString();
        }
        if (binding.scope == KeyScope::Window) {
            for (const char* key : binding.keys)
                EXPECT_TRUE(shortcuts.contains(QString::fromLatin1(key))) << key;
        }
    }

    // The right button over the result picture opens the list too.
    list->hide();
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                      Control<QWidget>("PicDstFrame")->geometry().center());
    EXPECT_TRUE(list->isVisible());
    list->hide();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

    // A click on a picture focuses its frame; Tab goes on from there, left to right.
    QTest::mouseClick(probe_->PicSrc(), Qt::LeftButton, {}, QPoint(100, 100));
    QStringList stops;
    for (int i = 0; i < 7; ++i) {
        stops << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(stops.join(QLatin1Char(' ')).toStdString(),
              "PicSrcFrame PicDstFrame ChkPreview Radius Command1 CmdOpen CmdSave");
}

void Wheel(QWidget* widget, int delta) {
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

TEST_F(Window, ArrowKeysMoveTheLineLengthTheWayTheThumbMovesAndTheWheelAsBefore) {
    Start();
    auto* radius = Control<QScrollBar>("Radius");
    // Each step from the value before it; 120 is one notch of the wheel.
    struct Step {
        Qt::LayoutDirection direction;
        Qt::Key key;  // or Qt::Key_unknown for the wheel
        int wheel;
        int value;
    };
    for (const Step& step :
         {Step{Qt::LeftToRight, Qt::Key_Right, 0, 9}, Step{Qt::LeftToRight, Qt::Key_Right, 0, 10},
          Step{Qt::LeftToRight, Qt::Key_Left, 0, 9},
          Step{Qt::LeftToRight, Qt::Key_unknown, 120, 8},   // wheel up lowers
          Step{Qt::LeftToRight, Qt::Key_unknown, -120, 9},  // down raises
          Step{Qt::LeftToRight, Qt::Key_Home, 0, 6},
          Step{Qt::LeftToRight, Qt::Key_Left, 0, 6},  // stays at the minimum
          Step{Qt::LeftToRight, Qt::Key_End, 0, 20}, Step{Qt::LeftToRight, Qt::Key_Right, 0, 20},
          Step{Qt::RightToLeft, Qt::Key_Right, 0, 19},  // the minimum is right
          Step{Qt::RightToLeft, Qt::Key_Left, 0, 20}}) {
        radius->setLayoutDirection(step.direction);
        if (step.key == Qt::Key_unknown) {
            Wheel(radius, step.wheel);
        } else {
            QTest::keyClick(radius, step.key);
        }
        EXPECT_EQ(radius->value(), step.value) << "key " << step.key << " wheel " << step.wheel;
        EXPECT_EQ(Control<QLabel>("LblInfo1")->text(), QString::number(step.value));
    }
    EXPECT_EQ(Recorded().size(), 1u) << "the effect waits for the update button";
}

// The window laid out on a screen whose available area is `available`, for a window-manager
// frame of `frame`.
struct FitCase {
    const char* name;
    QRect available;
    QMargins frame;
    bool designed;  // the designed size fits
};

class FitTable : public Window, public ::testing::WithParamInterface<FitCase> {
protected:
    void Fit(const QRect& available, const QMargins& frame) {
        window_->FitToScreen(available, frame);
        QTest::qWait(20);
    }
    // Every control inside the client area, the frames side by side above the controls' row,
    // which runs along the bottom, and the pictures placed in the frames.
    void ExpectLaidOut() {
        const QRect client = window_->rect();
        for (const char* name : {"PicSrcFrame", "PicDstFrame", "CmdOpen", "CmdSave", "Command1",
                                 "ChkPreview", "LblInfo0", "Radius", "LblInfo1"})
            EXPECT_TRUE(client.contains(Control<QWidget>(name)->geometry()))
                << name << " outside the client area " << client.width() << "x" << client.height();
        const QRect src = Control<QWidget>("PicSrcFrame")->geometry();
        const QRect dst = Control<QWidget>("PicDstFrame")->geometry();
        EXPECT_FALSE(src.intersects(dst));
        EXPECT_EQ(src.size(), dst.size());
        const QRect open = Control<QWidget>("CmdOpen")->geometry();
        EXPECT_LT(src.bottom(), open.top());
        EXPECT_EQ(client.bottom() - open.bottom(), 711 - 694) << "the row keeps its distance";
        EXPECT_LT(Control<QWidget>("LblInfo0")->geometry().right(),
                  Control<QWidget>("Radius")->geometry().left());

        // 1:1: centred; the preview: a box of at most 600 x 600 inside the frame.
        const QRect frame(QPoint(0, 0), QSize(probe_->PicSrcFrame()->InnerWidth(),
                                              probe_->PicSrcFrame()->InnerHeight()));
        auto* preview = Control<QCheckBox>("ChkPreview");
        for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()}) {
            // Twice the offset plus the size is the frame's size, give or take the half pixel.
            const QRect place = view->Place();
            EXPECT_LE(std::abs(2 * place.left() + place.width() - frame.width()), 1);
            EXPECT_LE(std::abs(2 * place.top() + place.height() - frame.height()), 1);
        }
        preview->click();
        for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()}) {
            EXPECT_EQ(view->Place(),
                      QRect(0, 0, std::min(600, frame.width()), std::min(600, frame.height())));
            EXPECT_TRUE(QRect(QPoint(0, 0), view->Place().size()).contains(probe_->Preview()));
        }
        preview->click();
    }
};

TEST_P(FitTable, WholeWindowOnTheAvailableAreaAndEveryControlInside) {
    const FitCase c = GetParam();
    Start();
    Fit(c.available, c.frame);
    const QSize design(FrmTest::kClientWidth, FrmTest::kClientHeight);
    EXPECT_TRUE(c.available.contains(window_->geometry().marginsAdded(c.frame)));
    EXPECT_EQ(window_->size() == design, c.designed);
    EXPECT_EQ(window_->minimumSize() == window_->maximumSize(), c.designed) << "resizable";
    if (!c.designed) {
        EXPECT_EQ(window_->size(), design.boundedTo(c.available.size().shrunkBy(c.frame)))
            << "the largest size that fits";
    }
    ExpectLaidOut();
    if (c.designed) return;

    // The user makes it as small as it goes, then as large as it goes again.
    window_->resize(100, 100);
    QTest::qWait(20);
    EXPECT_EQ(window_->size(), FrmTest::kSmallestSize);
    ExpectLaidOut();
    window_->resize(design);
    QTest::qWait(20);
    EXPECT_EQ(window_->size(), design.boundedTo(c.available.size().shrunkBy(c.frame)));
    ExpectLaidOut();
    EXPECT_TRUE(dialogs_->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FitTable,
    ::testing::Values(
        FitCase{"Desktop1920x1080", {0, 0, 1920, 1080}, {1, 20, 1, 5}, true},
        FitCase{"PanelAndThickFrame", {0, 32, 1920, 1048}, {4, 37, 4, 4}, true},
        FitCase{"JustFits", {0, 0, 1539, 737}, {1, 20, 1, 5}, true},
        FitCase{"OnePixelTooNarrow", {0, 0, 1538, 737}, {1, 20, 1, 5}, false},
        FitCase{"Laptop1366x768WithPanel", {0, 0, 1366, 740}, {1, 20, 1, 5}, false},
        FitCase{"Laptop1280x800", {0, 0, 1280, 800}, {1, 20, 1, 5}, false},
        FitCase{"Full_HD_at_150_percent", {0, 0, 1280, 720}, {1, 20, 1, 5}, false},
        FitCase{"Screen1024x768", {0, 0, 1024, 768}, {8, 40, 8, 8}, false},
        FitCase{"Screen800x600", {0, 0, 800, 600}, {1, 20, 1, 5}, false},
        FitCase{"SecondScreenWithPanelOnTheLeft", {1968, 0, 1232, 800}, {2, 30, 2, 2}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, AfterShowingTheRealFrameIsKeptOnTheScreen) {
    Start();
    const QRect available = window_->screen()->availableGeometry();
    const QSize design(FrmTest::kClientWidth, FrmTest::kClientHeight);
    ASSERT_EQ(window_->size(), design);

    window_->move(available.topLeft() - QPoint(300, 100));
    QTest::qWait(20);
    ASSERT_FALSE(available.contains(window_->frameGeometry()));
    window_->KeepOnScreen();
    QTest::qWait(20);
    EXPECT_TRUE(available.contains(window_->frameGeometry()));
    EXPECT_EQ(window_->size(), design);

    // Fitted for a frame guessed too large: the real one leaves room for the designed size.
    window_->FitToScreen(available, QMargins(0, available.height() - 600, 0, 0));
    QTest::qWait(20);
    ASSERT_NE(window_->size(), design);
    window_->KeepOnScreen();
    QTest::qWait(20);
    EXPECT_EQ(window_->size(), design);
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    EXPECT_TRUE(available.contains(window_->frameGeometry()));
}

// A picture named at start-up: opened instead of the sample, or reported and replaced by it.
struct StartPictureCase {
    const char* name;
    QByteArray bytes;  // written as the named file; null: the file does not exist
    QSize source;      // the source picture after start-up
};

class StartPictureTable : public Window, public ::testing::WithParamInterface<StartPictureCase> {};

QByteArray PngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_P(StartPictureTable, OpensAtStartUpThroughTheOpenPath) {
    const StartPictureCase c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("named picture.png"));
    if (!c.bytes.isNull()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    Start(path);
    EXPECT_EQ(QSize(probe_->SrcImage()->Width(), probe_->SrcImage()->Height()), c.source);
    const std::vector<RecordedCall> calls = Recorded();
    ASSERT_EQ(calls.size(), 1u) << "one effect run at start-up";
    EXPECT_EQ(QSize(calls[0].src.Width, calls[0].src.Height), c.source);
    EXPECT_TRUE(window_->windowTitle().startsWith(QStringLiteral("算法用时 ")));
    const bool opened = c.source != QSize(800, 600);
    ASSERT_EQ(dialogs_->messages.size(), opened ? 0u : 1u);
    if (!opened) {
        EXPECT_EQ(dialogs_->messages[0].text,
                  c.bytes.isNull() ? QStringLiteral("The picture file was not found.")
                                   : QStringLiteral("不支持的图像格式。"));
        EXPECT_TRUE(dialogs_->messages[0].details.contains(path));
    }
    for (ImageView* view : {probe_->PicSrc(), probe_->PicDst()}) {
        EXPECT_EQ(view->Place().size(), c.source);
        EXPECT_EQ(view->Picture(), nullptr) << "the views hold no picture of their own";
    }
    // Both views show what they were drawn with, also when the picture came from the
    // command line: the source's own pixels and the first run's pattern.
    const QPoint shown = probe_->PicSrc()->SurfaceRect().topLeft();
    const uint8_t* source = probe_->SrcImage()->PixelAt(shown.x(), shown.y());
    EXPECT_EQ(SurfacePixel(probe_->PicSrc(), shown.x(), shown.y()),
              (std::array<int, 3>{source[0], source[1], source[2]}));
    if (opened) {
        EXPECT_EQ(SurfacePixel(probe_->PicSrc(), shown.x(), shown.y()),
                  (std::array<int, 3>{128, 0, 128}));
    }
    EXPECT_EQ(SurfacePixel(probe_->PicDst(), shown.x(), shown.y()),
              (std::array<int, 3>{8, 1, 0xA5}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartPictureTable,
    ::testing::Values(StartPictureCase{"Picture", PngBytes(321, 123), {321, 123}},
                      StartPictureCase{"NotAPicture", QByteArray("just text\n"), {800, 600}},
                      StartPictureCase{"Missing", QByteArray(), {800, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two builds: every run calls both on the same source; B shows B's result, D the
// difference picture, the status text both times, their ratio and the share of pixels
// that differ, the inspector B's grey too. The stand-ins differ in the top-left pixel.
TEST(TwoBuilds, BothRunOnEveryRunAndBAndDShowTheirResultAndTheDifference) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FrmTest window(API::EffectLibrary::File(kStandInCopyDir + QStringLiteral("/libcorvexa.so")),
                   dialogs);
    window.CompareWith(
        API::EffectLibrary::File(kStandInInvertOneDir + QStringLiteral("/libcorvexa.so")));
    FrmTestProbe probe(window);
    ASSERT_TRUE(window.Load());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(dialogs->messages.empty());
    const Cimage& src = *probe.SrcImage();
    const auto sourceAt = [&](int x, int y) {
        const uint8_t* p = src.PixelAt(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    ImageView* dst = probe.PicDst();
    // The stand-ins differ in the top-left pixel: the arrows bring the pictures' left edge
    // into the frames.
    for (int i = 0; i < 3; ++i) QTest::keyClick(probe.PicSrcFrame(), Qt::Key_Left);
    ASSERT_EQ(dst->Left(), 0);
    EXPECT_EQ(SurfacePixel(dst, 0, 0), sourceAt(0, 0)) << "A's result: a copy";
    EXPECT_TRUE(probe.Status().contains(QStringLiteral("right: result A")));
    EXPECT_TRUE(probe.Status().contains(QStringLiteral(" · B/A ")));
    const double share = 100.0 / (src.Width() * src.Height());
    EXPECT_TRUE(probe.Status().contains(QStringLiteral(" · %1 % differ").arg(share, 0, 'g', 3)))
        << probe.Status().toStdString();
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("算法用时 ")));

    QTest::keyClick(&window, Qt::Key_B);
    EXPECT_TRUE(probe.Status().contains(QStringLiteral("right: result B")));
    const std::array<int, 3> corner = sourceAt(0, 0);
    EXPECT_EQ(SurfacePixel(dst, 0, 0),
              (std::array<int, 3>{255 - corner[0], 255 - corner[1], 255 - corner[2]}));
    EXPECT_EQ(SurfacePixel(dst, 1, 0), sourceAt(1, 0));

    QTest::keyClick(&window, Qt::Key_D);
    EXPECT_TRUE(probe.Status().contains(QStringLiteral("right: difference")));
    EXPECT_NE(SurfacePixel(dst, 0, 0), (std::array<int, 3>{0, 0, 0})) << "the pixel that differs";
    EXPECT_EQ(SurfacePixel(dst, 1, 0), (std::array<int, 3>{0, 0, 0}))
        << "agreeing pixels are black";
    QTest::keyClick(&window, Qt::Key_D);
    EXPECT_EQ(SurfacePixel(dst, 0, 0), sourceAt(0, 0)) << "D again: A's result";

    // The inspector over the top-left pixel: A's grey and B's.
    const QPointF at = QPointF(0.5, 0.5);
    QMouseEvent hover(QEvent::MouseMove, at, dst->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dst, &hover);
    EXPECT_TRUE(probe.Status().contains(
        QStringLiteral("grey %1 · B grey %2").arg(corner[1]).arg(255 - corner[1])))
        << probe.Status().toStdString();

    // On a laptop's screen the window is narrower and, after a series, the status longer
    // than a line: the values under the pointer still show whole, on the last line, and
    // every line stays inside the window.
    window.FitToScreen(QRect(0, 0, 1280, 800), QMargins(1, 20, 1, 5));
    QTest::keyClick(&window, Qt::Key_F5, Qt::ShiftModifier);
    QMouseEvent again(QEvent::MouseMove, at, dst->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dst, &again);
    const QLabel* label = window.findChild<QLabel*>(QStringLiteral("LblStatus"));
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << label->text().toStdString();
    EXPECT_EQ(lines.back(), QStringLiteral("x 0 y 0 · RGB %1 %2 %3 · grey %4 · B grey %5")
                                .arg(corner[2])
                                .arg(corner[1])
                                .arg(corner[0])
                                .arg(corner[1])
                                .arg(255 - corner[1]));
    EXPECT_TRUE(label->text().contains(QStringLiteral("B/A"))) << label->text().toStdString();
    EXPECT_TRUE(window.rect().contains(label->geometry()));
    for (const QString& line : lines)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width())
            << line.toStdString();
}

TEST(WindowErrors, MissingLibraryIsReportedOnceAndEndsTheProgram) {
    QTemporaryDir empty;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FrmTest window(QStringList{empty.path()}, dialogs);
    EXPECT_FALSE(window.Load());
    EXPECT_TRUE(window.Failed());
    ASSERT_EQ(dialogs->messages.size(), 1u);
    const Message& m = dialogs->messages[0];
    EXPECT_EQ(m.icon, QMessageBox::Critical);
    EXPECT_EQ(m.caption, QStringLiteral("Tessorin"));
    EXPECT_TRUE(m.text.contains(QStringLiteral("libcorvexa.so"))) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(empty.path())) << m.text.toStdString();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessorin")) << "caption untouched";

    // Handlers do nothing once the program is ending: no second report.
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(dialogs->messages.size(), 1u);
}

}  // namespace
