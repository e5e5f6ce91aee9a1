#pragma once
// How far apart two effect builds' results look, and the median of a build's times. The
// speed half of a comparison is in sidebyside.h and speedverdict.h.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "precisetime.h"

class Cimage;

namespace API {

// The median of `times`; of an even count the mean of the middle two, to 0.0001 ms.
// `times` must not be empty.
API::TimeValue Median(std::vector<API::TimeValue> times);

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

// The same difference as a grey picture in memory; a null image when there is no memory.
QImage DifferenceImage(const Cimage& a, const Cimage& b);

// The square of `side` pixels (smaller when the picture is) whose pixels differ most in
// sum, found on a grid of half its side; the top-left one when nothing differs.
QRect MostDifferentRegion(const Cimage& a, const Cimage& b, int side);

// A copy of a buffer's pixels as a QImage; a null image for an empty buffer.
QImage ImageOf(const Cimage& picture);

}  // namespace API
