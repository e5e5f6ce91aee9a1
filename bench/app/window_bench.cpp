// The window's start-up and its result redraw, on the offscreen platform.
//   build/bin/window_bench
// StartUp: from constructing the window to the end of its first DrawImages, without the
// effect's own time (manual time; the counters give the effect's time and the total).
// DrawResult: one redraw of the 800 x 600 result at 1:1.
// Open4000x3000: the open command's work for the 4000 x 3000 photo (decode, copy, effect,
// both pictures drawn), without the effect's own time.
// ZoomedOut: drawing a 750 x 650 frame of an 11648 x 8736 picture at the size that fits it,
// every frame pixel the mean of the picture pixels it covers, on 1 and 2 threads; and the
// 1:1 drawing of what the frame shows of it (the argument is the thread count; 0: 1:1).
// How the window on a real X server answers its window manager with that picture is
// measured by bench/app/window_x11.sh.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>

#include "bitmapsection.h"
#include "frmtest.h"
#include "frmtestprobe.h"
#include "offscreenscreen.h"
#include "zoom.h"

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
void ZoomedOut(benchmark::State& state) {
    const int width = 11648, height = 8736;
    const auto picture = platform::BitmapSection::Create(width, height);
    if (!picture) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    // A picture of no particular pattern, every byte touched as a decoder would.
    uint32_t seed = 1;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = picture->Row(y);
        for (int32_t i = 0; i < 3 * width; ++i)
            row[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    const zoom::Pixels pixels{picture->Bits(), width, height, picture->Stride()};
    const QSize frame(750, 650);
    const int threads = static_cast<int>(state.range(0));
    const double factor = threads == 0 ? 1 : zoom::Smallest({width, height}, frame);
    const QPointF corner = zoom::Kept(QPointF(), QSizeF(width * factor, height * factor), frame);
    const QRect covered = zoom::Covered({width, height}, factor, corner, frame);
    const auto out = platform::BitmapSection::Create(covered.width(), covered.height());
    for (auto _ : state) zoom::Draw(pixels, factor, corner, covered, *out, std::max(threads, 1));
    state.counters["picture_px_read"] =
        static_cast<double>(zoom::PixelsRead({width, height}, factor, covered));
}
BENCHMARK(ZoomedOut)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5);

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
