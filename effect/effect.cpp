// The effect's driver: checks the call, borrows scratch memory and the worker threads,
// and runs the stages strip by strip.
//
//   1. luminance and its histogram       (reads the source; nothing reads it later),
//                                        then the tone of every luminance
//   2. per strip: edge strength of the strip and of the rows its line kernels reach,
//   3. and the stroke direction of every pixel of the strip; the strongest line of the
//      picture
//   4. per strip: the edges split into one plane per direction (with the rows the line
//      kernels reach above and below), their line sums (the strokes), and the strokes
//      laid over the hatching drawn in the pixel's tone
//
// Each stage works on fixed strips of kStripRows rows and needs only what earlier stages
// wrote, so the result does not depend on how many threads take the strips. The direction
// planes of stage 4 live in a small window per thread, which stays in cache; the rows
// that two neighbouring strips share are split by both.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include "arena.h"
#include "internal.h"
#include "threadpool.h"

namespace corvexa {
namespace {

// ---- Switches --------------------------------------------------------------------------

bool EnvFlag(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

int EnvThreads() {
    const char* v = std::getenv("CORVEXA_THREADS");
    if (v == nullptr) return 0;
    const int n = std::atoi(v);
    return n > 0 ? n : 0;
}

std::atomic<bool> gForceScalar{EnvFlag("CORVEXA_SCALAR")};
std::atomic<int> gMaxThreads{EnvThreads()};
std::atomic<size_t> gScratchLimit{kCachedScratchLimit};
std::atomic<float> gTouched{0.0f};  // keeps Prepare's read of the hatching

// ---- Scratch memory ----------------------------------------------------------------------

size_t Align64(size_t bytes) { return (bytes + 63) / 64 * 64; }

// Rows and columns of zeros around the planes that line kernels read, for lines reaching
// `reach` pixels from their centre: running sums reach one row further. At least 11, so
// that every line length up to 20 (all that the window offers) shares one layout.
int32_t MarginFor(int32_t reach) { return std::max(reach + 1, 11); }

// What each thread keeps for stage 4, at these byte offsets in its own window.
struct WindowLayout {
    int32_t planeRows = 0;     // rows of one direction plane: a strip and its margins
    size_t planeBytes = 0;     // one direction plane
    size_t zeros = 0;          // a row of zeros, as long as a plane's row
    size_t planes = 0;         // kPlaneGroup direction planes
    size_t sumPlaneBytes = 0;  // running sums along one line family: a ring of rows
    size_t strokes = 0;        // kStripRows rows of 16-bit stroke sums
    size_t counts = 0;         // one 16-bit count per chunk of a row
    size_t reached = 0;        // kStripRows rows of one mark per chunk
    size_t tone = 0;           // one row of log2 tones
    size_t rowSums = 0;        // one row of running sums along the row, a whole stride
    size_t sums = 0;           // kSumDirections planes of running sums
    size_t bytes = 0;
};

// Where each plane of a call lives in its scratch memory, as byte offsets.
struct PlaneLayout {
    size_t luma = 0, direction = 0, strength = 0, activity = 0, histograms = 0, strongest = 0;
    size_t windows = 0;  // the first thread's window; the others follow
    size_t bytes = 0;
};

// Everything one call needs besides the pictures, in one block of memory that is kept
// for later calls and reused by calls of any size it holds. Planes that line kernels read
// have a zero margin of `margin` rows and at least as many columns on each side, so taps
// past the border read 0; the stages write only inside it.
struct Scratch {
    int32_t width = 0, height = 0, margin = 0;
    ptrdiff_t stride = 0;  // of the margined planes
    ptrdiff_t left = 0;    // zero columns before pixel 0 of a margined row
    ptrdiff_t origin = 0;  // offset of pixel (0, 0) in a margined plane
    int32_t strips = 0;
    // Runs of kChunk pixels per row; stage 4 skips line sums that reach no run with any
    // gradient, as they are 0.
    int32_t chunks = 0;
    int threads = 0;
    PlaneLayout planes;
    WindowLayout window;
    Arena memory;
    LineKernels lines;  // rebuilt by every call, its memory reused

    // Lays the planes out for a call of this size, reach and number of threads, in the
    // memory held when it is large enough.
    void Layout(int32_t w, int32_t h, int32_t reach, int threadCount) {
        width = w;
        height = h;
        threads = threadCount;
        margin = MarginFor(reach);
        left = (margin + 63) / 64 * 64;
        stride = (left + w + margin + 63) / 64 * 64;
        origin = margin * stride + left;
        strips = (h + kStripRows - 1) / kStripRows;
        chunks = (w + kChunk - 1) / kChunk;

        WindowLayout& l = window;
        l.planeRows = kStripRows + 2 * margin;
        l.planeBytes = static_cast<size_t>(stride) * l.planeRows;
        l.sumPlaneBytes =
            (static_cast<size_t>(stride) * (2 * margin + 2) + 2 * kSumSlack) * sizeof(uint16_t);
        l.zeros = 0;
        l.planes = Align64(static_cast<size_t>(stride));
        l.strokes = l.planes + kPlaneGroup * l.planeBytes;
        l.counts = Align64(l.strokes + static_cast<size_t>(kStripRows) * w * sizeof(uint16_t));
        l.reached = Align64(l.counts + static_cast<size_t>(chunks) * sizeof(uint16_t));
        l.tone = Align64(l.reached + static_cast<size_t>(kStripRows) * chunks);
        l.rowSums = Align64(l.tone + static_cast<size_t>(w) * sizeof(float));
        l.sums = Align64(l.rowSums + static_cast<size_t>(stride) * sizeof(uint16_t));
        l.bytes = Align64(l.sums + kSumDirections * l.sumPlaneBytes);

        const size_t pixels = static_cast<size_t>(w) * h;
        PlaneLayout& p = planes;
        p.luma = 0;
        p.direction = Align64(p.luma + pixels);
        p.strength = Align64(p.direction + pixels);
        p.activity = Align64(p.strength + pixels);
        p.histograms = Align64(p.activity + static_cast<size_t>(chunks) * h);
        p.strongest = Align64(p.histograms + static_cast<size_t>(strips) * 256 * sizeof(uint64_t));
        p.windows = Align64(p.strongest + static_cast<size_t>(strips) * sizeof(uint16_t));
        p.bytes = p.windows + static_cast<size_t>(threads) * l.bytes;

        if (!memory.Reserve(p.bytes)) ClearMargins();
    }

    // Whether a call of this size and reach on this many threads can use the layout as it is.
    bool Fits(int32_t w, int32_t h, int32_t reach, int threadCount) const {
        return width == w && height == h && margin >= MarginFor(reach) && threads >= threadCount;
    }

    // Memory that held another layout: the planes that line kernels read get their zero
    // margins again (everything else is written before it is read).
    void ClearMargins() const {
        for (int worker = 0; worker < threads; ++worker)
            std::memset(Window(worker), 0, window.strokes);
    }

    size_t Bytes() const { return memory.Size() + lines.offsets.capacity() * sizeof(ptrdiff_t); }

    uint8_t* At(size_t offset) const { return memory.Data() + offset; }
    uint8_t* LumaRow(int32_t y) const { return At(planes.luma) + static_cast<size_t>(y) * width; }
    uint8_t* DirectionRow(int32_t y) const {
        return At(planes.direction) + static_cast<size_t>(y) * width;
    }
    uint8_t* StrengthRow(int32_t y) const {
        return At(planes.strength) + static_cast<size_t>(y) * width;
    }
    uint8_t* ActivityRow(int32_t y) const {
        return At(planes.activity) + static_cast<size_t>(y) * chunks;
    }
    uint64_t* Histogram(int strip) const {
        return reinterpret_cast<uint64_t*>(At(planes.histograms)) +
               static_cast<size_t>(strip) * 256;
    }
    uint16_t& Strongest(int strip) const {
        return reinterpret_cast<uint16_t*>(At(planes.strongest))[strip];
    }

    uint8_t* Window(int worker) const {
        return At(planes.windows) + static_cast<size_t>(worker) * window.bytes;
    }
    // Pixel (0, y0) of direction plane i in a thread's window for the strip from row y0.
    uint8_t* WindowPlane(int worker, int i, int32_t y0) const {
        return Window(worker) + window.planes + i * window.planeBytes + origin -
               static_cast<ptrdiff_t>(y0) * stride;
    }
    const uint8_t* ZeroRow(int worker) const { return Window(worker) + window.zeros; }
    // Pixel (0, y) of the edge strengths of the strip from row y0 and the rows its line
    // kernels reach, in a thread's window: they use the memory of the first direction
    // plane, which is not in use at that stage.
    uint8_t* GradientAt(int worker, int32_t y0, int32_t y) const {
        return WindowPlane(worker, 0, y0) + y * stride;
    }
    // Row y (y0 <= y < y0 + kStripRows) of a thread's strokes for the strip from row y0.
    uint16_t* StrokeRow(int worker, int32_t y0, int32_t y) const {
        return reinterpret_cast<uint16_t*>(Window(worker) + window.strokes) +
               static_cast<size_t>(y - y0) * width;
    }
    uint16_t* ChunkCounts(int worker) const {
        return reinterpret_cast<uint16_t*>(Window(worker) + window.counts);
    }
    uint8_t* ReachedChunks(int worker) const { return Window(worker) + window.reached; }
    float* ToneRow(int worker) const {
        return reinterpret_cast<float*>(Window(worker) + window.tone);
    }
    // Pixel 0 of a thread's running sums along one margined row.
    uint16_t* RowSums(int worker) const {
        return reinterpret_cast<uint16_t*>(Window(worker) + window.rowSums) + left;
    }
    // Row `index` of a thread's running sums for line family j, at pixel column 0.
    uint16_t* SumRow(int worker, int j, int32_t index) const {
        uint16_t* plane =
            reinterpret_cast<uint16_t*>(Window(worker) + window.sums + j * window.sumPlaneBytes);
        return plane + kSumSlack + static_cast<ptrdiff_t>(index) * stride + left;
    }
};

// Scratch memory kept between calls: a set for each call running at once, up to kKeep,
// the most recently used last. A call takes the set that already has its layout, else
// the largest, which it lays out again in the memory it holds or replaces by a larger
// block. When a call is done, the cache keeps at most kCachedScratchLimit bytes, or what
// that call needed (in whole huge pages) when it needed more; the rest goes back to the
// system.
class ScratchCache {
public:
    std::unique_ptr<Scratch> Take(int32_t w, int32_t h, int32_t reach, int threads) {
        std::unique_ptr<Scratch> s;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            size_t chosen = free_.size();
            for (size_t i = 0; i < free_.size(); ++i) {
                if (free_[i]->Fits(w, h, reach, threads)) {
                    chosen = i;
                    break;
                }
                if (chosen == free_.size() ||
                    free_[i]->memory.Size() > free_[chosen]->memory.Size())
                    chosen = i;
            }
            if (chosen < free_.size()) {
                s = std::move(free_[chosen]);
                free_.erase(free_.begin() + static_cast<ptrdiff_t>(chosen));
            }
        }
        if (!s) s = std::make_unique<Scratch>();
        if (!s->Fits(w, h, reach, threads)) s->Layout(w, h, reach, threads);
        return s;
    }

    void Give(std::unique_ptr<Scratch> s) {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t needed = s->planes.bytes;
        free_.push_back(std::move(s));
        if (free_.size() > kKeep) free_.erase(free_.begin());
        // What the latest call did not need goes first, then the older sets.
        const size_t limit = gScratchLimit.load();
        if (Total() > limit) free_.back()->memory.Shrink(needed);
        while (free_.size() > 1 && Total() > limit) free_.erase(free_.begin());
    }

    size_t Bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return Total();
    }

private:
    size_t Total() const {
        size_t total = 0;
        for (const auto& s : free_) total += s->Bytes();
        return total;
    }

    static constexpr size_t kKeep = 2;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Scratch>> free_;
};

ScratchCache& Cache() {
    static ScratchCache cache;
    return cache;
}

// Returns the scratch set to the cache however the call ends.
struct ScratchLease {
    std::unique_ptr<Scratch> s;
    ~ScratchLease() {
        if (s) Cache().Give(std::move(s));
    }
};

// ---- Validation --------------------------------------------------------------------------

int32_t CheckRecord(const ImageDescriptor* d) {
    if (d->Pointer == nullptr) return CORVEXA_ERR_NULL_PIXELS;
    if (d->Width < 1 || d->Height < 1) return CORVEXA_ERR_SIZE;
    if (d->Channels != 3) return CORVEXA_ERR_CHANNELS;
    if (static_cast<int64_t>(d->Stride) < static_cast<int64_t>(d->Width) * 3)
        return CORVEXA_ERR_STRIDE;
    if (static_cast<int64_t>(d->Stride) * d->Height > INT32_MAX) return CORVEXA_ERR_OVERFLOW;
    return CORVEXA_OK;
}

// ---- Skipping empty line sums ---------------------------------------------------------------

// active[c] = whether any of the kChunk gradient values from x = c * kChunk is not 0.
void MarkActive(const uint8_t* g, int32_t w, uint8_t* active) {
    static_assert(kChunk % 8 == 0);
    const int32_t whole = w / kChunk;
    for (int32_t c = 0; c < whole; ++c) {
        uint64_t any = 0;
        for (int i = 0; i < kChunk; i += 8) {
            uint64_t word;
            std::memcpy(&word, g + c * kChunk + i, 8);
            any |= word;
        }
        active[c] = any != 0;
    }
    if (whole * kChunk < w) {
        uint8_t any = 0;
        for (int32_t x = whole * kChunk; x < w; ++x) any |= g[x];
        active[whole] = any != 0;
    }
}

// reached[(y - y0) * chunks + c] = whether a line sum of row y (y0 <= y < y1) in chunk c
// can reach a chunk with gradient: one within `reach` rows and `reach` columns of it.
// counts[c] holds how many active rows chunk c has among the rows reached.
void MarkReached(const Scratch& s, int32_t y0, int32_t y1, int32_t reach, uint16_t* counts,
                 uint8_t* reached) {
    const auto add = [&](int32_t yy, int delta) {
        if (yy < 0 || yy >= s.height) return;
        const uint8_t* active = s.ActivityRow(yy);
        for (int32_t c = 0; c < s.chunks; ++c)
            counts[c] = static_cast<uint16_t>(counts[c] + delta * active[c]);
    };
    std::fill(counts, counts + s.chunks, 0);
    for (int32_t yy = y0 - reach; yy <= y0 + reach; ++yy) add(yy, 1);
    const int32_t spread = (reach + kChunk - 1) / kChunk;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = reached + static_cast<size_t>(y - y0) * s.chunks;
        std::fill(row, row + s.chunks, 0);
        for (int32_t c = 0; c < s.chunks; ++c) {
            if (!counts[c]) continue;
            for (int32_t n = std::max(0, c - spread); n <= std::min(s.chunks - 1, c + spread); ++n)
                row[n] = 1;
        }
        add(y - reach, -1);
        add(y + reach + 1, 1);
    }
}

// ---- Running sums along lines -----------------------------------------------------------

// The step between the taps of a line kernel when it is a straight run down the rows
// (dx = sx per row, sx in -1..1), as those lines can be summed with running sums; 0 when
// the kernel is not such a run.
ptrdiff_t RunStep(const LineKernels& lines, int32_t d, ptrdiff_t stride) {
    const ptrdiff_t* o = lines.Of(d);
    for (ptrdiff_t step : {stride - 1, stride, stride + 1}) {
        bool run = true;
        for (int32_t k = 0; k < lines.inner && run; ++k)
            run = o[k] == (k - lines.innerReach) * step;
        if (lines.taps > lines.inner)
            run = run && o[lines.inner] == -lines.reach * step &&
                  o[lines.inner + 1] == lines.reach * step;
        if (run) return step;
    }
    return 0;
}

// Whether direction d's kernel is a run along the row, whose line sums come from running
// sums along the row (RowLines).
bool Horizontal(const LineKernels& lines, int32_t d) {
    const ptrdiff_t* o = lines.Of(d);
    bool run = true;
    for (int32_t k = 0; k < lines.inner && run; ++k) run = o[k] == k - lines.innerReach;
    if (lines.taps > lines.inner)
        run = run && o[lines.inner] == -lines.reach && o[lines.inner + 1] == lines.reach;
    return run;
}

// The line sums of a horizontal kernel along one row, from the row's running sums (pixel 0
// at p, made over the whole margined row), shifted by x0 columns.
LineSums RowLines(const uint16_t* p, const LineKernels& lines, int32_t x0) {
    return {p + x0 + lines.innerReach, p + x0 - lines.innerReach - 1, p + x0 + lines.reach,
            p + x0 - lines.reach - 1};
}

// Line sums for the strip from row y0 of the lines that run straight down the rows, from
// running sums of plane(y) (pixel 0 of row y of a zero-margined plane) kept in a thread's
// window: the running sum of row y adds row y to that of row y - 1 one column back along
// the line. Only differences along one line are used, so the sums may start anywhere.
// The rows are made as the strip's rows need them, and only the last 2 * reach + 2 are
// kept (a ring): all that the line sums of one row read.
struct RunningLines {
    int count = 0;
    int direction[kSumDirections];  // index among the kernels given
    ptrdiff_t sx[kSumDirections];   // column step per row
    int32_t y0 = 0, reach = 0, ring = 0;
    int32_t next = 0;  // the next plane row to add

    void Find(const LineKernels& lines, int32_t first, int32_t n, ptrdiff_t stride) {
        count = 0;
        for (int32_t d = 0; d < n && count < kSumDirections; ++d) {
            const ptrdiff_t step = RunStep(lines, first + d, stride);
            if (step == 0) continue;
            direction[count] = d;
            sx[count] = step - stride;
            ++count;
        }
    }

    // Starts the sums of the strip from row y0: the row above the first one a line
    // reaches is zero.
    void Start(const Scratch& s, int worker, int32_t stripY0, int32_t r) {
        y0 = stripY0;
        reach = r;
        ring = 2 * r + 2;
        next = y0 - r;
        for (int j = 0; j < count; ++j) {
            uint16_t* base = Row(s, worker, j, 0) - s.left;
            std::fill(base, base + s.stride, 0);
        }
    }

    // Pixel 0 of the running sums of line family j that end at row y0 - reach - 1 + index.
    uint16_t* Row(const Scratch& s, int worker, int j, int32_t index) const {
        return s.SumRow(worker, j, index % ring);
    }

    // Adds the plane rows up to `last`: add(j, y, prev, out) makes the sums of family j at
    // plane row y (out, pixel 0) from those of the row before, shifted along the line
    // (prev, pixel 0).
    template <class Add>
    void AddRows(const Scratch& s, int worker, int32_t last, const Add& add) {
        for (; next <= last; ++next) {
            const int32_t index = next - (y0 - reach - 1);
            for (int j = 0; j < count; ++j)
                add(j, next, Row(s, worker, j, index - 1) - sx[j], Row(s, worker, j, index));
        }
    }

    // The sums of plane(y, j) over whole rows, the margins included.
    template <class PlaneRow>
    void AddPlaneRows(const Kernels& k, const Scratch& s, int worker, int32_t last,
                      const PlaneRow& plane) {
        AddRows(s, worker, last, [&](int j, int32_t y, const uint16_t* prev, uint16_t* out) {
            k.runningSum(prev - s.left, plane(y, direction[j]) - s.left,
                         static_cast<int32_t>(s.stride), out - s.left);
        });
    }

    // The same for the direction planes of stage 4, from the strengths and directions
    // themselves, so that the planes of these directions are never made; columns outside
    // the picture add nothing.
    void AddDirectionRows(const Kernels& k, const Scratch& s, int worker, int32_t last,
                          int32_t first) {
        const uint8_t* zeros = s.ZeroRow(worker);
        const int32_t left = static_cast<int32_t>(s.left),
                      right = static_cast<int32_t>(s.stride - s.left) - s.width;
        AddRows(s, worker, last, [&](int j, int32_t y, const uint16_t* prev, uint16_t* out) {
            if (y < 0 || y >= s.height) {
                k.runningSum(prev - left, zeros, static_cast<int32_t>(s.stride), out - left);
                return;
            }
            k.runningSum(prev - left, zeros, left, out - left);
            k.runningSumOf(prev, s.StrengthRow(y), s.DirectionRow(y), first + direction[j], s.width,
                           out);
            k.runningSum(prev + s.width, zeros, right, out + s.width);
        });
    }

    // The sums for row y, shifted by x0 columns, into sums[] by kernel index. The rows up
    // to y + reach must have been added.
    void ForRow(const Scratch& s, int worker, int32_t y, int32_t x0, LineSums* sums) const {
        const LineKernels& l = s.lines;
        const int32_t index = y - (y0 - reach - 1);
        for (int j = 0; j < count; ++j) {
            const auto at = [&](int32_t steps) {
                return Row(s, worker, j, index + steps) + steps * sx[j] + x0;
            };
            sums[direction[j]] = {at(l.innerReach), at(-l.innerReach - 1), at(l.reach),
                                  at(-l.reach - 1)};
        }
    }
};

// ---- The stages ---------------------------------------------------------------------------

// What every stage of one call works with.
struct Call {
    const Kernels& k;
    Scratch& s;
    ThreadPool::Lease& pool;
    int32_t directions;
    bool running;  // line sums of straight runs down the rows from running sums
    // The direction whose line sums come from running sums along the rows, -1 for none.
    int32_t horizontal;

    void StripRows(int strip, int32_t& y0, int32_t& y1) const {
        y0 = strip * kStripRows;
        y1 = std::min(s.height, y0 + kStripRows);
    }
};

// 1. Luminance of every pixel and the histogram of the picture.
void LumaAndHistogram(const Call& c, const ImageDescriptor& src, uint64_t histogram[256]) {
    Scratch& s = c.s;
    c.pool.For(s.strips, [&](int strip, int) {
        int32_t y0, y1;
        c.StripRows(strip, y0, y1);
        // Eight interleaved counts, so runs of equal values do not wait on each other, fed
        // from one load of eight pixels.
        uint32_t counts[8][256] = {};
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* row = s.LumaRow(y);
            c.k.luma(src.Pointer + static_cast<ptrdiff_t>(y) * src.Stride, s.width, row);
            int32_t x = 0;
            for (; x + 8 <= s.width; x += 8) {
                uint64_t v;
                std::memcpy(&v, row + x, 8);
                for (int i = 0; i < 8; ++i, v >>= 8) ++counts[i][v & 255];
            }
            for (; x < s.width; ++x) ++counts[0][row[x]];
        }
        uint64_t* hist = s.Histogram(strip);
        for (int v = 0; v < 256; ++v) {
            hist[v] = 0;
            for (int i = 0; i < 8; ++i) hist[v] += counts[i][v];
        }
    });
    std::fill(histogram, histogram + 256, 0);
    for (int strip = 0; strip < s.strips; ++strip)
        for (int v = 0; v < 256; ++v) histogram[v] += s.Histogram(strip)[v];
}

// 2 and 3. Edge strength of every pixel, which runs of each row have any, and the stroke
// direction of every pixel; returns the largest line sum of the picture. A strip's edge
// strengths, and those of the rows its line kernels reach, are made in the thread's window
// right before they are used: the rows next to a strip are made by both strips.
uint16_t Classify(const Call& c) {
    Scratch& s = c.s;
    const int32_t w = s.width, h = s.height, reach = s.lines.reach;
    c.pool.For(s.strips, [&](int strip, int worker) {
        int32_t y0, y1;
        c.StripRows(strip, y0, y1);
        // Rows past the picture are zero; luminance rows past its border repeat the border.
        for (int32_t y = y0 - reach; y < y1 + reach; ++y) {
            uint8_t* g = s.GradientAt(worker, y0, y);
            if (y < 0 || y >= h) {
                std::memset(g, 0, static_cast<size_t>(w));
                continue;
            }
            const uint8_t* up = s.LumaRow(y > 0 ? y - 1 : 0);
            const uint8_t* down = s.LumaRow(y + 1 < h ? y + 1 : h - 1);
            c.k.gradient(up, s.LumaRow(y), down, w, g);
            if (y >= y0 && y < y1) MarkActive(g, w, s.ActivityRow(y));
        }
        RunningLines lines;
        if (c.running) lines.Find(s.lines, 0, c.directions, s.stride);
        lines.Start(s, worker, y0, reach);
        const auto plane = [&](int32_t row, int) { return s.GradientAt(worker, y0, row); };
        LineSums sums[CORVEXA_MAX_DIRECTIONS] = {};
        uint16_t strongest = 0;
        for (int32_t y = y0; y < y1; ++y) {
            lines.AddPlaneRows(c.k, s, worker, y + reach, plane);
            lines.ForRow(s, worker, y, 0, sums);
            if (c.horizontal >= 0) {
                c.k.rowSum(s.GradientAt(worker, y0, y) - s.left, static_cast<int32_t>(s.stride),
                           s.RowSums(worker) - s.left);
                sums[c.horizontal] = RowLines(s.RowSums(worker), s.lines, 0);
            }
            strongest =
                std::max(strongest, c.k.classify(s.GradientAt(worker, y0, y), s.lines, c.directions,
                                                 sums, w, s.DirectionRow(y), s.StrengthRow(y)));
        }
        s.Strongest(strip) = strongest;
    });
    uint16_t strongest = 0;
    for (int strip = 0; strip < s.strips; ++strip)
        strongest = std::max(strongest, s.Strongest(strip));
    return strongest;
}

// 4. Strokes and the final picture, strip by strip, directions in groups.
void StrokesAndCompose(const Call& c, float strokeScale, const float log2Tone[256],
                       const ImageDescriptor& dst) {
    Scratch& s = c.s;
    const LineKernels& lk = s.lines;
    const Hatching& hatching = HatchingTexture();
    const int32_t w = s.width, h = s.height, reach = lk.reach;
    c.pool.For(s.strips, [&](int strip, int worker) {
        int32_t y0, y1;
        c.StripRows(strip, y0, y1);
        MarkReached(s, y0, y1, reach, s.ChunkCounts(worker), s.ReachedChunks(worker));
        for (int32_t first = 0; first < c.directions; first += kPlaneGroup) {
            const int32_t count = std::min<int32_t>(kPlaneGroup, c.directions - first);
            // Directions summed with running sums need no plane.
            RunningLines lines;
            if (c.running) lines.Find(lk, first, count, s.stride);
            uint8_t* planes[kPlaneGroup];
            for (int i = 0; i < count; ++i) planes[i] = s.WindowPlane(worker, i, y0);
            for (int j = 0; j < lines.count; ++j) planes[lines.direction[j]] = nullptr;
            for (int32_t y = y0 - reach; y < y1 + reach; ++y) {
                uint8_t* rows[kPlaneGroup];
                for (int i = 0; i < count; ++i)
                    rows[i] = planes[i] ? planes[i] + y * s.stride : nullptr;
                if (y < 0 || y >= h) {
                    for (int i = 0; i < count; ++i)
                        if (rows[i]) std::memset(rows[i], 0, static_cast<size_t>(w));
                    continue;
                }
                c.k.split(s.StrengthRow(y), s.DirectionRow(y), w, first, count, rows);
            }
            lines.Start(s, worker, y0, reach);
            LineSums sums[kPlaneGroup] = {};
            // The horizontal direction's line sums, from running sums along each row of its plane.
            const int32_t along =
                c.horizontal >= first && c.horizontal < first + count ? c.horizontal - first : -1;
            for (int32_t y = y0; y < y1; ++y) {
                lines.AddDirectionRows(c.k, s, worker, y + reach, first);
                if (along >= 0)
                    c.k.rowSum(planes[along] + y * s.stride - s.left,
                               static_cast<int32_t>(s.stride), s.RowSums(worker) - s.left);
                uint16_t* strokes = s.StrokeRow(worker, y0, y);
                if (first == 0) std::fill(strokes, strokes + w, 0);
                const uint8_t* reached =
                    s.ReachedChunks(worker) + static_cast<size_t>(y - y0) * s.chunks;
                for (int32_t ch = 0; ch < s.chunks;) {
                    if (!reached[ch]) {
                        ++ch;
                        continue;
                    }
                    int32_t end = ch;
                    while (end < s.chunks && reached[end]) ++end;
                    const int32_t x0 = ch * kChunk, x1 = std::min(w, end * kChunk);
                    const uint8_t* rows[kPlaneGroup];
                    for (int i = 0; i < count; ++i)
                        rows[i] = planes[i] ? planes[i] + y * s.stride + x0 : nullptr;
                    lines.ForRow(s, worker, y, x0, sums);
                    if (along >= 0) sums[along] = RowLines(s.RowSums(worker), lk, x0);
                    c.k.accumulate(rows, lk, first, count, sums, x1 - x0, strokes + x0);
                    ch = end;
                }
            }
        }
        float* tone = s.ToneRow(worker);
        for (int32_t y = y0; y < y1; ++y) {
            c.k.tone(s.LumaRow(y), log2Tone, w, tone);
            c.k.compose(s.StrokeRow(worker, y0, y), strokeScale, tone, hatching.a.Row(y),
                        hatching.b.Row(y), w, dst.Pointer + static_cast<ptrdiff_t>(y) * dst.Stride);
        }
    });
}

// ---- The call -----------------------------------------------------------------------------

int32_t Draw(const ImageDescriptor& src, const ImageDescriptor& dst, int32_t lineLength,
             int32_t directions) {
    const Kernels& k = gForceScalar.load() ? ScalarKernels() : SimdKernels();
    // Every thread of the pool may take a strip, whatever this call's limit.
    ScratchLease lease{Cache().Take(src.Width, src.Height, LineReach(lineLength),
                                    ThreadPool::Instance().Capacity())};
    Scratch& s = *lease.s;
    s.lines.Build(lineLength, directions, s.stride);

    const int threads =
        gMaxThreads.load() > 0 ? gMaxThreads.load() : ThreadPool::Instance().Capacity();
    ThreadPool::Lease pool(ThreadPool::Instance(), threads);
    // Running sums pay off from a few taps on down the rows, from more along them (making
    // the sums along a row costs more).
    const bool running = k.usesLineSums && s.lines.reach >= 3;
    int32_t horizontal = -1;
    if (running && s.lines.innerReach >= kRowSumReach)
        for (int32_t d = 0; d < directions && horizontal < 0; ++d)
            if (Horizontal(s.lines, d)) horizontal = d;
    const Call call{k, s, pool, directions, running, horizontal};

    uint64_t histogram[256];
    LumaAndHistogram(call, src, histogram);
    float tone[256], log2Tone[256];
    MatchTone(histogram, ToneModel{}, tone);
    for (int v = 0; v < 256; ++v) log2Tone[v] = std::log2(std::max(tone[v], 1.0f / 255.0f));

    const uint16_t strongest = Classify(call);
    // A line of lineLength taps of edge strength g sums to lineLength * g.
    const float full =
        std::max(kStrongestShare * strongest, static_cast<float>(kStrokeScaleFloor * lineLength));
    StrokesAndCompose(call, 1.0f / full, log2Tone, dst);
    return CORVEXA_OK;
}

}  // namespace

void Prepare() noexcept {
    try {
        ThreadPool::Instance();
        // Line kernels are drawn with the maths library: its code is mapped now too.
        LineKernels lines;
        lines.Build(8, 8, 1);
    } catch (...) {
        // The first call does it then.
    }
    // The library's own pages (its code, and the hatching among its data), mapped in one
    // go: one page fault per 64 KiB costs far more in a virtual machine.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            const uintptr_t self = reinterpret_cast<uintptr_t>(&Prepare);
            const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
            bool mine = false;
            for (int i = 0; i < info->dlpi_phnum && !mine; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                mine = ph.p_type == PT_LOAD && self >= start && self < start + ph.p_memsz;
            }
            if (!mine) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0) continue;
                const uintptr_t start = (info->dlpi_addr + ph.p_vaddr) / page * page;
                const uintptr_t end = info->dlpi_addr + ph.p_vaddr + ph.p_filesz;
#ifdef MADV_POPULATE_READ
                madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
#endif
            }
            return 1;
        },
        nullptr);
    // Its first read still costs half a millisecond in a virtual machine (misses of the
    // address translation caches, whose nested page walks are long): the hatching is read
    // once here, not in the first call.
    const Hatching& h = HatchingTexture();
    float sum = 0.0f;
    for (const HatchLayer* layer : {&h.a, &h.b})
        for (size_t i = 0; i < static_cast<size_t>(layer->size) * layer->size;
             i += 64 / sizeof(float))
            sum += layer->exponent[i];
    gTouched.store(sum, std::memory_order_relaxed);
}

void SetForceScalar(bool on) { gForceScalar.store(on); }
void SetMaxThreads(int threads) { gMaxThreads.store(threads < 0 ? 0 : threads); }
int MaxThreads() {
    const int n = gMaxThreads.load();
    return n > 0 ? std::min(n, ThreadPool::Instance().Capacity())
                 : ThreadPool::Instance().Capacity();
}

const char* ActivePath() {
    static thread_local char text[64];
    if (gForceScalar.load()) return "scalar";
    std::snprintf(text, sizeof text, "SIMD %s", SimdTargetName());
    return text;
}

size_t CachedScratchBytes() { return Cache().Bytes(); }
void SetCachedScratchLimit(size_t bytes) {
    gScratchLimit.store(bytes > 0 ? bytes : kCachedScratchLimit);
}

int32_t Validate(const ImageDescriptor* src, const ImageDescriptor* dst, int32_t lineLength,
                 int32_t directions) noexcept {
    if (src == nullptr || dst == nullptr) return CORVEXA_ERR_NULL_RECORD;
    if (int32_t status = CheckRecord(src); status != CORVEXA_OK) return status;
    if (int32_t status = CheckRecord(dst); status != CORVEXA_OK) return status;
    if (src->Width != dst->Width || src->Height != dst->Height) return CORVEXA_ERR_SIZE_MISMATCH;
    if (lineLength < 1 || lineLength > CORVEXA_MAX_LINE_LENGTH) return CORVEXA_ERR_LINE_LENGTH;
    if (directions < 1 || directions > CORVEXA_MAX_DIRECTIONS) return CORVEXA_ERR_DIRECTIONS;
    return CORVEXA_OK;
}

int32_t Run(const ImageDescriptor* src, const ImageDescriptor* dst, int32_t lineLength,
            int32_t directions) noexcept {
    try {
        const int32_t status = Validate(src, dst, lineLength, directions);
        if (status != CORVEXA_OK) return status;
        // Copies of the records: the caller's stay untouched even if they share memory
        // with the pixels.
        const ImageDescriptor s = *src, d = *dst;
        return Draw(s, d, lineLength, directions);
    } catch (const std::bad_alloc&) {
        return CORVEXA_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return CORVEXA_ERR_INTERNAL;
    }
}

}  // namespace corvexa
