// The real program on a real X server with a window manager: an Xvfb server (it picks a
// free display number itself) and openbox are started, tessorin runs on them and its
// window is grabbed from the screen after each step. The grabs are written to
// x11-grabs/ in the build folder for review.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

namespace {

const QString kProgram = QStringLiteral(TESSORIN_BIN_DIR "/tessorin");
const QString kGrabs = QStringLiteral(TESSORIN_BUILD_DIR "/x11-grabs");

// The designed client area and its two frames.
const QRect kSourceFrame(8, 8, 750, 650);
const QRect kResultFrame(772, 8, 750, 650);
const QPoint kPreviewBox(240, 683);

QString g_display;

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Runs an X tool on the test's display; its standard output, trimmed.
QString Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString Xdotool(const QStringList& arguments) { return Tool(QStringLiteral("xdotool"), arguments); }

// The X server and the window manager, for the whole program.
class XServer {
public:
    // Empty when both run; otherwise what is missing.
    QString Start() {
        server_.setProgram(QStringLiteral("Xvfb"));
        // -displayfd 1: the server chooses a free display and writes its number on stdout.
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.start();
        if (!server_.waitForStarted(10'000)) return QStringLiteral("Xvfb is not installed");
        QByteArray number;
        QElapsedTimer timer;
        timer.start();
        while (!number.contains('\n') && timer.elapsed() < 20'000) {
            server_.waitForReadyRead(500);
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n')) return QStringLiteral("Xvfb did not start");
        g_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        qputenv("DISPLAY", g_display.toLocal8Bit());

        // openbox runs the start-up command once it manages the screen.
        const QString ready = folder_.filePath(QStringLiteral("ready"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display);
        manager_.setProcessEnvironment(env);
        manager_.start(QStringLiteral("openbox"),
                       {QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
        if (!manager_.waitForStarted(10'000)) return QStringLiteral("openbox is not installed");
        timer.restart();
        while (!QFile::exists(ready) && timer.elapsed() < 20'000) QThread::msleep(50);
        if (!QFile::exists(ready)) return QStringLiteral("openbox did not start");
        return {};
    }
    ~XServer() {
        for (QProcess* p : {&manager_, &server_}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished();
        }
    }

private:
    QTemporaryDir folder_;
    QProcess server_;
    QProcess manager_;
};

// One run of the program, its window found on the screen.
class Program {
public:
    explicit Program(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display);
        env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        process_.setProcessEnvironment(env);
        process_.start(kProgram, arguments);
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }

    // Waits for the window and for the first effect time in its caption.
    bool WaitForWindow() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30'000) {
            const QString found =
                Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), QStringLiteral("tessorin")});
            for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (Caption(id).startsWith(QStringLiteral("算法用时"))) {
                    window_ = id;
                    Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                    Wait(500);
                    return true;
                }
            }
            Wait(100);
        }
        return false;
    }
    QString Caption(const QString& id) const {
        return Xdotool({QStringLiteral("getwindowname"), id});
    }
    QString Caption() const { return Caption(window_); }

    void Keys(const QString& keys) {
        Xdotool({QStringLiteral("key"), QStringLiteral("--window"), window_, keys});
        Wait(700);
    }
    // Moves the pointer to `at` in the client area and clicks `button` (4, 5: the wheel)
    // with `modifiers` held.
    void Click(QPoint at, int button, const QString& modifiers = {}) {
        QStringList args{QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
                         QString::number(at.x()), QString::number(at.y())};
        if (!modifiers.isEmpty()) args << QStringLiteral("keydown") << modifiers;
        args << QStringLiteral("click") << QString::number(button);
        if (!modifiers.isEmpty()) args << QStringLiteral("keyup") << modifiers;
        Xdotool(args);
        Wait(700);
    }
    // The client area as it is on the screen, also written to the grabs folder.
    QImage Grab(const QString& name) const {
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(window_.toULongLong())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QDir().mkpath(kGrabs);
        image.save(kGrabs + QStringLiteral("/") + name + QStringLiteral(".png"));
        return image;
    }

private:
    QProcess process_;
    QString window_;
};

// What a frame of the grab shows.
struct FrameLook {
    double drawn = 0;       // share of pixels that are not the white background
    size_t colours = 0;     // distinct colours
    double grey = 0;        // share of drawn pixels with R = G = B
    double sameAsLeft = 0;  // share of drawn pixels equal to their left neighbour
};

FrameLook Look(const QImage& grab, const QRect& frame) {
    FrameLook look;
    std::set<QRgb> colours;
    size_t drawn = 0, grey = 0, same = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QRgb p = grab.pixel(x, y) & 0xFFFFFF;
            if (p == 0xFFFFFF) continue;
            ++drawn;
            colours.insert(p);
            if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) ++grey;
            if (x > frame.left() && (grab.pixel(x - 1, y) & 0xFFFFFF) == p) ++same;
        }
    }
    const double total = double(frame.width()) * frame.height();
    look.drawn = drawn / total;
    look.colours = colours.size();
    look.grey = drawn ? double(grey) / drawn : 0;
    look.sameAsLeft = drawn ? double(same) / drawn : 0;
    return look;
}

::testing::AssertionResult Shows(const QImage& grab, const QRect& frame, double least) {
    const FrameLook look = Look(grab, frame);
    if (look.drawn >= least && look.colours > 50) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame at " << frame.x() << " shows " << look.drawn * 100 << " % drawn in "
           << look.colours << " colours";
}

// A frame of the grab as its own picture.
QImage Frame(const QImage& grab, const QRect& frame) { return grab.copy(frame); }

const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");

TEST(RealWindow, ShowsTheSampleAtStart) {
    Program program({});
    ASSERT_TRUE(program.WaitForWindow());
    const QImage grab = program.Grab(QStringLiteral("sample"));
    EXPECT_EQ(grab.size(), QSize(1537, 712));
    EXPECT_TRUE(Shows(grab, kSourceFrame, 0.8));
    EXPECT_TRUE(Shows(grab, kResultFrame, 0.8));
    EXPECT_LT(Look(grab, kSourceFrame).grey, 0.5) << "the source is in colour";
    EXPECT_GT(Look(grab, kResultFrame).grey, 0.99) << "the result is a grey drawing";
}

TEST(RealWindow, ShowsAPictureNamedOnTheCommandLine) {
    QTemporaryDir folder;
    for (const char* format : {"png", "jpg", "bmp"}) {
        SCOPED_TRACE(format);
        QImage picture(300, 200, QImage::Format_RGB888);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                picture.setPixel(x, y, qRgb(x % 256, (2 * y) % 256, ((x * y) / 64) % 256));
        const QString path = folder.filePath(QStringLiteral("picture.") + QLatin1String(format));
        ASSERT_TRUE(picture.save(path));
        Program program({path});
        ASSERT_TRUE(program.WaitForWindow());
        const QImage grab = program.Grab(QStringLiteral("named-") + QLatin1String(format));
        // 300 x 200 of a 750 x 650 frame.
        EXPECT_TRUE(Shows(grab, kSourceFrame, 0.1));
        EXPECT_TRUE(Shows(grab, kResultFrame, 0.1));
    }
}

TEST(RealWindow, OpensAPictureChosenInTheOpenDialog) {
    QTemporaryDir folder;
    QImage picture(300, 200, QImage::Format_RGB888);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) picture.setPixel(x, y, qRgb(x % 256, y, (x + y) % 256));
    const QString path = folder.filePath(QStringLiteral("chosen.jpg"));
    ASSERT_TRUE(picture.save(path));
    Program program({kSample});
    ASSERT_TRUE(program.WaitForWindow());
    program.Keys(QStringLiteral("ctrl+o"));
    // The dialog's name field has the focus: the whole path, then Return.
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path});
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    Wait(1500);
    const QImage grab = program.Grab(QStringLiteral("opened"));
    for (const QRect& frame : {kSourceFrame, kResultFrame}) {
        EXPECT_TRUE(Shows(grab, frame, 0.1));
        EXPECT_LT(Look(grab, frame).drawn, 0.15) << "300 x 200 of 750 x 650";
    }
}

TEST(RealWindow, PreviewFitsBothPictures) {
    Program program({kSample});
    ASSERT_TRUE(program.WaitForWindow());
    const QImage before = program.Grab(QStringLiteral("before-preview"));
    program.Click(kPreviewBox, 1);
    const QImage grab = program.Grab(QStringLiteral("preview"));
    EXPECT_NE(Frame(grab, kSourceFrame), Frame(before, kSourceFrame));
    // 800 x 600 fitted into the 600 x 600 box: 600 x 450 of the frame.
    EXPECT_TRUE(Shows(grab, kSourceFrame, 0.5));
    EXPECT_LT(Look(grab, kSourceFrame).drawn, 0.6);
    EXPECT_TRUE(Shows(grab, kResultFrame, 0.5));
}

TEST(RealWindow, CtrlWheelZoomsBothAndFShowsTheSourceInTheResultFrame) {
    Program program({kSample});
    ASSERT_TRUE(program.WaitForWindow());
    const QImage start = program.Grab(QStringLiteral("zoom-before"));
    EXPECT_LT(Look(start, kSourceFrame).sameAsLeft, 0.5) << "a photo at 1:1";
    // Eight notches in (1.25^8 = 5.96) with the pointer over the source picture.
    for (int i = 0; i < 8; ++i)
        program.Click(kSourceFrame.topLeft() + QPoint(300, 200), 4, QStringLiteral("ctrl"));
    const QImage zoomed = program.Grab(QStringLiteral("zoomed"));
    for (const QRect& frame : {kSourceFrame, kResultFrame}) {
        EXPECT_TRUE(Shows(zoomed, frame, 0.99));
        EXPECT_GT(Look(zoomed, frame).sameAsLeft, 0.7) << "blocks of about six pixels";
    }
    EXPECT_NE(Frame(zoomed, kResultFrame), Frame(zoomed, kSourceFrame));
    program.Keys(QStringLiteral("f"));
    const QImage flipped = program.Grab(QStringLiteral("flipped"));
    EXPECT_EQ(Frame(flipped, kResultFrame), Frame(flipped, kSourceFrame))
        << "the source at the same place and zoom";
    program.Keys(QStringLiteral("ctrl+0"));
    const QImage back = program.Grab(QStringLiteral("zoom-reset"));
    EXPECT_EQ(Frame(back, kSourceFrame), Frame(start, kSourceFrame));
}

// Two builds: the real effect as A, a stand-in that copies the source as B. B shows B's
// result (the source, pixel for pixel), D the difference picture in grey, B or D again A's.
TEST(RealWindow, TwoBuildsShowBsResultAndTheDifference) {
    Program program(
        {QStringLiteral("--compare"), QStringLiteral(STANDIN_DIR "/copy/libcorvexa.so"), kSample});
    ASSERT_TRUE(program.WaitForWindow());
    const QImage a = program.Grab(QStringLiteral("two-builds-a"));
    EXPECT_GT(Look(a, kResultFrame).grey, 0.99) << "A's pencil drawing";
    program.Keys(QStringLiteral("b"));
    const QImage b = program.Grab(QStringLiteral("two-builds-b"));
    EXPECT_EQ(Frame(b, kResultFrame), Frame(b, kSourceFrame)) << "B copies the source";
    program.Keys(QStringLiteral("d"));
    const QImage d = program.Grab(QStringLiteral("two-builds-difference"));
    EXPECT_TRUE(Shows(d, kResultFrame, 0.8));
    EXPECT_GT(Look(d, kResultFrame).grey, 0.99) << "the difference is grey";
    EXPECT_NE(Frame(d, kResultFrame), Frame(a, kResultFrame));
    program.Keys(QStringLiteral("d"));
    EXPECT_EQ(Frame(program.Grab(QStringLiteral("two-builds-a-again")), kResultFrame),
              Frame(a, kResultFrame));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The server runs before the application connects to it, and ends after it.
    XServer server;
    if (const QString missing = server.Start(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(missing));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
