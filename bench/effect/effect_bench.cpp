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
//
// The cold path is measured in a fresh process per sample (this program started again
// with --cold-child=LIBRARY): loading the library, then, once the pictures are decoded, its
// first call on the sample next to the warm calls that follow, then the first call on the
// 4000 x 3000 photo next to the warm calls at that size.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
        it = cache.emplace(name, Decode(std::string(TESSORIN_SOURCE_DIR "/resources/") + name))
                 .first;
    return it->second;
}

void Pencil(benchmark::State& state, const std::string& name, int length, bool scalar) {
    const Picture& in = Load(name);
    Picture out = in;
    const ImageDescriptor src{
        in.width, in.height, in.stride, 3, 0, const_cast<uint8_t*>(in.pixels.data()), 0};
    const ImageDescriptor dst{out.width, out.height, out.stride, 3, 0, out.pixels.data(), 0};
    corvexa::SetForceScalar(scalar);
    state.SetLabel(corvexa::ActivePath());
    if (corvexa::Run(&src, &dst, length, 8) != CORVEXA_OK) state.SkipWithError("effect failed");
    for (auto _ : state) benchmark::DoNotOptimize(corvexa::Run(&src, &dst, length, 8));
    state.counters["scratch_B_per_px"] = static_cast<double>(corvexa::CachedScratchBytes()) /
                                         (static_cast<double>(in.width) * in.height);
    corvexa::SetForceScalar(false);
}

// The same call through another build of the library.
void Against(benchmark::State& state, PencilDrawingFn fn, const std::string& name, int length) {
    const Picture& in = Load(name);
    Picture out = in;
    const ImageDescriptor src{
        in.width, in.height, in.stride, 3, 0, const_cast<uint8_t*>(in.pixels.data()), 0};
    const ImageDescriptor dst{out.width, out.height, out.stride, 3, 0, out.pixels.data(), 0};
    if (fn(&src, &dst, length, 8) != CORVEXA_OK) state.SkipWithError("effect failed");
    for (auto _ : state) benchmark::DoNotOptimize(fn(&src, &dst, length, 8));
}

// ---- The cold path ----------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// What one fresh process measured, in milliseconds.
struct ColdRun {
    double load = 0, first = 0, warm = 0;  // the sample
    double photoFirst = 0, photoWarm = 0;  // then the 4000 x 3000 photo
};

// The child's side: prints one ColdRun as five numbers. The library is loaded first, as a
// program does when it starts: the first thread a process starts takes longer to run the
// more memory the process already has (about 1.5 ms more with the decoded photo here).
// Then both pictures are decoded and every pixel buffer is written once, so that neither
// decoding nor the first touch of the caller's own memory is timed; by then the library's
// worker has gone to sleep, as it has when the window runs its first call.
int ColdChild(const std::string& library) {
    const Clock::time_point t0 = Clock::now();
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto fn = lib ? reinterpret_cast<PencilDrawingFn>(dlsym(lib, "PencilDrawing")) : nullptr;
    if (!fn) {
        std::fprintf(stderr, "cannot load PencilDrawing from %s\n", library.c_str());
        return 1;
    }
    const Clock::time_point t1 = Clock::now();

    const auto record = [](Picture& p, std::vector<uint8_t>& pixels) {
        return ImageDescriptor{p.width, p.height, p.stride, 3, 0, pixels.data(), 0};
    };
    Picture sample = Load("sample.jpg"), photo = Load("photo-4000x3000.jpg");
    std::vector<uint8_t> sampleOut = sample.pixels, photoOut = photo.pixels;
    const ImageDescriptor sampleIn = record(sample, sample.pixels),
                          sampleDst = record(sample, sampleOut);
    const ImageDescriptor photoIn = record(photo, photo.pixels), photoDst = record(photo, photoOut);

    const auto timed = [&](const ImageDescriptor& in, const ImageDescriptor& out) {
        const Clock::time_point start = Clock::now();
        if (fn(&in, &out, 8, 8) != CORVEXA_OK) std::exit(1);
        return Milliseconds(start, Clock::now());
    };
    const auto median = [&](const ImageDescriptor& in, const ImageDescriptor& out, int calls) {
        std::vector<double> times;
        for (int i = 0; i < calls; ++i) times.push_back(timed(in, out));
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    ColdRun r;
    r.first = timed(sampleIn, sampleDst);
    r.load = Milliseconds(t0, t1);
    r.warm = median(sampleIn, sampleDst, 21);
    r.photoFirst = timed(photoIn, photoDst);
    r.photoWarm = median(photoIn, photoDst, 5);
    std::printf("%.4f %.4f %.4f %.4f %.4f\n", r.load, r.first, r.warm, r.photoFirst, r.photoWarm);
    return 0;
}

// The parent's side: starts this program again as a child and reads what it measured.
bool RunColdChild(const std::string& library, ColdRun& r) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string option = "--cold-child=" + library;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(option.c_str()), nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    FILE* in = fdopen(out[0], "r");
    const bool read = std::fscanf(in, "%lf %lf %lf %lf %lf", &r.load, &r.first, &r.warm,
                                  &r.photoFirst, &r.photoWarm) == 5;
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Cold(benchmark::State& state, const std::string& library) {
    for (auto _ : state) {
        ColdRun r;
        if (!RunColdChild(library, r)) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime((r.load + r.first) / 1000.0);
        state.counters["warm_ms"] = r.warm;
        state.counters["over_warm_ms"] = r.load + r.first - r.warm;
        state.counters["photo_first_ms"] = r.photoFirst;
        state.counters["photo_warm_ms"] = r.photoWarm;
        state.counters["photo_ratio"] = r.photoFirst / r.photoWarm;
    }
    state.SetLabel(library);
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

// Keeps the median of every case, and of its counters, for the closing table.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            medians[r.run_name.function_name] = r.GetAdjustedRealTime();
            for (const auto& [name, counter] : r.counters)
                counters[r.run_name.function_name][name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;  // milliseconds
    std::map<std::string, std::map<std::string, double>> counters;
};

struct Case {
    std::string name, picture;
    int length;
    double targetMs;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--cold-child=", 0) == 0) return ColdChild(a.substr(13));
    }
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
        {"sample_800x600_len8", "sample.jpg", 8, 0.8},
        {"sample_800x600_len20", "sample.jpg", 20, 1.0},
        {"photo_1920x1080_len8", "photo-1920x1080.jpg", 8, 0.0},
        {"photo_4000x3000_len8", "photo-4000x3000.jpg", 8, 25.0},
    };
    for (const Case& c : cases) {
        const int reps = c.picture == "photo-4000x3000.jpg" ? 5 : 15;
        auto* ours = benchmark::RegisterBenchmark(
            ("ours/" + c.name).c_str(),
            [c](benchmark::State& s) { Pencil(s, c.picture, c.length, false); });
        ours->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(reps)
            ->ReportAggregatesOnly(true);
        if (against)
            benchmark::RegisterBenchmark(
                ("against/" + c.name).c_str(),
                [c, against](benchmark::State& s) { Against(s, against, c.picture, c.length); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(reps)
                ->ReportAggregatesOnly(true);
        if (c.picture == "sample.jpg")
            benchmark::RegisterBenchmark(
                ("scalar/" + c.name).c_str(),
                [c](benchmark::State& s) { Pencil(s, c.picture, c.length, true); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
#ifdef HAVE_OPENCV
        if (c.length == 8)
            benchmark::RegisterBenchmark(("opencv/" + c.name).c_str(),
                                         [c](benchmark::State& s) { OpenCvSketch(s, c.picture); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
#endif
    }
    std::vector<std::pair<std::string, std::string>> cold = {{"cold/ours", CORVEXA_LIBRARY}};
    if (against) cold.emplace_back("cold/against", againstPath);
    for (const auto& [name, library] : cold)
        benchmark::RegisterBenchmark(name.c_str(),
                                     [library = library](benchmark::State& s) { Cold(s, library); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedian of one whole call, %d threads, path %s\n", corvexa::MaxThreads(),
                corvexa::ActivePath());
    if (against) std::printf("against: %s\n", againstPath.c_str());
    std::printf("%-24s %10s %10s %10s %9s %10s %9s\n", "case", "ours ms", "target", "opencv ms",
                "speed-up", "against ms", "ratio");
    for (const Case& c : cases) {
        const auto ours = reporter.medians.find("ours/" + c.name);
        if (ours == reporter.medians.end()) continue;
        std::printf("%-24s %10.3f", c.name.c_str(), ours->second);
        if (c.targetMs > 0) std::printf(" %10.1f", c.targetMs);
        else std::printf(" %10s", "-");
        const auto cv = reporter.medians.find("opencv/" + c.name);
        if (cv != reporter.medians.end())
            std::printf(" %10.2f %8.1fx", cv->second, cv->second / ours->second);
        else std::printf(" %10s %9s", "-", "-");
        const auto other = reporter.medians.find("against/" + c.name);
        if (other != reporter.medians.end())
            std::printf(" %10.3f %8.2fx", other->second, other->second / ours->second);
        std::printf("\n");
    }

    std::printf("\ncold path, a fresh process per sample (medians of 7): %s\n",
                "load + first call on the sample, "
                "then the first call on the 4000 x 3000 photo");
    std::printf("%-14s %12s %9s %13s %14s %9s %8s\n", "library", "load+first ms", "warm ms",
                "over warm ms", "photo first ms", "warm ms", "ratio");
    for (const auto& [name, library] : cold) {
        const auto r = reporter.counters.find(name);
        if (r == reporter.counters.end()) continue;
        std::printf("%-14s %12.3f %9.3f %13.3f %14.2f %9.2f %7.2fx\n", name.substr(5).c_str(),
                    reporter.medians[name], r->second["warm_ms"], r->second["over_warm_ms"],
                    r->second["photo_first_ms"], r->second["photo_warm_ms"],
                    r->second["photo_ratio"]);
    }
    std::printf(
        "targets: at most 3 ms over warm; the photo's first call at most 1.5x its warm call\n");
    return 0;
}
