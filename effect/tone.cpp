// Tone matching: the tone each luminance is drawn in.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace corvexa {

void MatchTone(const uint64_t histogram[256], const ToneModel& m, float tone[256]) {
    // Cumulative target distribution: target[v] is the share of tones at or below v + 0.5.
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
    for (double& t : target) t /= total;

    // The histogram with each level's count capped at kToneClip times an even share; what
    // is cut off is spread evenly over all levels.
    double pixels = 0.0;
    for (int v = 0; v < 256; ++v) pixels += static_cast<double>(histogram[v]);
    if (pixels == 0.0) pixels = 1.0;
    const double cap = kToneClip * pixels / 256.0;
    double clipped[256], excess = 0.0;
    for (int v = 0; v < 256; ++v) {
        clipped[v] = std::min(static_cast<double>(histogram[v]), cap);
        excess += static_cast<double>(histogram[v]) - clipped[v];
    }

    // Each level takes the target tone at the middle of its share of the pixels, found
    // between the two target levels around it.
    double below = 0.0;
    int t = 0;
    for (int v = 0; v < 256; ++v) {
        const double share = clipped[v] + excess / 256.0;
        const double q = (below + share / 2.0) / pixels;
        below += share;
        while (t < 255 && target[t] < q) ++t;
        const double lower = t > 0 ? target[t - 1] : 0.0;
        const double f = target[t] > lower ? (q - lower) / (target[t] - lower) : 1.0;
        const double level = std::clamp(t - 0.5 + f, 0.0, 255.0);
        tone[v] = static_cast<float>(level / 255.0);
    }
}

}  // namespace corvexa
