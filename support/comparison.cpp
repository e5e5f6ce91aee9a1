#include "comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cimage.h"

namespace API {

API::TimeValue Median(std::vector<API::TimeValue> times) {
    const std::size_t n = times.size();
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(times.begin(), middle, times.end());
    if (n % 2 == 1) return *middle;
    const API::TimeValue below = *std::max_element(times.begin(), middle);
    return (below + *middle) / 2;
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

}  // namespace API
