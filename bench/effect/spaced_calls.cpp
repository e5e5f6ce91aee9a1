// Calls spaced in time against calls back to back: the window redraws on a key press, so a
// call usually comes some milliseconds after the one before, when the pool's threads have
// gone to sleep. For each picture size, every round makes one call after each pause (none,
// 5 ms, 50 ms, 1 s) in turn, so the pauses are measured side by side; the medians and their
// ratios to the back-to-back call are printed at the end.
//
//   bench_effect_spaced [LIBRARY...] [--rounds=N]
//
// With several libraries (another build, say), each is loaded in turn and measured alone.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corvexa.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Picture {
    int32_t width, height, stride;
    std::vector<uint8_t> bytes;
};

// Shapes and soft noise: edges for the strokes, a spread of tones for the hatching.
Picture MakePicture(int32_t width, int32_t height) {
    Picture p{width, height, width * 3, {}};
    p.bytes.resize(static_cast<size_t>(p.stride) * height);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28);
            const bool disc =
                (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) <
                (height / 4) * (height / 4);
            const bool band = (x / 40 + y / 60) % 3 == 0;
            const int v = (disc ? 60 : band ? 150 : 210) + noise + (x * 40 / width);
            uint8_t* px = p.bytes.data() + static_cast<size_t>(y) * p.stride + x * 3;
            px[0] = px[1] = px[2] = static_cast<uint8_t>(std::min(v, 255));
        }
    return p;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> libraries;
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else libraries.push_back(argv[i]);
    }
    if (libraries.empty()) libraries.push_back(CORVEXA_LIBRARY);
    const int gapsMs[] = {0, 5, 50, 1000};
    const int sizes[][2] = {{800, 600}, {1920, 1080}};
    for (const std::string& library : libraries) {
        void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), dlerror());
            return 1;
        }
        const auto draw = reinterpret_cast<PencilDrawingFn>(dlsym(lib, "PencilDrawing"));
        std::printf("%s\n", library.c_str());
        for (const auto& size : sizes) {
            const Picture src = MakePicture(size[0], size[1]);
            Picture dst = src;
            const ImageDescriptor s{
                src.width, src.height, src.stride, 3, 0, const_cast<uint8_t*>(src.bytes.data()), 0};
            const ImageDescriptor d{dst.width, dst.height, dst.stride, 3, 0, dst.bytes.data(), 0};
            for (int i = 0; i < 5; ++i) draw(&s, &d, 8, 8);
            std::vector<std::vector<double>> times(std::size(gapsMs));
            for (int r = 0; r < rounds; ++r)
                for (size_t g = 0; g < std::size(gapsMs); ++g) {
                    // Back to back: the call right after another call.
                    if (gapsMs[g] == 0) draw(&s, &d, 8, 8);
                    else std::this_thread::sleep_for(std::chrono::milliseconds(gapsMs[g]));
                    const auto start = Clock::now();
                    draw(&s, &d, 8, 8);
                    times[g].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                }
            const double base = Median(times[0]);
            for (size_t g = 0; g < std::size(gapsMs); ++g) {
                const double m = Median(times[g]);
                std::printf("  %4d x %4d  after %4d ms: median %7.3f ms  ratio %.2f\n", size[0],
                            size[1], gapsMs[g], m, m / base);
            }
        }
        dlclose(lib);
    }
    return 0;
}
