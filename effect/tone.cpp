// Line kernels and tone matching: the parts of the effect that work on a handful of
// numbers rather than on pixels.
#include <cmath>

#include "internal.h"

namespace corvexa {

namespace {

// Tap k (-radius..radius) of direction d: one tap per step along the line's major axis,
// so a diagonal line has as many taps as a straight one and no tap repeats.
void Tap(int d, int directions, int k, int& dx, int& dy) {
    const double angle = M_PI * d / directions;
    const double c = std::cos(angle), s = std::sin(angle);
    const bool alongX = std::fabs(c) >= std::fabs(s);
    const int minor = static_cast<int>(std::lround(k * (alongX ? s / c : c / s)));
    dx = alongX ? k : minor;
    dy = alongX ? minor : k;
}

}  // namespace

std::vector<int> LineTaps(int32_t lineLength, int32_t directions) {
    const int radius = lineLength / 2;
    std::vector<int> taps;
    for (int d = 0; d < directions; ++d)
        for (int k = -radius; k <= radius; ++k) {
            int dx, dy;
            Tap(d, directions, k, dx, dy);
            taps.push_back(dx);
            taps.push_back(dy);
        }
    return taps;
}

void LineOffsets(int32_t lineLength, int32_t directions, ptrdiff_t stride,
                 std::vector<ptrdiff_t>& offsets) {
    const int radius = lineLength / 2;
    offsets.clear();
    for (int d = 0; d < directions; ++d)
        for (int k = -radius; k <= radius; ++k) {
            int dx, dy;
            Tap(d, directions, k, dx, dy);
            offsets.push_back(dx + static_cast<ptrdiff_t>(dy) * stride);
        }
}

void MatchTone(const uint64_t histogram[256], const ToneModel& m, uint8_t lut[256]) {
    // Cumulative target distribution over the 256 tone values.
    double target[256];
    double total = 0.0;
    const double midWidth = m.midHigh - m.midLow;
    for (int v = 0; v < 256; ++v) {
        const double bright = std::exp(-(255.0 - v) / m.brightSigma) / m.brightSigma;
        const double mid = (v >= m.midLow && v <= m.midHigh) ? 1.0 / midWidth : 0.0;
        const double z = (v - m.darkMean) / m.darkSigma;
        const double dark = std::exp(-0.5 * z * z) / (m.darkSigma * std::sqrt(2.0 * M_PI));
        total += m.brightWeight * bright + m.midWeight * mid + m.darkWeight * dark;
        target[v] = total;
    }
    uint64_t pixels = 0;
    for (int v = 0; v < 256; ++v) pixels += histogram[v];
    if (pixels == 0) pixels = 1;

    // Each luminance goes to the first tone whose target share reaches the picture's
    // share of pixels at or below that luminance; a flat picture therefore goes to white.
    uint64_t below = 0;
    int tone = 0;
    for (int v = 0; v < 256; ++v) {
        below += histogram[v];
        const double share = static_cast<double>(below) / static_cast<double>(pixels) * total;
        while (tone < 255 && target[tone] < share * (1.0 - 1e-12)) ++tone;
        lut[v] = static_cast<uint8_t>(tone);
    }
}

}  // namespace corvexa
