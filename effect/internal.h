// Internals of the pencil-drawing effect, shared by the entry point, the kernels and the
// tests. Nothing here is visible outside libcorvexa.so.
#ifndef CORVEXA_INTERNAL_H
#define CORVEXA_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvexa.h"

namespace corvexa {

// ---- Entry ----------------------------------------------------------------------------

// Checks both records and the parameters, then draws. Returns a CORVEXA_* status and
// writes nothing unless it returns CORVEXA_OK. Never throws.
int32_t Run(const ImageDescriptor* src, const ImageDescriptor* dst, int32_t lineLength,
            int32_t directions) noexcept;

// Status of the records and parameters alone (the first problem found), CORVEXA_OK if a
// call with them would draw.
int32_t Validate(const ImageDescriptor* src, const ImageDescriptor* dst, int32_t lineLength,
                 int32_t directions) noexcept;

// ---- Switches for tests and benchmarks -----------------------------------------------

// Forces the plain scalar kernels (true) or lets the best SIMD target run (false). The
// environment variable CORVEXA_SCALAR=1 sets it at start-up.
void SetForceScalar(bool on);
// Upper bound on the threads one call uses; 0 means every core. CORVEXA_THREADS sets it
// at start-up.
void SetMaxThreads(int threads);
int MaxThreads();
// The path the next call takes: "scalar" or "SIMD <target>".
const char* ActivePath();
// Bytes of scratch memory held by the cache for later calls.
size_t CachedScratchBytes();

// ---- Tuning values of the look -------------------------------------------------------

// Target tone distribution on a 0..255 scale: a bright layer falling off exponentially
// from white, a uniform middle band and a dark Gaussian, mixed by weight.
struct ToneModel {
    double brightSigma = 9.0;
    double midLow = 105.0, midHigh = 225.0;
    double darkMean = 90.0, darkSigma = 11.0;
    double brightWeight = 52.0, midWeight = 37.0, darkWeight = 11.0;
};

// Gradient magnitudes at or below this are treated as noise and draw no stroke.
constexpr int kGradientFloor = 8;
// A line sum of this mean gradient per tap draws a fully black stroke.
constexpr float kStrokeFullGradient = 56.0f;
// Strokes whose darkness stays below this fraction are dropped and the rest shifted
// down by it: faint strokes from texture and noise vanish while outlines stay black.
constexpr float kStrokeFloor = 0.12f;
// Side of the square cells on which the texture exponent is solved.
constexpr int kCell = 8;
// Weight of the smoothness term when the exponent is solved on the cell grid.
constexpr float kBetaSmoothness = 2.0f;
constexpr int kBetaIterations = 6;
// Side of the square, seamlessly tiling hatching texture.
constexpr int kTile = 512;
// Rows per unit of parallel work; a multiple of kCell so that cells never straddle two.
constexpr int kStripRows = 64;
// Pixels per run of a row whose gradient is checked for being all zero.
constexpr int kChunk = 32;
// Line families summed with running sums (straight down, and the two diagonals).
constexpr int kSumDirections = 3;
// Spare 16-bit values before and after a thread's running sums: the first and last rows
// read one value past their ends.
constexpr int kSumSlack = 32;
// Directions split into masked gradient planes at once; more directions run in groups.
constexpr int kPlaneGroup = 8;

// ---- Stages shared by both paths -----------------------------------------------------

// Offsets of the taps of one line kernel in a plane of the given stride. Direction d of
// `directions` is at angle d * 180 / directions degrees from the x axis; the kernel has
// 2 * (lineLength / 2) + 1 taps, one per step along the line's major axis.
// `offsets` keeps its capacity, so a repeated call does not allocate.
void LineOffsets(int32_t lineLength, int32_t directions, ptrdiff_t stride,
                 std::vector<ptrdiff_t>& offsets);
// The same taps as (dx, dy) pairs, direction after direction.
std::vector<int> LineTaps(int32_t lineLength, int32_t directions);

// Maps each luminance to its matched tone (0..255) so that the picture's histogram
// follows the target distribution.
void MatchTone(const uint64_t histogram[256], const ToneModel& model, uint8_t lut[256]);

// The hatching texture: kTile * kTile values in (0, 1) and their base-2 logarithms.
// (The exponent that fits the texture to a tone is the same in any base; base 2 makes
// raising to it cheap.)
struct Texture {
    std::vector<float> value;
    std::vector<float> log2;
};
const Texture& HatchingTexture();

// ---- Row kernels ---------------------------------------------------------------------

// Line sums of one direction from running sums along its lines: hi points at the running
// sum `radius` taps past the pixel, lo at the one `radius + 1` taps before it, both at the
// pixel's column of the current row, so the sum is hi[x] - lo[x]. hi is null for a
// direction summed tap by tap.
struct LineSums {
    const uint16_t* hi;
    const uint16_t* lo;
};

// One implementation of every per-row stage. The scalar set is the reference; the SIMD
// set must match it exactly except `compose` and `cellRow`, whose float maths may differ
// in the last bits.
struct Kernels {
    // BGR row to luminance.
    void (*luma)(const uint8_t* bgr, int32_t width, uint8_t* y);
    // Gradient magnitude of row `mid` from its neighbours; rows and columns past the
    // border repeat the border.
    void (*gradient)(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t width,
                     uint8_t* g);
    // For each pixel of the row at g (inside a zero-margined plane), the direction whose
    // line sum of g is largest; the first wins a tie. Where sums[d].hi is not null, the
    // line sum of direction d may be taken as hi[x] - lo[x] (16-bit, wrapping) instead.
    void (*classify)(const uint8_t* g, const ptrdiff_t* offsets, int32_t taps,
                     int32_t directions, const struct LineSums* sums, int32_t width,
                     uint8_t* cls);
    // planes[i][x] = g[x] where cls[x] == first + i, else 0.
    void (*split)(const uint8_t* g, const uint8_t* cls, int32_t width, int32_t first,
                  int32_t count, uint8_t* const* planes);
    // s[x] += line sums of planes[i] along direction first + i (saturating at 65535).
    void (*accumulate)(const uint8_t* const* planes, const ptrdiff_t* offsets, int32_t taps,
                       int32_t count, const struct LineSums* sums, int32_t width, uint16_t* s);
    // For each pixel of the row: hh[x] += log2(H)^2 and hj[x] += log2(H) * log2(J), where J is
    // the matched tone of y (lnJ holds log2 J by luminance) and H the texture row (tileRow,
    // repeating every kTile pixels). Summed over a cell, they give its exponent.
    void (*cellRow)(const uint8_t* y, const float* lnJ, const float* tileRow, int32_t width,
                    float* hh, float* hj);
    // out (BGR) = 255 * clamp(1 + kStrokeFloor - s * strokeScale, 0, 1) * 2^(beta * log2 H), the same grey
    // in all three channels; beta = beta0 + wy * (beta1 - beta0).
    void (*compose)(const uint16_t* s, float strokeScale, const float* beta0,
                    const float* beta1, float wy, const float* tileRow, int32_t width,
                    uint8_t* bgr);
    // out[x] = prev[x] + g[x], 16-bit wrapping: one row of running sums along a line.
    void (*runningSum)(const uint16_t* prev, const uint8_t* g, int32_t n, uint16_t* out);
    // Whether classify and accumulate use LineSums; the driver builds them only then.
    bool usesLineSums;
};

const Kernels& ScalarKernels();
// The SIMD kernels of the best target this processor supports, and that target's name.
const Kernels& SimdKernels();
const char* SimdTargetName();
// Every SIMD target compiled in and supported here, and a way to run one of them (0
// goes back to the best); for tests that cover each target.
std::vector<int64_t> SimdTargets();
void UseSimdTarget(int64_t target);

}  // namespace corvexa

#endif  // CORVEXA_INTERNAL_H
