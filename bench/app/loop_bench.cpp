// Figures for the effect developer's loop in the window, run by hand under the machine lock.
//
// On a real X server with a window manager (DISPLAY set; Xvfb and openbox will do), driving
// the real program with xdotool and grabbing its window from the screen:
//   window_loop_bench crash [--tries N]
//     a build that crashes on its first call at start-up, N starts; and one that crashes at
//     F5 (line length 13), N presses in one window: whether the window is alive after each,
//     both pictures kept, the signal named.
//   window_loop_bench hang [--tries N]
//     a build that hangs: the window manager's ping (_NET_WM_PING, sent as a window manager
//     sends it, one at a time every 20 ms) answered throughout a hanging run; Esc, Ctrl+Q and
//     the close button (WM_DELETE_WINDOW) N times each, from the key or message to the
//     status's report or the program's end; the watchdog by --effect-timeout 2 and by its
//     default rule (10 s).
//   window_loop_bench rebuild [--tries N]
//     N new builds renamed into the place of the named library (the real effect and a
//     stand-in that copies the source, in turn): from the rename to the new result on the
//     screen, against the run's own time; then N files of other layouts copied over the
//     loaded file (cp writes in place), the window asked to run after each: alive or not.
//
// Offscreen, through the window's own code (FrmTest), no display needed:
//   window_loop_bench overhead
//     the caption's time of the built-in library run in a host and in the window's process,
//     side by side as tessorin-cli --compare measures, with the round trip of a run in a
//     host outside the timed call (the window's whole path: worker, host, event loop).
//   window_loop_bench verdict [--tries N]
//     Shift+F5 under two builds N times with the same build as A and B, and N times with a
//     build 5 % slower as B: how many verdicts say what.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "effecthost.h"
#include "frmtest.h"
#include "frmtestprobe.h"
#include "scripteddialogs.h"
#include "sidebyside.h"

// Last: its macros (None, Status, ...) would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);
const QString kProgram = kBin + QStringLiteral("/tessorin");
const QString kLibrary = kBin + QStringLiteral("/libcorvexa.so");
const QString kStandIns = QStringLiteral(STANDIN_DIR);
const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
// The designed client area's frames.
const QRect kSourceFrame(8, 8, 750, 650);
const QRect kResultFrame(772, 8, 750, 650);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Ms(API::TimeValue t) { return double(t) / double(API::kTimeUnitsPerMs); }

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
}

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

QString Xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// What a frame of a grab shows: the share of pixels not white, and whether they are grey.
struct Look {
    double drawn = 0;
    double grey = 0;
};

Look LookAt(const QImage& grab, const QRect& frame) {
    size_t drawn = 0, grey = 0;
    for (int y = frame.top(); y <= frame.bottom(); y += 2) {
        for (int x = frame.left(); x <= frame.right(); x += 2) {
            const QRgb p = grab.pixel(x, y) & 0xFFFFFF;
            if (p == 0xFFFFFF) continue;
            ++drawn;
            if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) ++grey;
        }
    }
    const double total = double(frame.width() / 2) * double(frame.height() / 2);
    return {drawn / total, drawn ? double(grey) / double(drawn) : 0};
}

// One run of the real program, its window found by its process.
class Program {
public:
    Program(const QStringList& arguments, const QStringList& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString& v : environment)
            env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        process_.setProcessEnvironment(env);
        started_ = Clock::now();
        process_.start(kProgram, arguments);
    }
    ~Program() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    Clock::time_point Started() const { return started_; }
    bool FindWindow() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20'000) {
            const QString found =
                Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(process_.processId())});
            if (!found.isEmpty()) {
                window_ = found.section(QLatin1Char('\n'), 0, 0);
                Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_});
                return true;
            }
            Wait(50);
        }
        std::fprintf(stderr, "no window of process %lld found; state %d\n",
                     static_cast<long long>(process_.processId()), int(process_.state()));
        return false;
    }
    unsigned long Window() const { return window_.toULong(); }
    QString Caption() const { return Xdotool({QStringLiteral("getwindowname"), window_}); }
    bool Running() const { return process_.state() == QProcess::Running; }
    bool Alive() {
        return Running() &&
               !Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(process_.processId())})
                    .isEmpty();
    }
    void Keys(const QStringList& keys) {
        Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--window"), window_} + keys);
    }
    // Standard error so far; waits up to `ms` for `count` lines holding `text`.
    QString ErrorWith(const QString& text, int count, int ms) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            error_ += QString::fromUtf8(process_.readAllStandardError());
            if (error_.count(text) >= count || timer.elapsed() >= ms) return error_;
            process_.waitForReadyRead(2);
        }
    }
    bool WaitForEnd(int ms) { return process_.waitForFinished(ms); }
    QImage Grab(const QRect& area = {}) const {
        const QRect r = area.isNull() ? QRect(0, 0, -1, -1) : area;
        return QGuiApplication::primaryScreen()
            ->grabWindow(Window(), r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Sets the line length bar to `length` with the keyboard.
    void SetLength(int length) {
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
                 QStringLiteral("500"), QStringLiteral("686"), QStringLiteral("click"),
                 QStringLiteral("1")});
        QStringList keys{QStringLiteral("Home")};
        for (int i = 6; i < length; ++i) keys << QStringLiteral("Right");
        Keys(keys);
        Wait(300);
    }

private:
    QProcess process_;
    QString window_;
    QString error_;
    Clock::time_point started_;
};

// Sends the window manager's messages to a window from a connection of its own.
class WindowManagerProbe {
public:
    WindowManagerProbe() : display_(XOpenDisplay(nullptr)) {
        root_ = DefaultRootWindow(display_);
        // Qt answers a ping on the root window with these masks.
        XSelectInput(display_, root_, StructureNotifyMask | SubstructureNotifyMask);
        protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
        ping_ = XInternAtom(display_, "_NET_WM_PING", False);
        delete_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    }
    ~WindowManagerProbe() { XCloseDisplay(display_); }

    void Send(unsigned long window, Atom protocol, long stamp) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = protocols_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(protocol);
        e.xclient.data.l[1] = stamp;
        e.xclient.data.l[2] = long(window);
        XSendEvent(display_, window, False, NoEventMask, &e);
        XFlush(display_);
    }
    // The close button.
    void Close(unsigned long window) { Send(window, delete_, CurrentTime); }

    // Pings `window` one at a time every `interval` until `stop`; each answer's wait in ms.
    std::vector<double> Pings(unsigned long window, const std::atomic<bool>& stop,
                              std::chrono::milliseconds interval, int* unanswered) {
        std::vector<double> waits;
        long stamp = 1;
        while (!stop) {
            const Clock::time_point sent = Clock::now();
            Send(window, ping_, stamp);
            bool answered = false;
            while (!answered && Clock::now() - sent < std::chrono::seconds(30)) {
                while (XPending(display_) > 0) {
                    XEvent r;
                    XNextEvent(display_, &r);
                    if (r.type == ClientMessage && Atom(r.xclient.data.l[0]) == ping_ &&
                        r.xclient.data.l[1] == stamp)
                        answered = true;
                }
                if (answered) break;
                pollfd p{ConnectionNumber(display_), POLLIN, 0};
                poll(&p, 1, 1);
            }
            if (!answered) {
                ++*unanswered;
                break;
            }
            waits.push_back(Ms(Clock::now() - sent));
            ++stamp;
            std::this_thread::sleep_until(sent + interval);
        }
        return waits;
    }

private:
    Display* display_;
    ::Window root_;
    Atom protocols_, ping_, delete_;
};

int Crash(int tries) {
    const QString crash = kStandIns + QStringLiteral("/crash/libcorvexa.so");
    std::printf("crash at start-up, %d starts (STANDIN_FAIL_LENGTH=0):\n", tries);
    int alive = 0, named = 0, sourceShown = 0;
    std::vector<double> reported;
    for (int i = 0; i < tries; ++i) {
        Program program({QStringLiteral("--library"), crash, kSample},
                        {QStringLiteral("STANDIN_FAIL_LENGTH=0")});
        const QString error =
            program.ErrorWith(QStringLiteral("signal 11 (SIGSEGV) at line length 8"), 1, 20'000);
        reported.push_back(Ms(Clock::now() - program.Started()));
        named += error.contains(QStringLiteral("crashed with signal 11 (SIGSEGV)"));
        if (!program.FindWindow()) continue;
        Wait(300);
        alive += program.Alive();
        const QImage grab = program.Grab();
        const Look source = LookAt(grab, kSourceFrame), result = LookAt(grab, kResultFrame);
        sourceShown += source.drawn > 0.8 && result.drawn < 0.01;
    }
    std::printf(
        "  alive %d/%d, signal named %d/%d, source shown beside an empty result %d/%d; "
        "the report came %.0f ms (median) after the start\n",
        alive, tries, named, tries, sourceShown, tries, Quantile(reported, 0.5));

    std::printf("crash at F5, %d presses at line length 13 in one window:\n", tries);
    Program program({QStringLiteral("--library"), crash, kSample});
    if (!program.FindWindow()) return 1;
    Wait(500);
    program.SetLength(13);
    const QImage before = program.Grab();
    const QImage sourceBefore = before.copy(kSourceFrame), resultBefore = before.copy(kResultFrame);
    int aliveF5 = 0, namedF5 = 0, kept = 0;
    for (int i = 1; i <= tries; ++i) {
        program.Keys({QStringLiteral("F5")});
        const QString error = program.ErrorWith(QStringLiteral("at line length 13"), i, 10'000);
        namedF5 +=
            error.count(QStringLiteral("crashed with signal 11 (SIGSEGV) at line length 13")) >= i;
        Wait(200);
        aliveF5 += program.Alive();
        const QImage grab = program.Grab();
        kept += grab.copy(kSourceFrame) == sourceBefore && grab.copy(kResultFrame) == resultBefore;
    }
    std::printf(
        "  alive %d/%d, signal and line length named %d/%d, source and last good result "
        "kept %d/%d\n",
        aliveF5, tries, namedF5, tries, kept, tries);
    return 0;
}

int Hang(int tries) {
    const QString hang = kStandIns + QStringLiteral("/hang/libcorvexa.so");
    const QStringList everyLength{QStringLiteral("STANDIN_FAIL_LENGTH=0")};
    WindowManagerProbe manager;

    std::printf("pings while a run hangs (5 s, one every 20 ms), then Esc:\n");
    {
        Program program({QStringLiteral("--library"), hang, kSample}, everyLength);
        if (!program.FindWindow()) return 1;
        Wait(300);
        std::atomic<bool> stop{false};
        int unanswered = 0;
        std::vector<double> waits;
        std::thread pinger([&] {
            waits =
                manager.Pings(program.Window(), stop, std::chrono::milliseconds(20), &unanswered);
        });
        Wait(5000);
        stop = true;
        pinger.join();
        std::printf("  %zu pings, %d unanswered, median %.2f ms, 99th %.2f ms, longest %.2f ms\n",
                    waits.size(), unanswered, Quantile(waits, 0.5), Quantile(waits, 0.99),
                    Quantile(waits, 1.0));
    }

    std::vector<double> esc, quit, close;
    int escOk = 0, quitOk = 0, closeOk = 0;
    for (int i = 0; i < tries; ++i) {
        {
            Program program({QStringLiteral("--library"), hang, kSample}, everyLength);
            if (!program.FindWindow()) return 1;
            Wait(400);
            const Clock::time_point t0 = Clock::now();
            program.Keys({QStringLiteral("Escape")});
            escOk += program.ErrorWith(QStringLiteral("was stopped"), 1, 5000)
                         .contains(QStringLiteral("was stopped"));
            esc.push_back(Ms(Clock::now() - t0));
        }
        {
            Program program({QStringLiteral("--library"), hang, kSample}, everyLength);
            if (!program.FindWindow()) return 1;
            Wait(400);
            const Clock::time_point t0 = Clock::now();
            program.Keys({QStringLiteral("ctrl+q")});
            quitOk += program.WaitForEnd(5000);
            quit.push_back(Ms(Clock::now() - t0));
        }
        {
            Program program({QStringLiteral("--library"), hang, kSample}, everyLength);
            if (!program.FindWindow()) return 1;
            Wait(400);
            const Clock::time_point t0 = Clock::now();
            manager.Close(program.Window());
            closeOk += program.WaitForEnd(5000);
            close.push_back(Ms(Clock::now() - t0));
        }
    }
    const auto print = [tries](const char* what, int ok, const std::vector<double>& ms) {
        std::printf("  %-44s %d/%d, median %.0f ms, longest %.0f ms\n", what, ok, tries,
                    Quantile(ms, 0.5), Quantile(ms, 1.0));
    };
    std::printf(
        "ending a hanging run, %d times each (from the key or message, xdotool's own "
        "start included):\n",
        tries);
    print("Esc: the status says it was stopped", escOk, esc);
    print("Ctrl+Q: the program has ended", quitOk, quit);
    print("close button (WM_DELETE_WINDOW): ended", closeOk, close);

    for (const bool byDefault : {false, true}) {
        QStringList arguments{QStringLiteral("--library"), hang, kSample};
        if (!byDefault) arguments << QStringLiteral("--effect-timeout") << QStringLiteral("2");
        Program program(arguments, everyLength);
        const QString error = program.ErrorWith(QStringLiteral("did not finish"), 1, 30'000);
        const double after = Ms(Clock::now() - program.Started());
        const qsizetype at = error.indexOf(QStringLiteral("did not finish"));
        std::printf("watchdog %s: %s after %.1f s, alive %s\n",
                    byDefault ? "by its default rule" : "--effect-timeout 2",
                    at >= 0
                        ? qUtf8Printable(error.mid(at, error.indexOf(QLatin1Char(';'), at) - at))
                        : "no report",
                    after / 1000, program.Alive() ? "yes" : "no");
    }
    return 0;
}

int Rebuild(int tries) {
    QTemporaryDir folder;
    const QString library = folder.filePath(QStringLiteral("libfx.so"));
    const QString copy = kStandIns + QStringLiteral("/copy/libcorvexa.so");
    QFile::copy(copy, library);
    Program program({QStringLiteral("--library"), library, kSample});
    if (!program.FindWindow()) return 1;
    Wait(800);
    // The middle of the result frame: grey under the real effect, in colour under the copy.
    const QRect probe(kResultFrame.center() - QPoint(60, 60), QSize(120, 120));
    const auto grey = [&] {
        return LookAt(program.Grab(probe), probe.translated(-probe.topLeft())).grey > 0.99;
    };
    std::printf(
        "a new build renamed into place, %d times (the real effect and the copy "
        "stand-in in turn):\n",
        tries);
    int inTime = 0, shown = 0;
    std::vector<double> latencies, runTimes;
    for (int i = 0; i < tries; ++i) {
        const bool real = i % 2 == 0;
        const QString written = folder.filePath(QStringLiteral(".libfx.so.new"));
        QFile::remove(written);
        QFile::copy(real ? kLibrary : copy, written);
        const Clock::time_point t0 = Clock::now();
        std::rename(QFile::encodeName(written).constData(), QFile::encodeName(library).constData());
        bool changed = false;
        while (Clock::now() - t0 < std::chrono::seconds(10)) {
            if (grey() == real) {
                changed = true;
                break;
            }
            QThread::msleep(5);
        }
        const double latency = Ms(Clock::now() - t0);
        shown += changed;
        // The new build's own run time: the caption's.
        const QString caption = program.Caption();
        const double run = caption.section(QLatin1Char(' '), 1, 1).toDouble();
        latencies.push_back(latency);
        runTimes.push_back(run);
        inTime += changed && latency <= 1000 + run;
        Wait(300);
    }
    std::printf(
        "  shown %d/%d, within 1 s plus the run's time %d/%d; from the rename to the "
        "screen median %.0f ms, longest %.0f ms (the runs took median %.1f ms)\n",
        shown, tries, inTime, tries, Quantile(latencies, 0.5), Quantile(latencies, 1.0),
        Quantile(runTimes, 0.5));

    // Files of other layouts, each copied over the loaded file in place.
    QStringList others;
    for (const char* name : {"spin-5", "invert-one", "crash", "hang"})
        others << kStandIns + QStringLiteral("/") + QLatin1String(name) +
                      QStringLiteral("/libcorvexa.so");
    others << kLibrary << kStandIns + QStringLiteral("/promises/keeps-all/libpromise_breaker.so")
           << QStringLiteral(TESSORIN_BUILD_DIR "/no-entry/libcorvexa.so");
    std::printf(
        "files of other layouts copied over the loaded file, %d times (cp in place; "
        "F5 after each):\n",
        tries);
    int alive = 0;
    for (int i = 0; i < tries; ++i) {
        QFile from(others[i % others.size()]);
        QFile to(library);
        if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        // Written in pieces, as a copy does, with pauses a reload may fall into.
        const QByteArray bytes = from.readAll();
        for (qsizetype at = 0; at < bytes.size(); at += 8192) {
            to.write(bytes.mid(at, 8192));
            to.flush();
            if (at % (8192 * 8) == 0) QThread::msleep(3);
        }
        to.close();
        Wait(700);
        program.Keys({QStringLiteral("Escape")});  // a hang stand-in's run is stopped
        program.Keys({QStringLiteral("F5")});
        Wait(400);
        program.Keys({QStringLiteral("Escape")});
        Wait(200);
        alive += program.Alive();
    }
    const QString error = program.ErrorWith(QStringLiteral("never"), 1, 0);
    std::printf(
        "  alive after each %d/%d; reports on standard error: %lld new builds refused, "
        "%lld crashes of a running build\n",
        alive, tries,
        static_cast<long long>(error.count(QStringLiteral("the last good build stays"))),
        static_cast<long long>(error.count(QStringLiteral("crashed with"))));
    return 0;
}

// Two windows on the same picture through the window's own code: the built-in library in
// the window's process and in a host.
int Overhead() {
    const QStringList folders{kBin};
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FrmTest inProcess(API::EffectLibrary(folders), dialogs);
    FrmTest hosted(API::EffectLibrary(folders), dialogs);
    hosted.RunInHosts(API::EffectHost::ProgramIn(kBin));
    if (!inProcess.Load() || !hosted.Load()) return 1;
    FrmTestProbe a(inProcess), b(hosted);
    std::vector<double> roundTrip[2];
    const auto call = [&](int which) -> std::optional<API::TimeValue> {
        FrmTestProbe& probe = which == 0 ? a : b;
        const Clock::time_point t0 = Clock::now();
        if (!probe.ApplyEffect()) return std::nullopt;
        const double wall = Ms(Clock::now() - t0);
        roundTrip[which].push_back(wall - Ms(probe.LastEffectTime()));
        return probe.LastEffectTime();
    };
    API::SideBySideSettings settings;
    settings.budget = API::TimeValue(API::kDefaultBudgetSeconds * 1000 * API::kTimeUnitsPerMs);
    const API::SideBySide m = API::MeasureSideBySide(settings, call);
    std::vector<double> times[2];
    for (const API::TimedBlock& block : m.blocks)
        for (API::TimeValue t : block.Counted()) times[block.build].push_back(Ms(t));
    const API::SpeedFigures& f = m.figures;
    std::printf(
        "the caption's time at 800 x 600, line length 8, side by side (%zu rounds):\n"
        "  in the window's process median %.4f ms, in a host median %.4f ms; "
        "host/in-process %.4f",
        f.ratios.size(), Quantile(times[0], 0.5), Quantile(times[1], 0.5), f.ratio);
    if (f.interval) std::printf(" (95%% %.4f to %.4f)", f.interval->low, f.interval->high);
    std::printf(": %s\n", API::VerdictWord(f.verdict));
    std::printf(
        "  a run's time outside the timed call (ApplyEffect's wall time less the "
        "caption's): in the window's process median %.3f ms; in a host median %.3f ms, "
        "95th %.3f ms, longest %.3f ms\n",
        Quantile(roundTrip[0], 0.5), Quantile(roundTrip[1], 0.5), Quantile(roundTrip[1], 0.95),
        Quantile(roundTrip[1], 1.0));
    return 0;
}

int Verdict(int tries) {
    const QStringList folders{kBin};
    auto dialogs = std::make_shared<ScriptedDialogs>();
    for (const char* other : {"same", "spin-5"}) {
        FrmTest window(API::EffectLibrary::File(kLibrary), dialogs);
        window.RunInHosts(API::EffectHost::ProgramIn(kBin));
        window.CompareWith(API::EffectLibrary::File(std::strcmp(other, "same") == 0
                                                        ? kLibrary
                                                        : kStandIns + QStringLiteral("/") +
                                                              QLatin1String(other) +
                                                              QStringLiteral("/libcorvexa.so")));
        if (!window.Load()) return 1;
        FrmTestProbe probe(window);
        int counts[4] = {};
        std::vector<double> ratios, seconds;
        for (int i = 0; i < tries; ++i) {
            probe.MeasureBuildSpeed();
            if (!probe.Speed()) continue;
            const API::SideBySide& m = probe.Speed()->measurement;
            ++counts[int(m.figures.verdict)];
            ratios.push_back(m.figures.ratio);
            seconds.push_back(Ms(m.elapsed) / 1000);
        }
        std::printf(
            "B %s as A, %d measurements: same %d, slower %d, faster %d, unclear %d; "
            "B/A median %.4f (%.4f to %.4f); %.1f s each (median)\n",
            other, tries, counts[int(API::Verdict::kSame)], counts[int(API::Verdict::kSlower)],
            counts[int(API::Verdict::kFaster)], counts[int(API::Verdict::kUnclear)],
            Quantile(ratios, 0.5), Quantile(ratios, 0.0), Quantile(ratios, 1.0),
            Quantile(seconds, 0.5));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int tries = 20;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--tries") == 0) tries = std::atoi(argv[i + 1]);
    const bool offscreen = mode == QLatin1String("overhead") || mode == QLatin1String("verdict");
    qputenv("QT_QPA_PLATFORM", offscreen ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    if (mode == QLatin1String("crash")) return Crash(tries);
    if (mode == QLatin1String("hang")) return Hang(tries);
    if (mode == QLatin1String("rebuild")) return Rebuild(tries);
    if (mode == QLatin1String("overhead")) return Overhead();
    if (mode == QLatin1String("verdict")) return Verdict(tries);
    std::fprintf(stderr,
                 "usage: window_loop_bench crash|hang|rebuild|overhead|verdict [--tries N]\n");
    return 2;
}
