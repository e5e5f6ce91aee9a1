// The graphite hatching, drawn from fixed seeds. It is drawn at build time by
// texture_maker, which writes it into the library as data: the library has it the moment
// it is loaded, and every run and every machine of the same build draws the same paper.
#include "texture.h"

#include <algorithm>
#include <cmath>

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
    // Coordinates are at most one size outside the square.
    float& At(int32_t x, int32_t y) {
        x += x < 0 ? size_ : (x >= size_ ? -size_ : 0);
        y += y < 0 ? size_ : (y >= size_ ? -size_ : 0);
        return dark_[static_cast<size_t>(y) * size_ + x];
    }
    int32_t Size() const { return size_; }
    std::vector<float>& Values() { return dark_; }

private:
    int32_t size_;
    std::vector<float> dark_;
};

struct Family {
    double strokesPerPixel;     // strokes per pixel of the sheet
    double angle, angleJitter;  // degrees, x axis to the right, y axis down
    double minLength, maxLength;
    double strength;  // darkness at full pressure on the stroke's centre line
};

// One pencil stroke: a slightly bent line, pressed harder in the middle than at its ends,
// about one and a half pixels wide with soft edges. Drawn along its major axis, one
// column (or row) of a few pixels per step.
void DrawStroke(Sheet& sheet, float cx, float cy, float angle, float length, float bend,
                float pressure) {
    const float c = std::cos(angle), s = std::sin(angle);
    const bool alongX = std::fabs(c) >= std::fabs(s);
    const float major = alongX ? c : s, minorSlope = alongX ? s / c : c / s;
    const float halfWidth = 0.8f / std::fabs(major);  // in pixels of the minor axis
    const float centreMajor = alongX ? cx : cy, centreMinor = alongX ? cy : cx;
    const float extent = 0.5f * length * std::fabs(major);
    const int32_t first = static_cast<int32_t>(std::ceil(centreMajor - extent));
    const int32_t last = static_cast<int32_t>(std::floor(centreMajor + extent));
    const float perStep = 1.0f / major;  // distance along the stroke per step
    for (int32_t u = first; u <= last; ++u) {
        const float along = (static_cast<float>(u) - centreMajor) * perStep;  // from the middle
        // Full pressure over the middle, falling off linearly over the last fifth at each end.
        const float end = 0.5f - std::fabs(along) / length;  // 0 at the ends, 0.5 in the middle
        const float taper = end >= 0.2f ? 1.0f : end * 5.0f;
        const float centre = centreMinor + along * minorSlope + bend * along * along;
        const int32_t lo = static_cast<int32_t>(std::floor(centre - halfWidth));
        for (int32_t v = lo; v <= lo + 3; ++v) {
            const float weight = 1.0f - std::fabs(static_cast<float>(v) - centre) / halfWidth;
            if (weight <= 0.0f) continue;
            float& d = alongX ? sheet.At(u, v) : sheet.At(v, u);
            d += pressure * taper * weight;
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
        const double pressure = f.strength * rng.Range(0.5, 1.0);
        DrawStroke(sheet, static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(angle),
                   static_cast<float>(length), static_cast<float>(bend),
                   static_cast<float>(pressure));
    }
}

// Two independent values in [0, 1) for pixel i, from its index alone.
void Noise(uint32_t i, uint32_t seed, float& a, float& b) {
    uint32_t h = (i ^ seed) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    a = static_cast<float>(h & 0xFFFF) * (1.0f / 65536.0f);
    b = static_cast<float>(h >> 16) * (1.0f / 65536.0f);
}

}  // namespace

std::vector<float> MakeHatchLayer(int32_t size, uint64_t seed) {
    Sheet sheet(size);
    Random rng(seed);
    DrawFamily(sheet, {0.0075, -52.0, 6.0, 16.0, 64.0, 1.0}, rng);
    DrawFamily(sheet, {0.0018, 22.0, 8.0, 12.0, 40.0, 0.6}, rng);

    std::vector<float> e = std::move(sheet.Values());
    const uint32_t noiseSeed = static_cast<uint32_t>(seed);
    double sum = 0.0;
    for (size_t i = 0; i < e.size(); ++i) {
        // Layers of graphite darken less and less (1 - 1/(1 + d + d^2/2) is close to
        // 1 - e^-d); the grain lets the paper show through the strokes, and the paper's
        // tooth takes a little of the tone between them.
        const float d = 1.3f * e[i];
        const float graphite = 1.0f - 1.0f / (1.0f + d + 0.5f * d * d);
        float grain, tooth;
        Noise(static_cast<uint32_t>(i), noiseSeed, grain, tooth);
        e[i] = 0.25f + 0.2f * tooth + graphite * (0.45f + 0.8f * grain);
        sum += e[i];
    }
    const float scale = static_cast<float>(0.5 * static_cast<double>(e.size()) / sum);
    for (float& v : e) v *= scale;
    return e;
}

}  // namespace corvexa
