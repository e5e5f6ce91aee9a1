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

// What a process that loads the library pays for once, done when it loads it rather than
// in the first call, so that the first call takes about as long as the next: the worker
// threads are started, and the library's pages (its code, and the hatching among its
// data) are mapped in one go rather than a fault at a time. Takes a fraction of a
// millisecond.
void Prepare() noexcept;

// ---- Switches for tests and benchmarks -----------------------------------------------

// Forces the plain scalar kernels (true) or lets the best SIMD target run (false). The
// environment variable CORVEXA_SCALAR=1 sets it at start-up.
void SetForceScalar(bool on);
// Whether pictures only a few pixels wide are drawn by columns (the default) or row by row
// as other pictures are; for tests that compare the two.
void SetNarrowByColumns(bool on);
// Upper bound on the threads one call uses; 0 means every core. CORVEXA_THREADS sets it
// at start-up.
void SetMaxThreads(int threads);
int MaxThreads();
// The path the next call takes: "scalar" or "SIMD <target>".
const char* ActivePath();
// Bytes of scratch memory held by the cache for later calls.
size_t CachedScratchBytes();
// Scratch memory the cache keeps between calls: at most this, or what the latest call
// needed when that was more (a 4000 x 3000 picture needs 40 MiB).
constexpr size_t kCachedScratchLimit = size_t{64} << 20;
// Another limit for tests, so that small pictures can show the rule; 0 restores the
// default.
void SetCachedScratchLimit(size_t bytes);
size_t CachedScratchLimit();
// Bytes of a thread's window (the rows of a strip and its margins that stages 2 and 3 work
// in) at most, unless a tile of kTileStep columns needs more: a picture whose window
// would be larger at its whole width is worked on in column tiles. Well above the window of
// a 4000-pixel-wide photo at the longest lines (about 10 MB), so photos keep one tile,
// and small enough that a picture of any width needs only this much per thread beside its
// whole-picture planes.
constexpr size_t kWindowLimit = size_t{16} << 20;
// Another limit for tests, so that pictures of a few thousand columns take several tiles;
// 0 restores the default.
void SetWindowLimit(size_t bytes);
size_t WindowLimit();

// ---- Tuning values of the look -------------------------------------------------------

// The tone of a luminance v (0..255), before the hatching: kToneDarkest + (1 - kToneDarkest)
// (v / 255)^kToneGamma. The picture's values are kept, lifted a little as a pencil drawing
// on white paper is: black is still drawn as dense hatching with paper between its strokes,
// the middle tones a few levels lighter, white stays white.
constexpr double kToneDarkest = 0.02;
constexpr double kToneGamma = 0.95;
// The darkest grey graphite gives, in grey levels: pressed hard it shines, it is never the
// black of ink. Every result pixel lies between this and 255.
constexpr float kGraphiteFloor = 12.0f;
// Edge strengths at or below this (in grey levels of a step) are treated as noise and
// draw no stroke.
constexpr int kGradientFloor = 3;
// Differences between a pixel and its neighbourhood up to this many grey levels do not
// move an edge to its darker side (see pixel::Gradient).
constexpr int kCurvatureFloor = 6;
// A line whose mean edge strength is this many grey levels is drawn at full darkness, the
// rest on a curve below it (pixel::Stroke): a fixed scale, so that a faint edge is drawn as
// clearly in a picture that also holds black-on-white outlines as in one that does not.
constexpr int kStrokeScale = 12;
// Darkness of a full stroke, as a share of the tone under it: dark graphite, not ink, and a
// stroke around a light feature does not outweigh the light it outlines.
constexpr float kStrokeDarkest = 0.5f;
// How far either side of its line a stroke pixel looks for the lighter paper that makes it an
// edge (pixel::Flank): light features narrower than this (specks, stars, mortar joints, light
// strands of hair) are left light, with no dark outline on both sides of them.
constexpr int32_t kFlankReach = 7;
// Rows per unit of parallel work.
constexpr int kStripRows = 64;
// Pixels per run of a row whose gradient is checked for being all zero.
constexpr int kChunk = 32;
// Line families summed with running sums (straight down, and the two diagonals).
constexpr int kSumDirections = 3;
// Spare 16-bit values before and after a thread's running sums: the first and last rows
// read one value past their ends.
constexpr int kSumSlack = 32;
// Horizontal kernels reaching at least this far from their centre with full taps are
// summed from running sums along the row.
constexpr int kRowSumReach = 6;
// Directions whose strokes one pass over a strip sums: two, so that the plane rows their
// line kernels read stay in the nearest cache (eight at once did not, at length 20); more
// directions take more passes.
constexpr int kPlaneGroup = 2;

// ---- Line kernels ----------------------------------------------------------------------

// One straight line kernel per direction, `lineLength` pixels long: direction d of
// `directions` is at angle d * 180 / directions degrees from the x axis, one tap per step
// along the line's major axis. An odd length has `lineLength` taps of full weight; an even
// one has lineLength - 1 taps of full weight and a tap of half weight at each end, so every
// length reaches a little further than the one before. Each direction's taps are stored
// as `taps` plane offsets: the `inner` full taps from one end to the other, then the two
// half-weight ends when there are any.
struct LineKernels {
    int32_t inner = 0;  // full-weight taps, 2 * innerReach + 1
    int32_t taps = 0;   // inner, or inner + 2 with half-weight ends
    int32_t innerReach = 0,
            reach = 0;               // steps from the centre to the last full tap and the last tap
    uint16_t perTap = 0;             // 65536 / lineLength rounded up, 0 for a single tap
    ptrdiff_t stride = 0;            // of the planes the offsets are for
    std::vector<ptrdiff_t> offsets;  // taps per direction; keeps its capacity between calls

    // `columns`: the planes hold the picture's columns as their rows (see Draw).
    void Build(int32_t lineLength, int32_t directions, ptrdiff_t stride, bool columns = false);
    const ptrdiff_t* Of(int32_t direction) const {
        return offsets.data() + static_cast<size_t>(direction) * taps;
    }
    // Where pixel::Flank looks across direction d's lines: kFlankReach pixels off the line,
    // at right angles to it, (acrossX[d], acrossY[d]) one way and the opposite the other.
    std::vector<int32_t> acrossX, acrossY;

    // The offset between successive taps of direction d when its kernel is a straight run
    // of pixels (1 along a row, stride down a column, stride - 1 and stride + 1 along the
    // diagonals), whose line sums running sums can give; 0 when it is not such a run.
    ptrdiff_t RunStep(int32_t direction) const;
};

// The steps from the centre of a line kernel of this length to its last tap.
inline int32_t LineReach(int32_t lineLength) { return lineLength / 2; }

// Line sums of one direction from running sums along its lines, at the pixel's column of
// the current row: hi - lo is the sum of the full taps and hiEnd - loEnd the sum with the
// two ends (when the kernel has half-weight ends). hi is null for a direction summed tap
// by tap.
struct LineSums {
    const uint16_t* hi;
    const uint16_t* lo;
    const uint16_t* hiEnd;
    const uint16_t* loEnd;
};

// ---- Tone and texture -----------------------------------------------------------------

// The log2 of the tone of each luminance (0 black .. 1 white), the same for every picture.
const float* Log2Tones();

// The graphite hatching, as two seamless layers of different sizes that are added: their
// sum repeats only every lcm(sizes) pixels, far beyond the size of a photo's features.
// Each value is the layer's share of the darkening exponent: a pixel of tone J is drawn
// as J^(a + b), so the hatching's strokes come out darker than J and the paper between
// them lighter, and its mean darkness follows J (the mean of a + b is 1). Drawn at build
// time (texture.cpp) and kept in the library as constant data.
struct HatchLayer {
    int32_t size;
    const float* exponent;  // size * size
    const float* Row(int32_t y) const { return exponent + static_cast<size_t>(y % size) * size; }
};
constexpr int32_t kHatchSizeA = 448, kHatchSizeB = 320;
struct Hatching {
    HatchLayer a, b;
};
const Hatching& HatchingTexture();

// ---- Row kernels ---------------------------------------------------------------------

// One implementation of every per-row stage. The scalar set is the reference; the SIMD
// set matches it exactly except `compose`, whose float maths may differ by one grey level.
struct Kernels {
    // BGR row to luminance.
    void (*luma)(const uint8_t* bgr, int32_t width, uint8_t* y);
    // Edge strength of row `mid` from its neighbours, on the dark side of each edge;
    // rows and columns past the border repeat the border.
    void (*gradient)(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t width,
                     uint8_t* g);
    // For each pixel of the row at g (inside a zero-margined plane), the direction whose
    // line sum of g is largest (the first wins a tie) and what the pixel gives to the
    // strokes (pixel::Strength). Where sums[d].hi is not null, the line sums of direction d
    // are read from them. Returns the largest line sum of a pixel with gradient in the row.
    uint16_t (*classify)(const uint8_t* g, const LineKernels& lines, int32_t directions,
                         const LineSums* sums, int32_t width, uint8_t* cls, uint8_t* strength);
    // planes[i][x] = g[x] where cls[x] == first + i, else 0; a null plane is skipped.
    void (*split)(const uint8_t* g, const uint8_t* cls, int32_t width, int32_t first, int32_t count,
                  uint8_t* const* planes);
    // s[x] += line sums of planes[i] along direction first + i (saturating at 65535).
    void (*accumulate)(const uint8_t* const* planes, const LineKernels& lines, int32_t first,
                       int32_t count, const LineSums* sums, int32_t width, uint16_t* s);
    // strength[x] = pixel::Flank of it, for x from `from` to `to`: a[d] and b[d] are the
    // luminance rows on either side of direction d's lines (lines.acrossY[d] rows below and
    // above the pixel's), and a[d][x + lines.acrossX[d]], b[d][x - lines.acrossX[d]] must
    // lie in them.
    void (*flanks)(const uint8_t* luma, const uint8_t* const* a, const uint8_t* const* b,
                   const LineKernels& lines, const uint8_t* cls, int32_t from, int32_t to,
                   uint8_t* strength);
    // tone[x] = table[luma[x]]: the log2 tone of each pixel.
    void (*tone)(const uint8_t* luma, const float* table, int32_t width, float* tone);
    // out (BGR) = the same grey in all three channels: kGraphiteFloor + (255 -
    // kGraphiteFloor) * stroke * tone, where stroke
    // is pixel::Stroke of s and tone = 2^(log2Tone[x] * (a + b)) with a and b the hatching
    // rows, repeating every kHatchSizeA and kHatchSizeB pixels.
    void (*compose)(const uint16_t* s, float strokeScale, const float* log2Tone, const float* a,
                    const float* b, int32_t width, uint8_t* bgr);
    // out[x] = prev[x] + g[x], 16-bit wrapping: one row of running sums along a line.
    void (*runningSum)(const uint16_t* prev, const uint8_t* g, int32_t n, uint16_t* out);
    // The same of one direction's plane, without the plane: out[x] = prev[x] + g[x] where
    // cls[x] == direction, else prev[x].
    void (*runningSumOf)(const uint16_t* prev, const uint8_t* g, const uint8_t* cls,
                         int32_t direction, int32_t n, uint16_t* out);
    // out[x] = g[0] + ... + g[x], 16-bit wrapping: the running sums along a row, whose
    // differences are the line sums of a horizontal kernel.
    void (*rowSum)(const uint8_t* g, int32_t n, uint16_t* out);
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
