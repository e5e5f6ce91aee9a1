/*
 * Measures how two same-sized three-byte-per-pixel buffers differ: as summary numbers, as a grey
 * picture in memory or in a file, or as the square that differs most. It also takes the median of
 * a list of times. Every pixel pass goes through ForEachPixelDifference, which walks both buffers
 * row by row through their own strides. For each pixel it passes the largest channel difference to
 * a callback. Only a's width and height are read, so callers must pass buffers of equal size.
 */
#include "comparison.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cimage.h"

namespace API {

API::TimeValue Median(std::vector<API::TimeValue> times) {
    const std::size_t n = times.size();
    const auto middle = times.begin() + static_cast<std::ptrdiff_t>(n / 2);
    // nth_element puts the upper-middle value at n/2, with nothing larger before it. For an even
    // count, the lower middle is therefore the largest value in that front part. Example: {40, 10,
    // 30, 20} gives middle 30 and front {10, 20}, so below is 20 and the result is (20 + 30) / 2 =
    // 25.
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
        // The comparison adds 1 for each pixel whose difference is not 0.
        look.differing += d != 0;
    });
    look.pixels = int64_t{a.Width()} * a.Height();
    // An empty picture has no pixels, so its mean is 0 instead of a division by zero.
    look.mean = look.pixels > 0 ? double(sum) / double(look.pixels) : 0;
    return look;
}

namespace {

// The grey that shows a pixel difference `d`: 0 for none, else rising with its logarithm.
struct GreyScale {
    uint8_t grey[256];
    GreyScale() {
        grey[0] = 0;
        // Worked values: d = 1 gives 64 + 191 * log2(2) / 8 = 87.875, rounded to 88; d = 255 gives
        // log2(256) = 8, so 64 + 191 = 255.
        for (int d = 1; d < 256; ++d)
            grey[d] = static_cast<uint8_t>(std::lround(64 + 191 * std::log2(1.0 + d) / 8));
    }
};

}  // namespace

QImage DifferenceImage(const Cimage& a, const Cimage& b) {
    const GreyScale scale;
    QImage picture(a.Width(), a.Height(), QImage::Format_Grayscale8);
    // When the grey picture cannot be allocated, the null image is returned unchanged.
    if (picture.isNull()) return picture;
    ForEachPixelDifference(
        a, b, [&](int d, int32_t x, int32_t y) { picture.scanLine(y)[x] = scale.grey[d]; });
    return picture;
}

QRect MostDifferentRegion(const Cimage& a, const Cimage& b, int side) {
    // w and h clamp the square to the picture. The cell is half the shorter side, so two by two
    // cells never reach past the square. Example: side 64 on a 100 x 50 picture gives w 64, h 50,
    // cell 25, 4 columns and 2 rows.
    const int w = std::min(side, int(a.Width())), h = std::min(side, int(a.Height()));
    const int cell = std::max(1, std::min(w, h) / 2);
    const int columns = (a.Width() + cell - 1) / cell, rows = (a.Height() + cell - 1) / cell;
    std::vector<int64_t> sums(std::size_t(columns) * std::size_t(rows), 0);
    ForEachPixelDifference(a, b, [&](int d, int32_t x, int32_t y) {
        sums[std::size_t(y / cell) * std::size_t(columns) + std::size_t(x / cell)] += d;
    });
    // The square starting at each cell covers it and its neighbours to the right and below.
    int64_t best = -1;
    QRect region(0, 0, w, h);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            int64_t sum = 0;
            for (int dr = 0; dr < 2 && r + dr < rows; ++dr)
                for (int dc = 0; dc < 2 && c + dc < columns; ++dc)
                    sum += sums[std::size_t(r + dr) * std::size_t(columns) + std::size_t(c + dc)];
            // Because the comparison is strict, the first square in row order wins ties. Since
            // best starts at -1, the first cell is always taken, so a picture with no differences
            // yields (0, 0).
            if (sum > best) {
                best = sum;
                // min pulls a square that starts near the right or bottom edge back, so the
                // rectangle always lies inside the picture.
                region.moveTo(std::min(c * cell, int(a.Width()) - w),
                              std::min(r * cell, int(a.Height()) - h));
            }
        }
    }
    return region;
}

QImage ImageOf(const Cimage& picture) {
    if (picture.Pointer() == nullptr) return {};
    // This QImage wraps the buffer without owning it; copy() gives it pixels of its own, so it
    // outlives the Cimage.
    return QImage(picture.Pointer(), picture.Width(), picture.Height(), picture.Stride(),
                  QImage::Format_BGR888)
        .copy();
}

bool WriteDifferencePicture(const Cimage& a, const Cimage& b, const QString& file,
                            QString* reason) {
    const GreyScale scale;
    const auto& grey = scale.grey;
    Cimage picture;
    // A buffer the size of a is needed to write the grey values into.
    if (!picture.CreateNewImage(a.Width(), a.Height())) {
        if (reason)
            *reason = QCoreApplication::translate("PictureFile",
                                                  "There is not enough memory for the picture.");
        return false;
    }
    ForEachPixelDifference(a, b, [&](int d, int32_t x, int32_t y) {
        uint8_t* pixel =
            picture.Pointer() + static_cast<std::ptrdiff_t>(y) * picture.Stride() + 3 * x;
        // The same grey goes into all three channels, so the saved picture is grey.
        pixel[0] = pixel[1] = pixel[2] = grey[d];
    });
    return picture.SavePictureToFile(file, reason);
}

}  // namespace API
