#include "comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "cimage.h"

namespace Cli {

API::TimeValue Median(std::vector<API::TimeValue> times) {
    const std::size_t n = times.size();
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(times.begin(), middle, times.end());
    if (n % 2 == 1) return *middle;
    const API::TimeValue below = *std::max_element(times.begin(), middle);
    return (below + *middle) / 2;
}

MedianRatio CompareMedians(const std::vector<API::TimeValue>& a,
                           const std::vector<API::TimeValue>& b) {
    MedianRatio result;
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0) return result;
    const API::TimeValue medianA = Median(a);
    if (medianA <= 0) return result;
    result.ratio = double(Median(b)) / double(medianA);
    if (n < kFewestPairsForInterval) return result;

    // Runs next to each other share the machine's mood (a build elsewhere, a busy core), so
    // pairs are drawn in circular blocks of about the cube root of their number, which keeps
    // that likeness inside each sample instead of pretending the pairs are independent.
    const std::size_t block = std::max<std::size_t>(1, std::lround(std::cbrt(double(n))));
    constexpr int kSamples = 2000;
    // Any fixed seed: it only has to be the same every time.
    std::mt19937_64 random(0x7e55'0a1eULL);
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    std::vector<API::TimeValue> sampleA(n), sampleB(n);
    std::vector<double> ratios(kSamples);
    for (double& ratio : ratios) {
        for (std::size_t i = 0; i < n;) {
            const std::size_t start = pick(random);
            for (std::size_t k = 0; k < block && i < n; ++k, ++i) {
                const std::size_t pair = (start + k) % n;
                sampleA[i] = a[pair];
                sampleB[i] = b[pair];
            }
        }
        const API::TimeValue sampleMedianA = Median(sampleA);
        if (sampleMedianA <= 0) return result;
        ratio = double(Median(sampleB)) / double(sampleMedianA);
    }
    std::sort(ratios.begin(), ratios.end());
    const int tail = kSamples / 40;  // 2.5 % of the samples on each side
    result.interval = {ratios[tail], ratios[kSamples - 1 - tail]};
    return result;
}

namespace {

// Calls `each(pixelDifference, x, y)` for every pixel of two same-sized results.
template <class Each>
void ForEachPixelDifference(const Cimage& a, const Cimage& b, Each&& each) {
    for (int32_t y = 0; y < a.Height(); ++y) {
        const uint8_t* rowA = a.Pointer() + static_cast<std::ptrdiff_t>(y) * a.Stride();
        const uint8_t* rowB = b.Pointer() + static_cast<std::ptrdiff_t>(y) * b.Stride();
        for (int32_t x = 0; x < a.Width(); ++x) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(rowA[3 * x + c] - rowB[3 * x + c]));
            each(d, x, y);
        }
    }
}

}  // namespace

LookDifference CompareLooks(const Cimage& a, const Cimage& b) {
    LookDifference look;
    int64_t sum = 0;
    ForEachPixelDifference(a, b, [&](int d, int32_t, int32_t) {
        look.largest = std::max(look.largest, d);
        sum += d;
        look.differing += d != 0;
    });
    look.pixels = int64_t{a.Width()} * a.Height();
    look.mean = look.pixels > 0 ? double(sum) / double(look.pixels) : 0;
    return look;
}

bool WriteDifferencePicture(const Cimage& a, const Cimage& b, const QString& file,
                            QString* reason) {
    uint8_t grey[256];
    grey[0] = 0;
    for (int d = 1; d < 256; ++d)
        grey[d] = static_cast<uint8_t>(std::lround(64 + 191 * std::log2(1.0 + d) / 8));
    Cimage picture;
    if (!picture.CreateNewImage(a.Width(), a.Height())) {
        if (reason) *reason = QStringLiteral("There is not enough memory for the picture.");
        return false;
    }
    ForEachPixelDifference(a, b, [&](int d, int32_t x, int32_t y) {
        uint8_t* pixel =
            picture.Pointer() + static_cast<std::ptrdiff_t>(y) * picture.Stride() + 3 * x;
        pixel[0] = pixel[1] = pixel[2] = grey[d];
    });
    return picture.SavePictureToFile(file, reason);
}

}  // namespace Cli
