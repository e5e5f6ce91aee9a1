// Scratch memory of one call: where each plane lives, and a cache that keeps it for later
// calls.
#ifndef CORVEXA_SCRATCH_H
#define CORVEXA_SCRATCH_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "arena.h"
#include "internal.h"

namespace corvexa {

inline size_t Align64(size_t bytes) { return (bytes + 63) / 64 * 64; }

// Rows and columns of zeros around the planes that line kernels read, for lines reaching
// `reach` pixels from their centre: running sums reach one row further. At least 11, so
// that every line length up to 20 (all that the window offers) shares one layout.
inline int32_t MarginFor(int32_t reach) { return std::max(reach + 1, 11); }

// Pictures wider than a thread's window holds at once are worked on in column tiles whose
// starts are multiples of this: the hatching repeats every lcm(kHatchSizeA, kHatchSizeB)
// pixels, so a tile starts at the same place of it as column 0 does, and the multiple of 64
// keeps each tile's vectors where the whole row's are.
constexpr int32_t kTileStep = 2240;
static_assert(kTileStep % kHatchSizeA == 0 && kTileStep % kHatchSizeB == 0 && kTileStep % 64 == 0 &&
              kTileStep % kChunk == 0);

// The columns of one tile of a strip: its own, and those of the picture its line kernels
// reach. A thread's window holds the edge strengths and direction planes of the columns
// from lo to hi (relative to the picture) and zero beside them, so every pixel of the tile
// sees the same neighbourhood as it would in a window of the whole width.
struct Tile {
    int32_t x0 = 0, x1 = 0;  // the tile's pixel columns
    int32_t lo = 0, hi = 0;  // x0 - reach .. x1 + reach, within the picture
};

// What each thread keeps for stage 4, at these byte offsets in its own window.
struct WindowLayout {
    int32_t planeRows = 0;     // rows of one direction plane: a strip and its margins
    size_t planeBytes = 0;     // one direction plane
    size_t zeros = 0;          // a row of zeros: of bytes, or of 16-bit sums with slack
    size_t planes = 0;         // kPlaneGroup direction planes
    size_t sumPlaneBytes = 0;  // running sums along one line family: a ring of rows
    size_t strokes = 0;        // a strip's rows of 16-bit stroke sums
    size_t counts = 0;         // one 16-bit count per chunk of a row
    size_t reached = 0;        // a strip's rows of one mark per chunk
    size_t tone = 0;           // one row of log2 tones
    size_t rowSums = 0;        // one row of running sums along the row, a whole stride
    size_t sums = 0;           // kSumDirections planes of running sums
    size_t bytes = 0;
};

// The window of one thread for tiles `tileWidth` columns wide (strides `stride`) on strips
// of `stripRows` rows, with `margin` rows of zeros above and below.
inline WindowLayout WindowFor(int32_t tileWidth, ptrdiff_t stride, int32_t stripRows,
                              int32_t margin) {
    WindowLayout l;
    const int32_t tileChunks = (tileWidth + kChunk - 1) / kChunk;
    // MarkReached counts the chunks a line reaches beside the tile's own.
    const int32_t spread = (margin + kChunk - 1) / kChunk;
    l.planeRows = stripRows + 2 * margin;
    l.planeBytes = static_cast<size_t>(stride) * l.planeRows;
    l.sumPlaneBytes =
        (static_cast<size_t>(stride) * (2 * margin + 2) + 2 * kSumSlack) * sizeof(uint16_t);
    l.zeros = 0;
    l.planes = Align64((static_cast<size_t>(stride) + 2 * kSumSlack) * sizeof(uint16_t));
    l.strokes = l.planes + kPlaneGroup * l.planeBytes;
    l.counts = Align64(l.strokes + static_cast<size_t>(stripRows) * tileWidth * sizeof(uint16_t));
    l.reached = Align64(l.counts + static_cast<size_t>(tileChunks + 2 * spread) * sizeof(uint16_t));
    l.tone = Align64(l.reached + static_cast<size_t>(stripRows) * tileChunks);
    l.rowSums = Align64(l.tone + static_cast<size_t>(tileWidth) * sizeof(float));
    l.sums = Align64(l.rowSums + static_cast<size_t>(stride) * sizeof(uint16_t));
    l.bytes = Align64(l.sums + kSumDirections * l.sumPlaneBytes);
    return l;
}

// Zero columns before pixel 0 of a margined row, and the stride of margined rows `width`
// pixels wide.
inline ptrdiff_t LeftFor(int32_t margin) { return (margin + 63) / 64 * 64; }
inline ptrdiff_t StrideFor(int32_t width, int32_t margin) {
    return (LeftFor(margin) + width + margin + 63) / 64 * 64;
}

// The columns of the tiles a w x h picture is worked on in, for lines of this margin: the
// whole width when a window of the whole width takes at most `limit` bytes, else the widest
// multiple of kTileStep whose window does (at least kTileStep).
inline int32_t TileWidthFor(int32_t w, int32_t h, int32_t margin, size_t limit) {
    const int32_t stripRows = std::min(h, kStripRows);
    const auto bytes = [&](int32_t cols) {
        return WindowFor(cols, StrideFor(cols, margin), stripRows, margin).bytes;
    };
    if (w <= kTileStep || bytes(w) <= limit) return w;
    // The window grows with the columns: the most steps that fit, by halving.
    int32_t fits = 1, over = (w - 1) / kTileStep + 1;
    while (over - fits > 1) {
        const int32_t mid = fits + (over - fits) / 2;
        if (bytes(mid * kTileStep) <= limit) fits = mid;
        else over = mid;
    }
    return fits * kTileStep;
}

// Where each plane of a call lives in its scratch memory, as byte offsets.
struct PlaneLayout {
    size_t luma = 0, direction = 0, strength = 0, activity = 0;
    size_t held = 0;     // rows of the result held back until every strip is done
    size_t windows = 0;  // the first thread's window; the others follow
    size_t bytes = 0;
};

// Everything one call needs besides the pictures, in one block of memory that is kept
// for later calls and reused by calls of any size it holds. Planes that line kernels read
// have a zero margin of `margin` rows and at least as many columns on each side, so taps
// past the border read 0; the stages write only inside it.
struct Scratch {
    int32_t width = 0, height = 0, margin = 0;
    // Columns per tile (the whole width for most pictures), how many tiles a strip has and
    // the window size they were chosen for.
    int32_t tileWidth = 0, tiles = 0;
    size_t windowLimit = 0;
    ptrdiff_t stride = 0;  // of the margined planes in the windows: a tile and its margins
    ptrdiff_t left = 0;    // zero columns before pixel 0 of a margined row
    ptrdiff_t origin = 0;  // offset of pixel (0, 0) in a margined plane
    int32_t strips = 0;
    // Runs of kChunk pixels per row; stage 4 skips line sums that reach no run with any
    // gradient, as they are 0.
    int32_t chunks = 0;
    int32_t tileChunks = 0;  // runs of a tile's rows
    int threads = 0;
    // Whether the luminance, direction and strength planes live in the destination's rows
    // (its 3 * width bytes hold the three planes of that row) rather than here. The rows of
    // the result that neighbouring strips still read the planes of are then held back
    // here, `heldReach` at each end of a strip, and written when every strip is done.
    bool inPicture = false;
    int32_t heldReach = 0;
    int32_t heldRows = 0;  // per strip
    uint8_t* luma = nullptr;
    uint8_t* direction = nullptr;
    uint8_t* strength = nullptr;
    ptrdiff_t rowBytes = 0;  // between the rows of those planes
    PlaneLayout planes;
    WindowLayout window;
    Arena memory;
    // Whether the memory is new since the last call: not yet mapped, so the call maps it
    // on all its threads at once before it starts (see Arena::Populate).
    bool fresh = false;
    LineKernels lines;  // rebuilt by every call, its memory reused
    // For a picture drawn by columns (whose planes hold its columns as their rows): the
    // hatching's first columns, each as a row of layer A and one of layer B, and a row of
    // the result per thread, written into the picture's column from there. Rebuilt by
    // every such call, their memory reused.
    std::vector<float> hatchingColumns;
    std::vector<uint8_t> columnRows;

    // Lays the planes out for a call of this size, reach and number of threads, in the
    // memory held when it is large enough.
    void Layout(int32_t w, int32_t h, int32_t reach, int threadCount, bool planesInPicture) {
        width = w;
        height = h;
        threads = threadCount;
        margin = MarginFor(reach);
        windowLimit = WindowLimit();
        tileWidth = TileWidthFor(w, h, margin, windowLimit);
        tiles = (w + tileWidth - 1) / tileWidth;
        // A tile's result would overwrite planes that the tiles beside it still read: with
        // several tiles the planes stay here (the driver asks for that).
        inPicture = planesInPicture && tiles == 1;
        heldReach = inPicture ? reach : 0;
        left = LeftFor(margin);
        stride = StrideFor(tileWidth, margin);
        origin = margin * stride + left;
        // Strips of at most kStripRows rows, all about as tall, as many as a multiple of the
        // threads: each thread's share of a pass then takes as long, where a short last
        // strip (or one strip more for one thread) left the other thread idle for up to a
        // strip at the end of every pass. Which rows a strip holds does not change the result.
        // On a machine of many cores that would make strips short, and each strip makes the
        // rows its lines reach again: strips stay at least half as tall as kStripRows.
        strips = (h + kStripRows - 1) / kStripRows;
        const int64_t balanced = (int64_t{strips} + threadCount - 1) / threadCount * threadCount;
        if (strips > 1 && threadCount > 1 && balanced <= h / (kStripRows / 2))
            strips = static_cast<int32_t>(balanced);
        // A picture shorter than a strip needs only its own rows in each window.
        const int32_t stripRows = std::min(h, kStripRows);
        heldRows = std::min(2 * heldReach, stripRows);
        chunks = (w + kChunk - 1) / kChunk;
        tileChunks = (tileWidth + kChunk - 1) / kChunk;
        window = WindowFor(tileWidth, stride, stripRows, margin);
        const WindowLayout& l = window;

        const size_t pixels = static_cast<size_t>(w) * h;
        PlaneLayout& p = planes;
        const size_t planePixels = inPicture ? 0 : pixels;
        p.luma = 0;
        p.direction = Align64(p.luma + planePixels);
        p.strength = Align64(p.direction + planePixels);
        p.held = Align64(p.strength + planePixels);
        p.activity =
            Align64(p.held + static_cast<size_t>(strips) * heldRows * 3 * static_cast<size_t>(w));
        p.windows = Align64(p.activity + static_cast<size_t>(chunks) * h);
        p.bytes = p.windows + static_cast<size_t>(threads) * l.bytes;

        fresh = memory.Reserve(p.bytes);
        if (!fresh) ClearMargins();
    }

    // Whether a call of this size and reach on this many threads can use the layout as it is.
    bool Fits(int32_t w, int32_t h, int32_t reach, int threadCount, bool planesInPicture) const {
        return width == w && height == h && margin >= MarginFor(reach) && threads >= threadCount &&
               inPicture == planesInPicture && (!inPicture || heldReach >= reach) &&
               windowLimit == WindowLimit();
    }

    // Where this call's luminance, direction and strength planes are: in the rows of the
    // destination (when the layout says so), else in the scratch memory.
    void PlacePlanes(uint8_t* picture, ptrdiff_t pictureStride) {
        if (inPicture) {
            luma = picture;
            direction = picture + width;
            strength = picture + 2 * static_cast<ptrdiff_t>(width);
            rowBytes = pictureStride;
        } else {
            luma = At(planes.luma);
            direction = At(planes.direction);
            strength = At(planes.strength);
            rowBytes = width;
        }
    }

    // Memory that held another layout: the planes that line kernels read get their zero
    // margins again (everything else is written before it is read).
    void ClearMargins() const {
        for (int worker = 0; worker < threads; ++worker)
            std::memset(Window(worker), 0, window.strokes);
    }

    size_t Bytes() const {
        return memory.Size() + lines.offsets.capacity() * sizeof(ptrdiff_t) +
               hatchingColumns.capacity() * sizeof(float) + columnRows.capacity();
    }

    // Lays out what a picture drawn by columns needs besides the planes (see
    // hatchingColumns): `height` columns of the hatching.
    void LayOutColumns(const Hatching& hatching) {
        constexpr int32_t a = kHatchSizeA, b = kHatchSizeB;
        hatchingColumns.resize(static_cast<size_t>(height) * (a + b));
        for (int32_t x = 0; x < height; ++x) {
            float* column = &hatchingColumns[static_cast<size_t>(x) * (a + b)];
            for (int32_t y = 0; y < a; ++y) column[y] = hatching.a.Row(y)[x % a];
            for (int32_t y = 0; y < b; ++y) column[a + y] = hatching.b.Row(y)[x % b];
        }
        columnRows.resize(static_cast<size_t>(threads) * tileWidth * 3);
    }
    const float* HatchingColumnA(int32_t x) const {
        return &hatchingColumns[static_cast<size_t>(x) * (kHatchSizeA + kHatchSizeB)];
    }
    const float* HatchingColumnB(int32_t x) const { return HatchingColumnA(x) + kHatchSizeA; }
    uint8_t* ColumnRow(int worker) {
        return &columnRows[static_cast<size_t>(worker) * tileWidth * 3];
    }

    // The rows y0 .. y1 - 1 of a strip.
    void StripRows(int strip, int32_t& y0, int32_t& y1) const {
        y0 = static_cast<int32_t>(static_cast<int64_t>(strip) * height / strips);
        y1 = static_cast<int32_t>(static_cast<int64_t>(strip + 1) * height / strips);
    }

    uint8_t* At(size_t offset) const { return memory.Data() + offset; }
    uint8_t* LumaRow(int32_t y) const { return luma + y * rowBytes; }
    uint8_t* DirectionRow(int32_t y) const { return direction + y * rowBytes; }
    uint8_t* StrengthRow(int32_t y) const { return strength + y * rowBytes; }
    // Where row y of the result of the strip from y0 to y1 goes until every strip is done,
    // or null when it can go straight into the destination: no other strip reads the
    // planes in that row.
    uint8_t* HeldRow(int strip, int32_t y0, int32_t y1, int32_t y) const {
        if (!inPicture) return nullptr;
        int32_t slot;
        if (y1 - y0 <= heldRows || y - y0 < heldReach) slot = y - y0;
        else if (y1 - 1 - y < heldReach) slot = heldReach + y - (y1 - heldReach);
        else return nullptr;
        return At(planes.held) +
               (static_cast<size_t>(strip) * heldRows + slot) * 3 * static_cast<size_t>(width);
    }
    uint8_t* ActivityRow(int32_t y) const {
        return At(planes.activity) + static_cast<size_t>(y) * chunks;
    }
    // Tile `index` of every strip, for lines reaching `reach` pixels.
    Tile TileAt(int index, int32_t reach) const {
        Tile t;
        t.x0 = index * tileWidth;
        t.x1 = std::min(width, t.x0 + tileWidth);
        t.lo = std::max(0, t.x0 - reach);
        t.hi = std::min(width, t.x1 + reach);
        return t;
    }

    uint8_t* Window(int worker) const {
        return At(planes.windows) + static_cast<size_t>(worker) * window.bytes;
    }
    // The tile's first column of row y0 of direction plane i in a thread's window for the
    // strip from row y0.
    uint8_t* WindowPlane(int worker, int i, int32_t y0) const {
        return Window(worker) + window.planes + i * window.planeBytes + origin -
               static_cast<ptrdiff_t>(y0) * stride;
    }
    const uint8_t* ZeroRow(int worker) const { return Window(worker) + window.zeros; }
    // The same zeros as a row of running sums, at pixel column 0.
    const uint16_t* ZeroSumRow(int worker) const {
        return reinterpret_cast<const uint16_t*>(Window(worker) + window.zeros) + kSumSlack + left;
    }
    // The tile's first column of row y of the edge strengths of the strip from row y0 and
    // the rows its line kernels reach, in a thread's window: they use the memory of the
    // first direction plane, which is not in use at that stage.
    uint8_t* GradientAt(int worker, int32_t y0, int32_t y) const {
        return WindowPlane(worker, 0, y0) + y * stride;
    }
    // Row y (y0 <= y < y0 + kStripRows) of a thread's strokes for a tile of the strip from
    // row y0, at the tile's first column.
    uint16_t* StrokeRow(int worker, int32_t y0, int32_t y) const {
        return reinterpret_cast<uint16_t*>(Window(worker) + window.strokes) +
               static_cast<size_t>(y - y0) * tileWidth;
    }
    uint16_t* ChunkCounts(int worker) const {
        return reinterpret_cast<uint16_t*>(Window(worker) + window.counts);
    }
    uint8_t* ReachedChunks(int worker) const { return Window(worker) + window.reached; }
    float* ToneRow(int worker) const {
        return reinterpret_cast<float*>(Window(worker) + window.tone);
    }
    // Pixel 0 of a tile of a thread's running sums along one margined row.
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

// Takes a scratch set laid out for this call from the cache (a new one when it holds
// none), and gives it back when the call is done.
std::unique_ptr<Scratch> TakeScratch(int32_t w, int32_t h, int32_t reach, int threads,
                                     bool planesInPicture);
void GiveScratch(std::unique_ptr<Scratch> s);

// Returns the scratch set to the cache however the call ends.
struct ScratchLease {
    std::unique_ptr<Scratch> s;
    ~ScratchLease() {
        if (s) GiveScratch(std::move(s));
    }
};

}  // namespace corvexa

#endif  // CORVEXA_SCRATCH_H
