// The window's start-up and its result redraw, on the offscreen platform.
//   build/bin/window_bench
// StartUp: from constructing the window to the end of its first DrawImages, without the
// effect's own time (manual time; the counters give the effect's time and the total).
// DrawResult: one redraw of the 800 x 600 result at 1:1.
// Open4000x3000: the open command's work for the 4000 x 3000 photo (decode, copy, effect,
// both pictures drawn), without the effect's own time.
// Stalls: with TESSORIN_LARGE_PHOTO naming a large picture (an 11648 x 8736 JPEG, say), the
// longest the event loop goes without running a 5 ms timer while the window opens it, runs
// the effect (F5), checks and unchecks the preview, zooms out a step and saves the result:
// a timer-gap probe, one counter per action in milliseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "frmtest.h"
#include "frmtestprobe.h"
#include "offscreenscreen.h"
#include "scripteddialogs.h"

namespace {

const QString kLibraryFolder = QStringLiteral(TESSORIN_BIN_DIR);

// Times iterations without the effect's own time, which is reported beside as counters.
class WithoutEffect {
public:
    using Clock = std::chrono::steady_clock;
    void Record(benchmark::State& state, Clock::time_point t0, Clock::time_point t1,
                API::TimeValue effect) {
        const double total = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double effectMs = effect / 10'000.0;
        state.SetIterationTime((total - effectMs) / 1000.0);
        effectMs_ += effectMs;
        totalMs_ += total;
    }
    void Report(benchmark::State& state) const {
        state.counters["effect_ms"] =
            benchmark::Counter(effectMs_, benchmark::Counter::kAvgIterations);
        state.counters["total_ms"] =
            benchmark::Counter(totalMs_, benchmark::Counter::kAvgIterations);
    }

private:
    double effectMs_ = 0;
    double totalMs_ = 0;
};

void StartUp(benchmark::State& state) {
    WithoutEffect timer;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto window = std::make_unique<FrmTest>(QStringList{kLibraryFolder});
        if (!window->Load()) {
            state.SkipWithError("start-up failed");
            break;
        }
        timer.Record(state, t0, std::chrono::steady_clock::now(),
                     FrmTestProbe(*window).LastEffectTime());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    timer.Report(state);
}
BENCHMARK(StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

void DrawResult(benchmark::State& state) {
    FrmTest window(QStringList{kLibraryFolder});
    if (!window.Load()) {
        state.SkipWithError("start-up failed");
        return;
    }
    FrmTestProbe probe(window);
    for (auto _ : state) probe.DrawResult();
}
BENCHMARK(DrawResult)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void Open4000x3000(benchmark::State& state) {
    FrmTest window(QStringList{kLibraryFolder});
    if (!window.Load()) {
        state.SkipWithError("start-up failed");
        return;
    }
    FrmTestProbe probe(window);
    const QString photo = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg");
    WithoutEffect timer;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!probe.OpenPicture(photo)) {
            state.SkipWithError("the photo did not open");
            break;
        }
        timer.Record(state, t0, std::chrono::steady_clock::now(), probe.LastEffectTime());
    }
    timer.Report(state);
}
// The longest gap, in milliseconds, between the ticks of a 5 ms timer while `action` runs
// from the event loop, as a window manager's ping would wait for an answer.
double LongestGapMs(const std::function<void()>& action) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    ticker.start();
    QTimer::singleShot(20, [&] {
        action();
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
    });
    loop.exec();
    return static_cast<double>(longest) / 1e6;
}

void Stalls(benchmark::State& state) {
    const QString photo = qEnvironmentVariable("TESSORIN_LARGE_PHOTO");
    if (photo.isEmpty()) {
        state.SkipWithError("TESSORIN_LARGE_PHOTO names no picture");
        return;
    }
    QTemporaryDir folder;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FrmTest window(QStringList{kLibraryFolder}, dialogs);
    if (!window.Load()) {
        state.SkipWithError("start-up failed");
        return;
    }
    window.show();
    FrmTestProbe probe(window);
    auto* preview = window.findChild<QCheckBox*>(QStringLiteral("ChkPreview"));
    std::map<std::string, double> longest;
    for (auto _ : state) {
        const std::pair<const char*, std::function<void()>> actions[] = {
            {"open_ms", [&] { probe.OpenPicture(photo); }},
            {"f5_ms", [&] { QTest::keyClick(&window, Qt::Key_F5); }},
            {"preview_on_ms", [&] { preview->click(); }},
            {"preview_off_ms", [&] { preview->click(); }},
            {"zoom_out_ms", [&] { QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier); }},
            {"save_ms",
             [&] {
                 dialogs->saveAnswers.push_back(folder.filePath(QStringLiteral("result.png")));
                 QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
             }},
        };
        for (const auto& [name, action] : actions)
            longest[name] = std::max(longest[name], LongestGapMs(action));
    }
    for (const auto& [name, ms] : longest) state.counters[name] = ms;
}
BENCHMARK(Stalls)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

BENCHMARK(Open4000x3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // A screen where the window opens at its designed size, as on a user's desktop.
    UseOffscreenScreen(1920, 1080);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
