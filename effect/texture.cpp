// The graphite hatching: made once, in code, from fixed seeds, so every run and every
// machine of the same build draws the same paper.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace corvexa {
namespace {

// SplitMix64: small, fast and fully determined by its seed.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint64_t state_;
};

// A square of graphite darkness that wraps at its edges.
class Sheet {
public:
    explicit Sheet(int32_t size) : size_(size), dark_(static_cast<size_t>(size) * size, 0.0f) {}
    float& At(int32_t x, int32_t y) {
        x %= size_, y %= size_;
        return dark_[static_cast<size_t>(y < 0 ? y + size_ : y) * size_ + (x < 0 ? x + size_ : x)];
    }
    int32_t Size() const { return size_; }
    std::vector<float>& Values() { return dark_; }

private:
    int32_t size_;
    std::vector<float> dark_;
};

struct Family {
    double strokesPerPixel;      // strokes per pixel of the sheet
    double angle, angleJitter;   // degrees, x axis to the right, y axis down
    double minLength, maxLength;
    double strength;             // darkness at full pressure on the stroke's centre line
};

// One pencil stroke: a slightly bent line, pressed harder in the middle than at its ends,
// about one and a half pixels wide with soft edges. Drawn along its major axis, one
// column (or row) of a few pixels per step.
void DrawStroke(Sheet& sheet, double cx, double cy, double angle, double length, double bend,
                double pressure) {
    const double c = std::cos(angle), s = std::sin(angle);
    const bool alongX = std::fabs(c) >= std::fabs(s);
    const double major = alongX ? c : s, minorSlope = alongX ? s / c : c / s;
    const double halfWidth = 0.8 / std::fabs(major);  // in pixels of the minor axis
    const double centreMajor = alongX ? cx : cy, centreMinor = alongX ? cy : cx;
    const double extent = 0.5 * length * std::fabs(major);
    const int32_t first = static_cast<int32_t>(std::ceil(centreMajor - extent));
    const int32_t last = static_cast<int32_t>(std::floor(centreMajor + extent));
    for (int32_t u = first; u <= last; ++u) {
        const double along = (u - centreMajor) / major;  // signed distance from the middle
        const double f = along / length + 0.5;           // 0..1 from one end to the other
        const double taper = std::sqrt(std::min(1.0, std::min(f, 1.0 - f) / 0.2));
        const double centre = centreMinor + along * minorSlope + bend * along * along;
        const int32_t lo = static_cast<int32_t>(std::floor(centre - halfWidth));
        const int32_t hi = static_cast<int32_t>(std::ceil(centre + halfWidth));
        for (int32_t v = lo; v <= hi; ++v) {
            const double weight = 1.0 - std::fabs(v - centre) / halfWidth;
            if (weight <= 0.0) continue;
            float& d = alongX ? sheet.At(u, v) : sheet.At(v, u);
            d += static_cast<float>(pressure * taper * weight);
        }
    }
}

void DrawFamily(Sheet& sheet, const Family& f, Random& rng) {
    const int32_t n = sheet.Size();
    const int strokes = static_cast<int>(f.strokesPerPixel * n * n);
    for (int i = 0; i < strokes; ++i) {
        const double cx = rng.Range(0, n), cy = rng.Range(0, n);
        const double angle = (f.angle + rng.Range(-f.angleJitter, f.angleJitter)) * M_PI / 180.0;
        const double length = rng.Range(f.minLength, f.maxLength);
        const double bend = rng.Range(-0.003, 0.003);
        DrawStroke(sheet, cx, cy, angle, length, bend, f.strength * rng.Range(0.5, 1.0));
    }
}

// One layer: main hatching rising to the right and a sparser crossing family, its
// graphite broken up by the paper's grain, as exponents whose mean over the layer is 1/2.
HatchLayer MakeLayer(int32_t size, uint64_t seed) {
    Sheet sheet(size);
    Random rng(seed);
    DrawFamily(sheet, {0.0075, -52.0, 6.0, 16.0, 64.0, 1.0}, rng);
    DrawFamily(sheet, {0.0018, 22.0, 8.0, 12.0, 40.0, 0.6}, rng);

    HatchLayer layer;
    layer.size = size;
    layer.exponent.resize(sheet.Values().size());
    double sum = 0.0;
    for (size_t i = 0; i < layer.exponent.size(); ++i) {
        // Layers of graphite darken less and less; the grain lets the paper show through
        // the strokes, and the paper's tooth takes a little of the tone between them.
        const double graphite = 1.0 - std::exp(-1.3 * sheet.Values()[i]);
        const double grain = 0.45 + 0.8 * rng.Uniform();
        const double tooth = 0.25 + 0.2 * rng.Uniform();
        const double e = tooth + graphite * grain;
        layer.exponent[i] = static_cast<float>(e);
        sum += e;
    }
    const float scale = static_cast<float>(0.5 * static_cast<double>(layer.exponent.size()) / sum);
    for (float& e : layer.exponent) e *= scale;
    return layer;
}

}  // namespace

const Hatching& HatchingTexture() {
    static const Hatching hatching{MakeLayer(kHatchSizeA, 0x70656E63696Cull), MakeLayer(kHatchSizeB, 0x6772617068697465ull)};
    return hatching;
}

}  // namespace corvexa
