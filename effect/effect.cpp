// The effect's driver: checks the call, borrows scratch memory and the worker threads,
// and runs the stages strip by strip.
//
//   1. luminance and its histogram            (reads the source; nothing reads it later)
//   2. gradient magnitude; per-cell sums for the texture exponent
//   3. stroke direction of every pixel
//   4. per strip: the gradient split into one plane per direction (with the rows the line
//      kernels reach above and below), their line sums (the strokes), and the strokes
//      combined with the toned texture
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

// ---- Scratch memory ----------------------------------------------------------------------

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Zero-filled, 64-byte aligned bytes.
class Block {
public:
    void Allocate(size_t bytes) {
        const size_t rounded = (bytes + 63) / 64 * 64;
        void* p = rounded ? std::aligned_alloc(64, rounded) : nullptr;
        if (rounded && p == nullptr) throw std::bad_alloc();
        if (p) std::memset(p, 0, rounded);
        data_.reset(static_cast<uint8_t*>(p));
        size_ = rounded;
    }
    uint8_t* Data() const { return data_.get(); }
    size_t Size() const { return size_; }

private:
    std::unique_ptr<uint8_t, FreeDeleter> data_;
    size_t size_ = 0;
};

// Bilinear position of pixel coordinate v on a grid of cells of kCell pixels whose
// centres sit in the middle of each cell: the two cells and the weight of the second.
void CellPosition(int32_t v, int32_t cells, int32_t& c0, int32_t& c1, float& w) {
    const float f = (static_cast<float>(v) + 0.5f) / kCell - 0.5f;
    if (f <= 0.0f) {
        c0 = c1 = 0;
        w = 0.0f;
        return;
    }
    c0 = static_cast<int32_t>(f);
    w = f - static_cast<float>(c0);
    c1 = c0 + 1;
    if (c1 >= cells) {
        c0 = c1 = cells - 1;
        w = 0.0f;
    }
}

// Everything one call needs besides the pictures, kept for later calls of the same size.
// Planes that line kernels read have a zero margin of `margin` rows and at least as many
// columns on each side, so taps past the border read 0; the stages write only inside it.
struct Scratch {
    int32_t width = 0, height = 0, margin = 0;
    ptrdiff_t stride = 0;  // of the margined planes
    ptrdiff_t origin = 0;  // offset of pixel (0, 0) in a margined plane
    size_t planeBytes = 0;
    int32_t strips = 0, cellsX = 0, cellsY = 0;

    int32_t windowRows = 0;   // rows of one direction plane in a thread's window
    size_t windowPlaneBytes = 0;
    size_t sumPlaneBytes = 0;  // running sums along one direction's lines, per thread
    Block luma, gradient, direction, grid, betaRows, histograms;
    // One byte per run of kChunk pixels of each row: whether any gradient is left there.
    // Line sums that reach no such run are 0, so stage 4 skips them.
    int32_t chunks = 0;
    Block activity;
    std::vector<int32_t> cellOfColumn;  // first of the two cells each column blends
    std::vector<float> cellWeight;      // weight of the second
    std::vector<Block> windows;  // per thread: kPlaneGroup planes, then a strip of strokes
    std::vector<ptrdiff_t> offsets;  // taps of every direction, reused between calls

    void Layout(int32_t w, int32_t h, int32_t radius, int threads) {
        width = w;
        height = h;
        // A margin of at least 16 covers every line length up to 30 without a new layout;
        // running sums reach one pixel past a line's end.
        margin = std::max(radius + 1, 16);
        const ptrdiff_t left = (margin + 63) / 64 * 64;
        stride = (left + w + margin + 63) / 64 * 64;
        origin = margin * stride + left;
        planeBytes = static_cast<size_t>(stride) * (h + 2 * margin);
        strips = (h + kStripRows - 1) / kStripRows;
        cellsX = (w + kCell - 1) / kCell;
        cellsY = (h + kCell - 1) / kCell;
        const size_t pixels = static_cast<size_t>(w) * h;
        luma.Allocate(pixels);
        gradient.Allocate(planeBytes);
        direction.Allocate(pixels);
        cellOfColumn.resize(static_cast<size_t>(w));
        cellWeight.resize(static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x) {
            int32_t c1;
            CellPosition(x, cellsX, cellOfColumn[x], c1, cellWeight[x]);
        }
        chunks = (w + kChunk - 1) / kChunk;
        activity.Allocate(static_cast<size_t>(chunks) * h);
        windowRows = kStripRows + 2 * margin;
        windowPlaneBytes = static_cast<size_t>(stride) * windowRows;
        sumPlaneBytes = (static_cast<size_t>(stride) * (windowRows + 1) + 2 * kSumSlack) * sizeof(uint16_t);
        windows.resize(static_cast<size_t>(threads));
        for (Block& b : windows)
            b.Allocate(windowPlaneBytes * kPlaneGroup +
                       static_cast<size_t>(kStripRows) * w * sizeof(uint16_t) +
                       2 * static_cast<size_t>(w) * sizeof(float) + (kStripRows + 2) * static_cast<size_t>(chunks) +
                       kSumDirections * sumPlaneBytes);
        // sumHH, sumHJ, beta and a second beta for the smoothing sweeps.
        grid.Allocate(static_cast<size_t>(cellsX) * cellsY * 4 * sizeof(float));
        betaRows.Allocate(static_cast<size_t>(cellsY) * w * sizeof(float));
        histograms.Allocate(static_cast<size_t>(strips) * 256 * sizeof(uint64_t));
    }

    size_t Bytes() const {
        size_t total = luma.Size() + gradient.Size() + direction.Size() + activity.Size() + grid.Size() +
                       betaRows.Size() + histograms.Size() + offsets.capacity() * sizeof(ptrdiff_t) +
                       cellOfColumn.size() * sizeof(int32_t) + cellWeight.size() * sizeof(float);
        for (const Block& b : windows) total += b.Size();
        return total;
    }

    // Pixel (0, y0) of direction plane i in a thread's window for the strip from row y0.
    uint8_t* WindowPlane(int worker, int i, int32_t y0) const {
        return windows[static_cast<size_t>(worker)].Data() + i * windowPlaneBytes + origin -
               static_cast<ptrdiff_t>(y0) * stride;
    }
    uint8_t* GradientAt(int32_t y) const { return gradient.Data() + origin + y * stride; }
    uint8_t* LumaRow(int32_t y) const { return luma.Data() + static_cast<size_t>(y) * width; }
    uint8_t* DirectionRow(int32_t y) const {
        return direction.Data() + static_cast<size_t>(y) * width;
    }
    // Two rows of column sums for the cells, in a thread's window.
    float* CellColumns(int worker) const {
        return reinterpret_cast<float*>(windows[static_cast<size_t>(worker)].Data() +
                                        windowPlaneBytes * kPlaneGroup +
                                        static_cast<size_t>(kStripRows) * width * sizeof(uint16_t));
    }
    // A row of counts and kStripRows rows of chunk marks for stage 4, in a thread's window.
    uint16_t* ChunkCounts(int worker) const {
        return reinterpret_cast<uint16_t*>(CellColumns(worker) + 2 * static_cast<size_t>(width));
    }
    uint8_t* ReachedChunks(int worker) const {
        return reinterpret_cast<uint8_t*>(ChunkCounts(worker) + chunks);
    }
    // Row `index` of a thread's running sums for line family j, at pixel column 0.
    uint16_t* SumRow(int worker, int j, int32_t index) const {
        uint8_t* base = ReachedChunks(worker) + static_cast<size_t>(kStripRows) * chunks;
        uint16_t* plane = reinterpret_cast<uint16_t*>(base + j * sumPlaneBytes) + kSumSlack;
        return plane + static_cast<ptrdiff_t>(index) * stride + (origin - margin * stride);
    }
    uint8_t* ActivityRow(int32_t y) const {
        return activity.Data() + static_cast<size_t>(y) * chunks;
    }
    // Row y (y0 <= y < y0 + kStripRows) of a thread's strokes for the strip from row y0.
    uint16_t* StrokeRow(int worker, int32_t y0, int32_t y) const {
        return reinterpret_cast<uint16_t*>(windows[static_cast<size_t>(worker)].Data() +
                                           windowPlaneBytes * kPlaneGroup) +
               static_cast<size_t>(y - y0) * width;
    }
    float* Grid(int which) const {
        return reinterpret_cast<float*>(grid.Data()) + static_cast<size_t>(which) * cellsX * cellsY;
    }
    float* BetaRow(int32_t cy) const {
        return reinterpret_cast<float*>(betaRows.Data()) + static_cast<size_t>(cy) * width;
    }
    uint64_t* Histogram(int strip) const {
        return reinterpret_cast<uint64_t*>(histograms.Data()) + static_cast<size_t>(strip) * 256;
    }
};

// A few scratch sets kept for later calls; concurrent calls each take their own.
class ScratchCache {
public:
    std::unique_ptr<Scratch> Take(int32_t w, int32_t h, int32_t radius, int threads) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 0; i < free_.size(); ++i) {
                Scratch& s = *free_[i];
                if (s.width == w && s.height == h && s.margin >= radius &&
                    static_cast<int>(s.windows.size()) >= threads) {
                    std::unique_ptr<Scratch> found = std::move(free_[i]);
                    free_.erase(free_.begin() + static_cast<ptrdiff_t>(i));
                    return found;
                }
            }
            // A different size replaces the oldest set rather than piling up.
            if (free_.size() >= kKeep) free_.erase(free_.begin());
        }
        auto s = std::make_unique<Scratch>();
        s->Layout(w, h, radius, threads);
        return s;
    }

    void Give(std::unique_ptr<Scratch> s) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.size() >= kKeep) free_.erase(free_.begin());
        free_.push_back(std::move(s));
    }

    size_t Bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t total = 0;
        for (const auto& s : free_) total += s->Bytes();
        return total;
    }

private:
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

// ---- The texture exponent ----------------------------------------------------------------

// Smooths beta on the cell grid: minimises sum (beta ln H - ln J)^2 over each cell's
// pixels plus kBetaSmoothness times the squared differences of neighbouring cells, by a
// few Jacobi sweeps from the per-cell least-squares solution.
void SolveBeta(Scratch& s) {
    const int gx = s.cellsX, gy = s.cellsY;
    const float* hh = s.Grid(0);
    const float* hj = s.Grid(1);
    float* beta = s.Grid(2);
    float* next = s.Grid(3);
    for (int i = 0; i < gx * gy; ++i) beta[i] = hh[i] > 0.0f ? hj[i] / hh[i] : 0.0f;
    const float lambda = kBetaSmoothness;
    for (int it = 0; it < kBetaIterations; ++it) {
        for (int y = 0; y < gy; ++y)
            for (int x = 0; x < gx; ++x) {
                const int i = y * gx + x;
                float sum = 0.0f, n = 0.0f;
                if (x > 0) sum += beta[i - 1], n += 1.0f;
                if (x + 1 < gx) sum += beta[i + 1], n += 1.0f;
                if (y > 0) sum += beta[i - gx], n += 1.0f;
                if (y + 1 < gy) sum += beta[i + gx], n += 1.0f;
                const float denom = hh[i] + lambda * n;
                next[i] = denom > 0.0f ? (hj[i] + lambda * sum) / denom : 0.0f;
            }
        std::swap(beta, next);
    }
    if (beta != s.Grid(2)) std::memcpy(s.Grid(2), beta, sizeof(float) * gx * gy);
}

// Row cy of the beta grid stretched to the picture's width.
void StretchBetaRow(const Scratch& s, int32_t cy) {
    const float* cells = s.Grid(2) + static_cast<size_t>(cy) * s.cellsX;
    float* out = s.BetaRow(cy);
    for (int32_t x = 0; x < s.width; ++x) {
        const int32_t c0 = s.cellOfColumn[x];
        const int32_t c1 = std::min(c0 + 1, s.cellsX - 1);
        out[x] = cells[c0] + s.cellWeight[x] * (cells[c1] - cells[c0]);
    }
}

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
// can reach a chunk with gradient: one within `radius` rows and `radius` columns of it.
// counts[c] holds how many active rows chunk c has among the rows reached.
void MarkReached(const Scratch& s, int32_t y0, int32_t y1, int32_t radius, uint16_t* counts,
                 uint8_t* reached) {
    const auto add = [&](int32_t yy, int delta) {
        if (yy < 0 || yy >= s.height) return;
        const uint8_t* active = s.ActivityRow(yy);
        for (int32_t c = 0; c < s.chunks; ++c) counts[c] = static_cast<uint16_t>(counts[c] + delta * active[c]);
    };
    std::fill(counts, counts + s.chunks, 0);
    for (int32_t yy = y0 - radius; yy <= y0 + radius; ++yy) add(yy, 1);
    const int32_t spread = (radius + kChunk - 1) / kChunk;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = reached + static_cast<size_t>(y - y0) * s.chunks;
        std::fill(row, row + s.chunks, 0);
        for (int32_t c = 0; c < s.chunks; ++c) {
            if (!counts[c]) continue;
            for (int32_t n = std::max(0, c - spread); n <= std::min(s.chunks - 1, c + spread); ++n)
                row[n] = 1;
        }
        add(y - radius, -1);
        add(y + radius + 1, 1);
    }
}

// The step between the taps of a line kernel when it is a straight run down the rows
// (dx = sx per row, sx in -1..1), as those lines can be summed with running sums; 0 when
// the kernel is not such a run.
ptrdiff_t RunStep(const ptrdiff_t* o, int32_t taps, int32_t radius, ptrdiff_t stride) {
    for (ptrdiff_t step : {stride - 1, stride, stride + 1}) {
        bool run = true;
        for (int32_t k = 0; k < taps && run; ++k) run = o[k] == (k - radius) * step;
        if (run) return step;
    }
    return 0;
}

// Line sums for the strip from row y0 of the lines that run straight down the rows, from
// running sums of plane(y) (pixel 0 of row y of a zero-margined plane) kept in a thread's
// window: the running sum of row y adds row y to that of row y - 1 one column back along
// the line. Only differences along one line are used, so the sums may start anywhere.
struct RunningLines {
    int count = 0;
    int direction[kSumDirections];  // index among the kernels given
    ptrdiff_t sx[kSumDirections];   // column step per row

    void Find(const ptrdiff_t* offsets, int32_t first, int32_t n, int32_t taps, int32_t radius,
              ptrdiff_t stride) {
        count = 0;
        for (int32_t d = 0; d < n && count < kSumDirections; ++d) {
            const ptrdiff_t step = RunStep(offsets + static_cast<size_t>(first + d) * taps, taps, radius, stride);
            if (step == 0) continue;
            direction[count] = d;
            sx[count] = step - stride;
            ++count;
        }
    }

    template <class PlaneRow>
    void Build(const Kernels& k, const Scratch& s, int worker, int32_t y0, int32_t y1,
               int32_t radius, const PlaneRow& plane) const {
        const ptrdiff_t left = s.origin - s.margin * s.stride;  // columns before pixel 0
        for (int j = 0; j < count; ++j) {
            uint16_t* base = s.SumRow(worker, j, 0) - left;
            std::fill(base, base + s.stride, 0);
            for (int32_t y = y0 - radius; y < y1 + radius; ++y) {
                const int32_t index = y - (y0 - radius - 1);
                k.runningSum(s.SumRow(worker, j, index - 1) - left - sx[j], plane(y, direction[j]) - left,
                             static_cast<int32_t>(s.stride), s.SumRow(worker, j, index) - left);
            }
        }
    }

    // The sums for row y, shifted by x0 columns, into sums[] by kernel index.
    void ForRow(const Scratch& s, int worker, int32_t y0, int32_t y, int32_t radius, int32_t x0,
                LineSums* sums) const {
        for (int j = 0; j < count; ++j) {
            const int32_t index = y - (y0 - radius - 1);
            sums[direction[j]] = {s.SumRow(worker, j, index + radius) + radius * sx[j] + x0,
                                  s.SumRow(worker, j, index - radius - 1) - (radius + 1) * sx[j] + x0};
        }
    }
};

// ---- The call -----------------------------------------------------------------------------

int32_t Draw(const ImageDescriptor& src, const ImageDescriptor& dst, int32_t lineLength,
             int32_t directions) {
    const Kernels& k = gForceScalar.load() ? ScalarKernels() : SimdKernels();
    const Texture& texture = HatchingTexture();
    const int32_t w = src.Width, h = src.Height;
    const int32_t radius = lineLength / 2;
    const int32_t taps = 2 * radius + 1;

    // Every thread of the pool may take a strip, whatever this call's limit.
    ScratchLease lease{Cache().Take(w, h, radius, ThreadPool::Instance().Capacity())};
    Scratch& s = *lease.s;
    LineOffsets(lineLength, directions, s.stride, s.offsets);

    const int threads = gMaxThreads.load() > 0 ? gMaxThreads.load() : ThreadPool::Instance().Capacity();
    ThreadPool::Lease pool(ThreadPool::Instance(), threads);
    const auto stripRows = [&](int strip, int32_t& y0, int32_t& y1) {
        y0 = strip * kStripRows;
        y1 = std::min(h, y0 + kStripRows);
    };

    // 1. Luminance and histogram.
    pool.For(s.strips, [&](int strip, int) {
        int32_t y0, y1;
        stripRows(strip, y0, y1);
        // Four interleaved counts, so runs of equal values do not wait on each other.
        uint32_t counts[4][256] = {};
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* row = s.LumaRow(y);
            k.luma(src.Pointer + static_cast<ptrdiff_t>(y) * src.Stride, w, row);
            int32_t x = 0;
            for (; x + 4 <= w; x += 4) {
                ++counts[0][row[x]];
                ++counts[1][row[x + 1]];
                ++counts[2][row[x + 2]];
                ++counts[3][row[x + 3]];
            }
            for (; x < w; ++x) ++counts[0][row[x]];
        }
        uint64_t* hist = s.Histogram(strip);
        for (int v = 0; v < 256; ++v)
            hist[v] = static_cast<uint64_t>(counts[0][v]) + counts[1][v] + counts[2][v] + counts[3][v];
    });
    uint64_t histogram[256] = {};
    for (int strip = 0; strip < s.strips; ++strip)
        for (int v = 0; v < 256; ++v) histogram[v] += s.Histogram(strip)[v];
    uint8_t tone[256];
    MatchTone(histogram, ToneModel{}, tone);
    float lnJ[256];
    for (int v = 0; v < 256; ++v) lnJ[v] = std::log2(std::max<float>(tone[v], 1.0f) / 255.0f);

    // 2. Gradient; per-cell sums for the exponent. Strips hold whole cell rows.
    pool.For(s.strips, [&](int strip, int worker) {
        int32_t y0, y1;
        stripRows(strip, y0, y1);
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* up = s.LumaRow(y > 0 ? y - 1 : 0);
            const uint8_t* down = s.LumaRow(y + 1 < h ? y + 1 : h - 1);
            k.gradient(up, s.LumaRow(y), down, w, s.GradientAt(y));
            MarkActive(s.GradientAt(y), w, s.ActivityRow(y));
        }
        // Column sums over each cell row, then across each cell. Every other row is enough
        // to fit one exponent to a cell and halves the work.
        float* hhColumns = s.CellColumns(worker);
        float* hjColumns = hhColumns + w;
        for (int32_t cy = y0 / kCell; cy * kCell < y1; ++cy) {
            std::fill(hhColumns, hhColumns + 2 * static_cast<ptrdiff_t>(w), 0.0f);
            for (int32_t y = cy * kCell; y < std::min(h, (cy + 1) * kCell); y += 2)
                k.cellRow(s.LumaRow(y), lnJ, &texture.log2[static_cast<size_t>(y % kTile) * kTile],
                          w, hhColumns, hjColumns);
            float* hh = s.Grid(0) + static_cast<size_t>(cy) * s.cellsX;
            float* hj = s.Grid(1) + static_cast<size_t>(cy) * s.cellsX;
            for (int32_t cx = 0; cx < s.cellsX; ++cx) {
                float sumHH = 0.0f, sumHJ = 0.0f;
                for (int32_t x = cx * kCell; x < std::min(w, (cx + 1) * kCell); ++x) {
                    sumHH += hhColumns[x];
                    sumHJ += hjColumns[x];
                }
                hh[cx] = sumHH;
                hj[cx] = sumHJ;
            }
        }
    });
    SolveBeta(s);

    // Running sums pay off from a few taps on.
    const bool running = k.usesLineSums && radius >= 3;

    // 3. Stroke direction of every pixel.
    pool.For(s.strips, [&](int strip, int worker) {
        int32_t y0, y1;
        stripRows(strip, y0, y1);
        RunningLines lines;
        if (running) {
            lines.Find(s.offsets.data(), 0, directions, taps, radius, s.stride);
            lines.Build(k, s, worker, y0, y1, radius, [&](int32_t y, int) { return s.GradientAt(y); });
        }
        LineSums sums[64] = {};
        for (int32_t y = y0; y < y1; ++y) {
            lines.ForRow(s, worker, y0, y, radius, 0, sums);
            k.classify(s.GradientAt(y), s.offsets.data(), taps, directions, sums, w, s.DirectionRow(y));
        }
        for (int32_t cy = y0 / kCell; cy * kCell < y1; ++cy) StretchBetaRow(s, cy);
    });

    // 4. Strokes and the final picture, strip by strip, directions in groups.
    const float strokeScale = (1.0f + kStrokeFloor) / (static_cast<float>(taps) * kStrokeFullGradient);
    pool.For(s.strips, [&](int strip, int worker) {
        int32_t y0, y1;
        stripRows(strip, y0, y1);
        MarkReached(s, y0, y1, radius, s.ChunkCounts(worker), s.ReachedChunks(worker));
        for (int32_t first = 0; first < directions; first += kPlaneGroup) {
            const int32_t count = std::min<int32_t>(kPlaneGroup, directions - first);
            uint8_t* planes[kPlaneGroup];
            for (int i = 0; i < count; ++i) planes[i] = s.WindowPlane(worker, i, y0);
            for (int32_t y = y0 - radius; y < y1 + radius; ++y) {
                uint8_t* rows[kPlaneGroup];
                for (int i = 0; i < count; ++i) rows[i] = planes[i] + y * s.stride;
                if (y < 0 || y >= h) {
                    for (int i = 0; i < count; ++i) std::memset(rows[i], 0, static_cast<size_t>(w));
                    continue;
                }
                k.split(s.GradientAt(y), s.DirectionRow(y), w, first, count, rows);
            }
            RunningLines lines;
            if (running) {
                lines.Find(s.offsets.data(), first, count, taps, radius, s.stride);
                lines.Build(k, s, worker, y0, y1, radius,
                            [&](int32_t y, int i) { return planes[i] + y * s.stride; });
            }
            LineSums sums[kPlaneGroup] = {};
            for (int32_t y = y0; y < y1; ++y) {
                uint16_t* strokes = s.StrokeRow(worker, y0, y);
                if (first == 0) std::fill(strokes, strokes + w, 0);
                const uint8_t* reached = s.ReachedChunks(worker) + static_cast<size_t>(y - y0) * s.chunks;
                for (int32_t c = 0; c < s.chunks;) {
                    if (!reached[c]) {
                        ++c;
                        continue;
                    }
                    int32_t end = c;
                    while (end < s.chunks && reached[end]) ++end;
                    const int32_t x0 = c * kChunk, x1 = std::min(w, end * kChunk);
                    const uint8_t* rows[kPlaneGroup];
                    for (int i = 0; i < count; ++i) rows[i] = planes[i] + y * s.stride + x0;
                    lines.ForRow(s, worker, y0, y, radius, x0, sums);
                    k.accumulate(rows, s.offsets.data() + static_cast<size_t>(first) * taps, taps,
                                 count, sums, x1 - x0, strokes + x0);
                    c = end;
                }
            }
        }
        for (int32_t y = y0; y < y1; ++y) {
            int32_t c0, c1;
            float wy;
            CellPosition(y, s.cellsY, c0, c1, wy);
            k.compose(s.StrokeRow(worker, y0, y), strokeScale, s.BetaRow(c0), s.BetaRow(c1), wy,
                      &texture.log2[static_cast<size_t>(y % kTile) * kTile], w,
                      dst.Pointer + static_cast<ptrdiff_t>(y) * dst.Stride);
        }
    });
    return CORVEXA_OK;
}

}  // namespace

void SetForceScalar(bool on) { gForceScalar.store(on); }
void SetMaxThreads(int threads) { gMaxThreads.store(threads < 0 ? 0 : threads); }
int MaxThreads() {
    const int n = gMaxThreads.load();
    return n > 0 ? std::min(n, ThreadPool::Instance().Capacity()) : ThreadPool::Instance().Capacity();
}

const char* ActivePath() {
    static thread_local char text[64];
    if (gForceScalar.load()) return "scalar";
    std::snprintf(text, sizeof text, "SIMD %s", SimdTargetName());
    return text;
}

size_t CachedScratchBytes() { return Cache().Bytes(); }

int32_t Validate(const ImageDescriptor* src, const ImageDescriptor* dst, int32_t lineLength,
                 int32_t directions) noexcept {
    if (src == nullptr || dst == nullptr) return CORVEXA_ERR_NULL_RECORD;
    if (int32_t status = CheckRecord(src); status != CORVEXA_OK) return status;
    if (int32_t status = CheckRecord(dst); status != CORVEXA_OK) return status;
    if (src->Width != dst->Width || src->Height != dst->Height) return CORVEXA_ERR_SIZE_MISMATCH;
    if (lineLength < 1 || lineLength > 256) return CORVEXA_ERR_LINE_LENGTH;
    if (directions < 1 || directions > 64) return CORVEXA_ERR_DIRECTIONS;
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
