// The graphite hatching texture: made once, in code, from a fixed seed, so every run and
// every machine of the same build draws the same paper.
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

int Wrap(int v) { return v & (kTile - 1); }

// Adds `amount` at (x, y), spread bilinearly over the four nearest pixels of the tile.
void Splat(std::vector<float>& dark, double x, double y, double amount) {
    const double fx = std::floor(x), fy = std::floor(y);
    const double ax = x - fx, ay = y - fy;
    const int x0 = Wrap(static_cast<int>(fx)), y0 = Wrap(static_cast<int>(fy));
    const int x1 = Wrap(x0 + 1), y1 = Wrap(y0 + 1);
    dark[static_cast<size_t>(y0) * kTile + x0] += static_cast<float>(amount * (1 - ax) * (1 - ay));
    dark[static_cast<size_t>(y0) * kTile + x1] += static_cast<float>(amount * ax * (1 - ay));
    dark[static_cast<size_t>(y1) * kTile + x0] += static_cast<float>(amount * (1 - ax) * ay);
    dark[static_cast<size_t>(y1) * kTile + x1] += static_cast<float>(amount * ax * ay);
}

struct Family {
    int strokes;
    double angle, angleJitter;  // degrees, x axis to the right, y axis down
    double minLength, maxLength;
    double strength;            // darkness added per pixel of stroke at full pressure
};

// Draws one family of roughly parallel pencil strokes: each slightly bent, pressed
// harder in the middle than at its ends, in two passes a fraction of a pixel apart so
// that it is a little wider than one pixel.
void DrawFamily(std::vector<float>& dark, const Family& f, Random& rng) {
    for (int n = 0; n < f.strokes; ++n) {
        const double cx = rng.Range(0, kTile), cy = rng.Range(0, kTile);
        const double angle = (f.angle + rng.Range(-f.angleJitter, f.angleJitter)) * M_PI / 180.0;
        const double bend = rng.Range(-0.004, 0.004);
        const double length = rng.Range(f.minLength, f.maxLength);
        const double pressure = f.strength * rng.Range(0.45, 1.0);
        const double offset = rng.Range(0.3, 0.7);
        const int samples = static_cast<int>(length * 2);
        for (int i = 0; i <= samples; ++i) {
            const double t = static_cast<double>(i) / samples;  // 0..1 along the stroke
            const double s = (t - 0.5) * length;
            const double a = angle + bend * s;
            const double x = cx + s * std::cos(a), y = cy + s * std::sin(a);
            const double edge = std::min(t, 1.0 - t) / 0.2;
            const double taper = edge >= 1.0 ? 1.0 : std::sqrt(edge);
            const double amount = pressure * taper * 0.5;  // two samples per pixel
            Splat(dark, x, y, amount * 0.65);
            Splat(dark, x - offset * std::sin(a), y + offset * std::cos(a), amount * 0.35);
        }
    }
}

// Wrapping 3x3 binomial blur: softens the strokes as graphite on paper does.
void Blur(std::vector<float>& v) {
    std::vector<float> tmp(v.size());
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) {
            const float* row = &v[static_cast<size_t>(y) * kTile];
            tmp[static_cast<size_t>(y) * kTile + x] =
                0.25f * row[Wrap(x - 1)] + 0.5f * row[x] + 0.25f * row[Wrap(x + 1)];
        }
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            v[static_cast<size_t>(y) * kTile + x] =
                0.25f * tmp[static_cast<size_t>(Wrap(y - 1)) * kTile + x] +
                0.5f * tmp[static_cast<size_t>(y) * kTile + x] +
                0.25f * tmp[static_cast<size_t>(Wrap(y + 1)) * kTile + x];
}

Texture Make() {
    std::vector<float> dark(static_cast<size_t>(kTile) * kTile, 0.0f);
    Random rng(0x70656E63696Cull);
    // Main hatching rising to the right, then a sparser crossing layer.
    DrawFamily(dark, {9000, -50.0, 7.0, 18.0, 70.0, 0.30}, rng);
    DrawFamily(dark, {2600, 20.0, 9.0, 14.0, 50.0, 0.22}, rng);
    Blur(dark);

    // Paper grain: white noise blurred into soft specks.
    std::vector<float> grain(dark.size());
    for (float& g : grain) g = static_cast<float>(rng.Uniform());
    Blur(grain);

    Texture t;
    t.value.resize(dark.size());
    t.log2.resize(dark.size());
    for (size_t i = 0; i < dark.size(); ++i) {
        // Never fully white, so every pixel can carry tone.
        const float h = 0.93f * std::exp(-dark[i]) * (1.0f - 0.10f * grain[i]);
        t.value[i] = h;
        t.log2[i] = std::log2(h);
    }
    return t;
}

}  // namespace

const Texture& HatchingTexture() {
    static const Texture texture = Make();  // thread-safe one-time initialisation
    return texture;
}

}  // namespace corvexa
