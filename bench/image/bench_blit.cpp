// Copies of a buffer into a device context: the 1:1 display copy and the fitted preview.
#include <benchmark/benchmark.h>

#include "cimage.h"

namespace {

void Fill(Cimage& c) {
    for (std::size_t i = 0; i < c.PixelBytes().size(); ++i)
        c.PixelBytes()[i] = static_cast<uint8_t>(i * 31 + 7);
}

// 1:1 Render of an 800 x 600 buffer into a target of the same size: row copies.
void BM_RenderUnscaled800x600(benchmark::State& state) {
    Cimage src, dst;
    src.CreateNewImage(800, 600);
    dst.CreateNewImage(800, 600);
    Fill(src);
    for (auto _ : state) {
        src.Render(dst.hdc(), 0, 0, 800, 600, 0, 0, 800, 600);
        benchmark::DoNotOptimize(dst.Pointer());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{800} * 600 * 3);
}
BENCHMARK(BM_RenderUnscaled800x600)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Fitted preview: a 4000 x 3000 buffer shrunk into 600 x 450 of a 600 x 600 box.
void BM_RenderFitted4000x3000(benchmark::State& state) {
    Cimage src, dst;
    src.CreateNewImage(4000, 3000);
    dst.CreateNewImage(600, 600);
    Fill(src);
    for (auto _ : state) {
        src.Render(dst.hdc(), 0, 75, 600, 450, 0, 0, 4000, 3000);
        benchmark::DoNotOptimize(dst.Pointer());
    }
}
BENCHMARK(BM_RenderFitted4000x3000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// For scale: one plain memcpy of the same 800 x 600 block.
void BM_Memcpy800x600(benchmark::State& state) {
    Cimage src, dst;
    src.CreateNewImage(800, 600);
    dst.CreateNewImage(800, 600);
    Fill(src);
    for (auto _ : state) {
        std::memcpy(dst.Pointer(), src.Pointer(), src.PixelBytes().size());
        benchmark::DoNotOptimize(dst.Pointer());
    }
}
BENCHMARK(BM_Memcpy800x600)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
