// Speed of the pencil-drawing effect on the sample and the two photos, with OpenCV's
// pencil sketch measured side by side in the same run when built with OpenCV.
//
//   bench_effect [--against=LIBRARY] [benchmark options]
//
// --against loads another build of libcorvexa.so (for instance one built from an older
// commit) and times it in the same run, case by case, so that a change is measured
// against its baseline on the same machine at the same time; add
// --benchmark_enable_random_interleaving=true to mix their repetitions.
//
// Each case runs several repetitions; the closing table gives the median time of one
// whole call and, with OpenCV or another library, how many times faster ours is.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jpeglib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal.h"

#ifdef HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;
};

// Decodes a JPEG file to BGR rows padded to a multiple of 4 bytes, as the program's
// buffers are.
Picture Decode(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    Picture p;
    p.width = static_cast<int>(info.output_width);
    p.height = static_cast<int>(info.output_height);
    p.stride = (p.width * 3 + 3) / 4 * 4;
    p.pixels.resize(static_cast<size_t>(p.stride) * p.height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = p.pixels.data() + static_cast<size_t>(info.output_scanline) * p.stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return p;
}

const Picture& Load(const std::string& name) {
    static std::map<std::string, Picture> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, Decode(std::string(TESSORIN_SOURCE_DIR "/resources/") + name)).first;
    return it->second;
}

void Pencil(benchmark::State& state, const std::string& name, int length, bool scalar) {
    const Picture& in = Load(name);
    Picture out = in;
    const ImageDescriptor src{in.width, in.height, in.stride, 3, 0,
                              const_cast<uint8_t*>(in.pixels.data()), 0};
    const ImageDescriptor dst{out.width, out.height, out.stride, 3, 0, out.pixels.data(), 0};
    corvexa::SetForceScalar(scalar);
    state.SetLabel(corvexa::ActivePath());
    if (corvexa::Run(&src, &dst, length, 8) != CORVEXA_OK) state.SkipWithError("effect failed");
    for (auto _ : state) benchmark::DoNotOptimize(corvexa::Run(&src, &dst, length, 8));
    state.counters["scratch_B_per_px"] =
        static_cast<double>(corvexa::CachedScratchBytes()) / (static_cast<double>(in.width) * in.height);
    corvexa::SetForceScalar(false);
}

// The same call through another build of the library.
void Against(benchmark::State& state, PencilDrawingFn fn, const std::string& name, int length) {
    const Picture& in = Load(name);
    Picture out = in;
    const ImageDescriptor src{in.width, in.height, in.stride, 3, 0,
                              const_cast<uint8_t*>(in.pixels.data()), 0};
    const ImageDescriptor dst{out.width, out.height, out.stride, 3, 0, out.pixels.data(), 0};
    if (fn(&src, &dst, length, 8) != CORVEXA_OK) state.SkipWithError("effect failed");
    for (auto _ : state) benchmark::DoNotOptimize(fn(&src, &dst, length, 8));
}

#ifdef HAVE_OPENCV
void OpenCvSketch(benchmark::State& state, const std::string& name) {
    const Picture& in = Load(name);
    const cv::Mat src(in.height, in.width, CV_8UC3, const_cast<uint8_t*>(in.pixels.data()),
                      static_cast<size_t>(in.stride));
    cv::Mat grey, colour;
    for (auto _ : state) cv::pencilSketch(src, grey, colour);  // default parameters
    state.SetLabel("cv::pencilSketch, " + std::to_string(cv::getNumThreads()) + " threads");
}
#endif

// Keeps the median of every case for the closing table.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // milliseconds
};

struct Case {
    std::string name, picture;
    int length;
    double targetMs;
};

}  // namespace

int main(int argc, char** argv) {
    PencilDrawingFn against = nullptr;
    std::string againstPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--against=", 0) != 0) continue;
        againstPath = a.substr(10);
        void* lib = dlopen(againstPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib) against = reinterpret_cast<PencilDrawingFn>(dlsym(lib, "PencilDrawing"));
        if (!against) {
            std::fprintf(stderr, "cannot load PencilDrawing from %s\n", againstPath.c_str());
            return 1;
        }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    const std::vector<Case> cases = {
        {"sample_800x600_len8", "sample.jpg", 8, 2.0},
        {"sample_800x600_len20", "sample.jpg", 20, 3.0},
        {"photo_1920x1080_len8", "photo-1920x1080.jpg", 8, 0.0},
        {"photo_4000x3000_len8", "photo-4000x3000.jpg", 8, 50.0},
    };
    for (const Case& c : cases) {
        const int reps = c.picture == "photo-4000x3000.jpg" ? 5 : 15;
        auto* ours = benchmark::RegisterBenchmark(("ours/" + c.name).c_str(), [c](benchmark::State& s) {
            Pencil(s, c.picture, c.length, false);
        });
        ours->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(reps)->ReportAggregatesOnly(true);
        if (against)
            benchmark::RegisterBenchmark(("against/" + c.name).c_str(), [c, against](benchmark::State& s) {
                Against(s, against, c.picture, c.length);
            })->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(reps)->ReportAggregatesOnly(true);
        if (c.picture == "sample.jpg")
            benchmark::RegisterBenchmark(("scalar/" + c.name).c_str(), [c](benchmark::State& s) {
                Pencil(s, c.picture, c.length, true);
            })->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
#ifdef HAVE_OPENCV
        if (c.length == 8)
            benchmark::RegisterBenchmark(("opencv/" + c.name).c_str(), [c](benchmark::State& s) {
                OpenCvSketch(s, c.picture);
            })->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
#endif
    }
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedian of one whole call, %d threads, path %s\n", corvexa::MaxThreads(),
                corvexa::ActivePath());
    if (against) std::printf("against: %s\n", againstPath.c_str());
    std::printf("%-24s %10s %10s %10s %9s %10s %9s\n", "case", "ours ms", "target", "opencv ms", "speed-up",
                "against ms", "ratio");
    for (const Case& c : cases) {
        const auto ours = reporter.medians.find("ours/" + c.name);
        if (ours == reporter.medians.end()) continue;
        std::printf("%-24s %10.3f", c.name.c_str(), ours->second);
        if (c.targetMs > 0) std::printf(" %10.1f", c.targetMs); else std::printf(" %10s", "-");
        const auto cv = reporter.medians.find("opencv/" + c.name);
        if (cv != reporter.medians.end())
            std::printf(" %10.2f %8.1fx", cv->second, cv->second / ours->second);
        else
            std::printf(" %10s %9s", "-", "-");
        const auto other = reporter.medians.find("against/" + c.name);
        if (other != reporter.medians.end())
            std::printf(" %10.3f %8.2fx", other->second, other->second / ours->second);
        std::printf("\n");
    }
    return 0;
}
