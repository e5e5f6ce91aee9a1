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
    // `environment`: variables set for this run ("NAME=value").
    explicit Program(const QStringList& arguments, const QStringList& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display);
        env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        for (const QString& variable : environment)
            env.insert(variable.section(QLatin1Char('='), 0, 0),
                       variable.section(QLatin1Char('='), 1));
        process_.setProcessEnvironment(env);
        process_.start(kProgram, arguments);
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }

    // Waits for the window and for the first effect time in its caption (or, when a run
    // is not to succeed, for the window alone).
    bool WaitForWindow(bool withTime = true) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30'000) {
            const QString found =
                Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), QStringLiteral("tessorin")});
            for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (!withTime || Caption(id).startsWith(QStringLiteral("算法用时"))) {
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
    // The program still runs and its window is on the screen.
    bool Alive() {
        return process_.state() == QProcess::Running &&
               !Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--class"), QStringLiteral("tessorin")})
                    .isEmpty();
    }
    // Waits up to `ms` for `text` on the program's standard error; all of it so far.
    QString WaitForError(const QString& text, int ms = 10'000) {
        QElapsedTimer timer;
        timer.start();
        do {
            process_.waitForReadyRead(50);
            error_ += QString::fromUtf8(process_.readAllStandardError());
            if (error_.contains(text)) break;
            QCoreApplication::processEvents();
        } while (timer.elapsed() < ms);
        return error_;
    }

    void Keys(const QString& keys) { Keys(QStringList{keys}); }
    void Keys(const QStringList& keys) {
        Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--window"), window_} + keys);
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
    QString error_;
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

// The builds that crash and hang: stand-ins that copy the source except at one line length
// (STANDIN_FAIL_LENGTH; 0: every length).
const QString kCrash = QStringLiteral(STANDIN_DIR "/crash/libcorvexa.so");
const QString kHang = QStringLiteral(STANDIN_DIR "/hang/libcorvexa.so");

// Moves the line length bar to `length`.
void SetLength(Program& program, int length) {
    program.Click(QPoint(500, 686), 1);  // focuses the bar (a click on its groove pages)
    QStringList keys{QStringLiteral("Home")};
    for (int i = 6; i < length; ++i) keys << QStringLiteral("Right");
    program.Keys(keys);
}

// A build that crashes on its first call at start-up, and again at F5: the window stays,
// the source shows beside an empty result, and the signal is named.
TEST(RealWindow, BuildThatCrashesAtStartUpLeavesTheWindowSayingSo) {
    Program program({QStringLiteral("--library"), kCrash, kSample},
                    {QStringLiteral("STANDIN_FAIL_LENGTH=0")});
    ASSERT_TRUE(program.WaitForWindow(false));
    EXPECT_TRUE(program.WaitForError(QStringLiteral("signal 11 (SIGSEGV) at line length 8"))
                    .contains(QStringLiteral("the effect crashed with signal 11 (SIGSEGV) at "
                                             "line length 8; the pictures are kept")));
    Wait(500);
    const QImage grab = program.Grab(QStringLiteral("crash-at-start"));
    EXPECT_TRUE(Shows(grab, kSourceFrame, 0.8));
    EXPECT_LT(Look(grab, kResultFrame).drawn, 0.01) << "no result: the result frame is empty";
    program.Keys(QStringLiteral("F5"));
    EXPECT_EQ(program.WaitForError(QStringLiteral("SIGSEGV")).count(QStringLiteral("SIGSEGV")), 2);
    EXPECT_TRUE(program.Alive());
    EXPECT_EQ(Frame(program.Grab(QStringLiteral("crash-at-f5")), kSourceFrame),
              Frame(grab, kSourceFrame));
}

// A build that crashes at one line length only: the last good result stays on screen.
TEST(RealWindow, BuildThatCrashesAtF5KeepsTheLastGoodResult) {
    Program program({QStringLiteral("--library"), kCrash, kSample});
    ASSERT_TRUE(program.WaitForWindow());
    const QImage good = program.Grab(QStringLiteral("crash-before"));
    EXPECT_EQ(Frame(good, kResultFrame), Frame(good, kSourceFrame)) << "the stand-in copies";
    SetLength(program, 13);
    program.Keys(QStringLiteral("F5"));
    EXPECT_TRUE(
        program.WaitForError(QStringLiteral("at line length 13"))
            .contains(QStringLiteral("crashed with signal 11 (SIGSEGV) at line length 13")));
    EXPECT_TRUE(program.Alive());
    const QImage after = program.Grab(QStringLiteral("crash-kept"));
    EXPECT_EQ(Frame(after, kResultFrame), Frame(good, kResultFrame));
    EXPECT_TRUE(program.Caption().startsWith(QStringLiteral("算法用时")))
        << "the last good result's time stays";
}

// A build that hangs: Esc ends the run at once; F5 runs it again, and the watchdog
// (--effect-timeout) ends that run on its own.
TEST(RealWindow, BuildThatHangsIsEndedByEscAndByTheWatchdog) {
    Program program({QStringLiteral("--library"), kHang, QStringLiteral("--effect-timeout"),
                     QStringLiteral("2"), kSample},
                    {QStringLiteral("STANDIN_FAIL_LENGTH=0")});
    ASSERT_TRUE(program.WaitForWindow(false));
    Wait(500);
    EXPECT_TRUE(Shows(program.Grab(QStringLiteral("hang-running")), kSourceFrame, 0.8))
        << "the source shows while the run goes on";
    QElapsedTimer timer;
    timer.start();
    program.Keys(QStringLiteral("Escape"));
    EXPECT_TRUE(program.WaitForError(QStringLiteral("was stopped"), 1000)
                    .contains(QStringLiteral("the effect was stopped at line length 8")));
    EXPECT_LT(timer.elapsed(), 1700) << "ended at once (the key's wait included)";
    program.Keys(QStringLiteral("F5"));
    timer.restart();
    EXPECT_TRUE(program.WaitForError(QStringLiteral("did not finish"))
                    .contains(QStringLiteral("the effect did not finish within 2 s at line "
                                             "length 8 and was ended")));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(program.Alive());
}

// A second build renamed into the place of the one named: the window loads it by itself,
// the result changes to the new build's, and B shows the previous build's result.
TEST(RealWindow, NewBuildRenamedIntoPlaceIsRunAndTheOldOneKeptAsB) {
    QTemporaryDir folder;
    const QString library = folder.filePath(QStringLiteral("libfx.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STANDIN_DIR "/copy/libcorvexa.so"), library));
    Program program({QStringLiteral("--library"), library, kSample});
    ASSERT_TRUE(program.WaitForWindow());
    const QImage before = program.Grab(QStringLiteral("rebuild-before"));
    ASSERT_EQ(Frame(before, kResultFrame), Frame(before, kSourceFrame)) << "the copy stand-in";

    // As a build writes it: under another name, then renamed over the old file.
    const QString written = folder.filePath(QStringLiteral(".libfx.so.new"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSORIN_BIN_DIR "/libcorvexa.so"), written));
    ASSERT_TRUE(std::rename(QFile::encodeName(written).constData(),
                            QFile::encodeName(library).constData()) == 0);
    QElapsedTimer timer;
    timer.start();
    QImage after;
    do {
        Wait(100);
        after = program.Grab(QStringLiteral("rebuild-after"));
    } while (Frame(after, kResultFrame) == Frame(before, kResultFrame) && timer.elapsed() < 10'000);
    EXPECT_GT(Look(after, kResultFrame).grey, 0.99) << "the real effect's drawing";
    program.Keys(QStringLiteral("b"));
    EXPECT_EQ(Frame(program.Grab(QStringLiteral("rebuild-previous")), kResultFrame),
              Frame(before, kResultFrame))
        << "B: the previous build's result";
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
