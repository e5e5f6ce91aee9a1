#pragma once
// The figures of a side-by-side comparison of two effect builds: medians, the ratio of the
// medians with its interval, and how far apart the two builds' results look.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "precisetime.h"

class Cimage;

namespace Cli {

// The median of `times`; of an even count the mean of the middle two, to 0.0001 ms.
// `times` must not be empty.
API::TimeValue Median(std::vector<API::TimeValue> times);

// B's median time over A's, from runs made in pairs (a[i] and b[i] one after the other),
// with a 95 % interval from a bootstrap of the pairs: 2,000 samples of n pairs, drawn with
// replacement in circular blocks of consecutive pairs (about the cube root of n long), each
// pair kept whole; the ratio of the medians of each sample; the interval runs from the
// 2.5th to the 97.5th percentile of those ratios. The draws come from a fixed seed, so the
// same times always give the same interval.
// Below this many pairs the resampled medians take too few values to bound anything.
inline constexpr std::size_t kFewestPairsForInterval = 10;

struct MedianRatio {
    std::optional<double> ratio;  // none when A's median is 0 (a clock too coarse to tell)
    // none for fewer than kFewestPairsForInterval pairs, or when a sample's A median is 0
    std::optional<std::pair<double, double>> interval;
};
MedianRatio CompareMedians(const std::vector<API::TimeValue>& a,
                           const std::vector<API::TimeValue>& b);

// How two results of the same size differ. A pixel's difference is the largest of its
// three channels' absolute differences.
struct LookDifference {
    int largest = 0;        // the largest pixel difference, 0 to 255
    double mean = 0;        // the mean pixel difference over all pixels
    int64_t differing = 0;  // pixels whose difference is not 0
    int64_t pixels = 0;     // all pixels compared

    double Share() const { return pixels > 0 ? double(differing) / double(pixels) : 0; }
};
LookDifference CompareLooks(const Cimage& a, const Cimage& b);

// Writes the difference of two results of the same size as a grey PNG: black where they
// agree; elsewhere a grey that rises with the logarithm of the pixel difference from 88
// for a difference of 1 (so a single level stands out against the black) to 255 for 255.
// False, with the reason, when it could not be written.
bool WriteDifferencePicture(const Cimage& a, const Cimage& b, const QString& file, QString* reason);

}  // namespace Cli
