// Picture files: decoding the large photo, the open sequence up to drawing, and the PNG
// save of effect results at several zlib levels next to Qt's default.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "cimage.h"
#include "effectrunner.h"
#include "imagecodec.h"

namespace {

const QString kPhoto = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/photo-4000x3000.jpg");
const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");

// The effect's result on a photo, as the save command gets it.
std::shared_ptr<Cimage> Result(const QString& photo) {
    static API::EffectLibrary library(QStringList{QStringLiteral(TESSORIN_BIN_DIR)});
    Cimage src;
    if (!src.LoadPictureFromFile(photo)) return nullptr;
    auto dst = src.Clone();
    API::RunEffect(library, src, *dst, 8);
    return dst;
}

void BM_DecodePhoto(benchmark::State& state) {
    Cimage c;
    for (auto _ : state) benchmark::DoNotOptimize(c.LoadPictureFromFile(kPhoto));
}
BENCHMARK(BM_DecodePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decode, clone and a stand-in for drawing both pictures (a 1:1 copy of each into a
// window-sized surface, as the image views do); the window itself is not part of this
// build, so this stands for "open until both pictures are drawn", without the effect.
void BM_OpenUntilDrawn(benchmark::State& state) {
    Cimage src, viewSrc, viewDst;
    viewSrc.CreateNewImage(1600, 1000);
    viewDst.CreateNewImage(1600, 1000);
    for (auto _ : state) {
        src.LoadPictureFromFile(kPhoto);
        auto dst = src.Clone();
        src.OutPut(viewSrc.hdc(), 0, 0, 1600, 1000, 1200, 1000);
        dst->OutPut(viewDst.hdc(), 0, 0, 1600, 1000, 1200, 1000);
        benchmark::DoNotOptimize(viewDst.Pointer()[0]);
    }
}
BENCHMARK(BM_OpenUntilDrawn)->Unit(benchmark::kMillisecond)->UseRealTime();

// PNG save of a result; Arg(0) picks the picture, Arg(1) the quality (-1: Qt's default).
void BM_SavePng(benchmark::State& state) {
    static std::shared_ptr<Cimage> results[2] = {Result(kSample), Result(kPhoto)};
    const Cimage& c = *results[state.range(0)];
    QTemporaryDir dir;
    const QString path = dir.filePath("r.png");
    for (auto _ : state)
        platform::EncodePicture(c.Pointer(), c.Width(), c.Height(), c.Stride(), "png", path,
                                static_cast<int>(state.range(1)), nullptr);
    state.counters["bytes"] = static_cast<double>(QFile(path).size());
    state.SetLabel(state.range(1) == platform::kPngQuality ? "chosen" : "");
}
BENCHMARK(BM_SavePng)
    ->ArgsProduct({{0, 1}, {-1, 89, 78, platform::kPngQuality, 56}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
