// The effect's driver: checks the call, borrows scratch memory and the worker threads,
// and runs the README's five stages strip by strip, in three passes over the picture:
//
//   Luminance          1. luminance of every pixel
//   Classify           2. edges: the edge strength of a strip and of the rows its line
//                         kernels reach, made in the thread's window, and
//                      3. strokes, first half: each pixel's direction (its largest line
//                         sum) and what it gives to the strokes, only on the dark side
//                         of an edge
//   StrokesAndCompose  3. strokes, second half: the edges split into one plane per
//                         direction and summed along it, then
//                      4. the tone of each pixel and 5. the hatching drawn in it, under
//                         the strokes
//
// Each pass works on strips of at most kStripRows rows and needs only what earlier passes
// wrote, so the result does not depend on how many threads take the strips. The direction
// planes of stage 3 live in a small window per thread, which stays in cache; the rows
// that two neighbouring strips share are split by both. A picture so wide that a window of
// its whole width would be large has its strips cut into column tiles for stages 2 and 3,
// the columns next to a tile made by both tiles in the same way. Scratch memory is in scratch.h,
// the running sums of the straight line kernels in running_sums.h.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "arena.h"
#include "internal.h"
#include "pixels.h"
#include "running_sums.h"
#include "scratch.h"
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
std::atomic<float> gTouched{0.0f};  // keeps Prepare's read of the hatching
std::atomic<bool> gNarrowByColumns{true};

// Pictures narrower than this and taller than wide are drawn by columns.
constexpr int32_t kColumnsBelow = 16;

// Scratch memory mapped as one piece of work: one huge page, so that the threads share even
// the two or three pages of a small picture's scratch.
constexpr size_t kPopulatePiece = size_t{2} << 20;
// The longest reach of lines for which the planes live in the destination: beyond it, the
// rows of the result held back would take more memory than the planes.
constexpr int32_t kHeldReachLimit = 16;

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

// reached[(y - y0) * (c1 - c0) + c - c0] = whether a line sum of row y (y0 <= y < y1) in
// chunk c (c0 <= c < c1) can reach a chunk with gradient: one within `reach` rows and
// `reach` columns of it. counts[n - lo] holds how many active rows chunk n has among the
// rows reached, for the chunks from lo to hi that the tile's chunks reach.
void MarkReached(const Scratch& s, int32_t y0, int32_t y1, int32_t reach, int32_t c0, int32_t c1,
                 uint16_t* counts, uint8_t* reached) {
    const int32_t spread = (reach + kChunk - 1) / kChunk;
    const int32_t lo = std::max(0, c0 - spread), hi = std::min(s.chunks, c1 + spread);
    const auto add = [&](int32_t yy, int delta) {
        if (yy < 0 || yy >= s.height) return;
        const uint8_t* active = s.ActivityRow(yy);
        for (int32_t c = lo; c < hi; ++c)
            counts[c - lo] = static_cast<uint16_t>(counts[c - lo] + delta * active[c]);
    };
    std::fill(counts, counts + (hi - lo), 0);
    for (int32_t yy = y0 - reach; yy <= y0 + reach; ++yy) add(yy, 1);
    const int32_t n = c1 - c0;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = reached + static_cast<size_t>(y - y0) * n;
        std::fill(row, row + n, 0);
        for (int32_t c = lo; c < hi; ++c) {
            if (!counts[c - lo]) continue;
            for (int32_t m = std::max(c0, c - spread); m <= std::min(c1 - 1, c + spread); ++m)
                row[m - c0] = 1;
        }
        add(y - reach, -1);
        add(y + reach + 1, 1);
    }
}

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
    // Whether the planes hold the picture's columns as their rows (see Draw).
    bool columns;

    void StripRows(int strip, int32_t& y0, int32_t& y1) const { s.StripRows(strip, y0, y1); }

    // Units of work of stages 2 and 3: each tile of each strip, the tiles of a strip in turn.
    int Units() const { return s.strips * s.tiles; }
    struct Unit {
        int strip;
        int32_t y0, y1;  // the strip's rows
        Tile t;
        int32_t Width() const { return t.x1 - t.x0; }
    };
    Unit UnitAt(int unit) const {
        Unit u{unit / s.tiles, 0, 0, s.TileAt(unit % s.tiles, s.lines.reach)};
        StripRows(u.strip, u.y0, u.y1);
        return u;
    }

    // The rows of a thread's window that a unit's lines reach, from `reach` rows above the
    // strip to `reach` rows below it: those past the picture go to `outside` (they read as
    // zero), the others to `inside`.
    template <typename Outside, typename Inside>
    void ForReachedRows(const Unit& u, Outside outside, Inside inside) const {
        const int32_t reach = s.lines.reach;
        for (int32_t y = u.y0 - reach; y < u.y1 + reach; ++y) {
            if (y < 0 || y >= s.height) outside(y);
            else inside(y);
        }
    }
};

// Row y of a thread's window outside the picture's rows: zero. One tile's margins are
// zero from the start; several tiles write them with their neighbours' columns.
void ZeroWindowRow(const Scratch& s, uint8_t* row) {
    if (s.tiles == 1) std::memset(row, 0, static_cast<size_t>(s.width));
    else std::memset(row - s.left, 0, static_cast<size_t>(s.stride));
}

// Which strip each direction plane of each thread's window last had its rows outside the
// picture zeroed for, in one stage. The tiles of a strip write only its rows inside the
// picture, so the next tile of the same strip on the same thread finds those rows zero
// still: a picture of one row at long lines has hundreds of them per tile.
class ZeroedRows {
public:
    explicit ZeroedRows(int threads) : strip_(static_cast<size_t>(threads) * kPlaneGroup, -1) {}
    // Whether plane i of a thread's window needs those rows zeroed for this strip; from
    // now on it has them.
    bool Need(int worker, int i, int strip) {
        int& zeroed = strip_[static_cast<size_t>(worker) * kPlaneGroup + i];
        if (zeroed == strip) return false;
        zeroed = strip;
        return true;
    }

private:
    std::vector<int> strip_;
};

// After columns t.lo to t.hi of a row of a thread's window were written (and perhaps the
// column on each side of them), the rest of the row is zero again: columns of the picture
// that no line of the tile reaches, and those outside it.
void ZeroBesideTile(const Scratch& s, const Tile& t, uint8_t* row) {
    if (s.tiles == 1) return;
    const ptrdiff_t begin = t.lo - t.x0, end = t.hi - t.x0;
    std::memset(row - s.left, 0, static_cast<size_t>(begin + s.left));
    std::memset(row + end, 0, static_cast<size_t>(s.stride - s.left - end));
}

// 1. Luminance of every pixel.
void Luminance(const Call& c, const ImageDescriptor& src) {
    Scratch& s = c.s;
    c.pool.For(s.strips, [&](int strip, int) {
        int32_t y0, y1;
        c.StripRows(strip, y0, y1);
        for (int32_t y = y0; y < y1; ++y)
            c.k.luma(src.Pointer + static_cast<ptrdiff_t>(y) * src.Stride, s.width, s.LumaRow(y));
    });
}

// 1 for a picture drawn by columns: the luminance of column x of the picture is row x of
// the plane. The picture is read a run of its rows at a time.
void LuminanceByColumns(const Call& c, const ImageDescriptor& src) {
    Scratch& s = c.s;
    constexpr int32_t kRowsPerTask = 8192;
    const int tasks = (src.Height + kRowsPerTask - 1) / kRowsPerTask;
    c.pool.For(tasks, [&](int task, int) {
        const int32_t y0 = task * kRowsPerTask, y1 = std::min(src.Height, y0 + kRowsPerTask);
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* bgr = src.Pointer + static_cast<ptrdiff_t>(y) * src.Stride;
            for (int32_t x = 0; x < src.Width; ++x) s.LumaRow(x)[y] = pixel::Luma(bgr + 3 * x);
        }
    });
}

// The strokes of row y, columns x0 to x1, limited to the dark side of edges (pixel::Flank).
// Rows past the picture repeat its border row; columns near its sides that would look past
// them go pixel by pixel, their points moved to the border column.
void LimitToFlanks(const Call& c, int32_t y, int32_t x0, int32_t x1) {
    Scratch& s = c.s;
    const LineKernels& lk = s.lines;
    const int32_t w = s.width, h = s.height;
    const uint8_t* a[CORVEXA_MAX_DIRECTIONS];
    const uint8_t* b[CORVEXA_MAX_DIRECTIONS];
    for (int32_t d = 0; d < c.directions; ++d) {
        const int32_t dy = lk.acrossY[static_cast<size_t>(d)];
        a[d] = s.LumaRow(std::clamp(y + dy, 0, h - 1));
        b[d] = s.LumaRow(std::clamp(y - dy, 0, h - 1));
    }
    const uint8_t* luma = s.LumaRow(y);
    const uint8_t* cls = s.DirectionRow(y);
    uint8_t* strength = s.StrengthRow(y);
    const int32_t lo = std::clamp(kFlankReach, x0, x1), hi = std::clamp(w - kFlankReach, lo, x1);
    c.k.flanks(luma, a, b, lk, cls, lo, hi, strength);
    const auto edge = [&](int32_t x) {
        const int32_t d = cls[x], dx = lk.acrossX[static_cast<size_t>(d)];
        strength[x] = pixel::Flank(strength[x], luma[x], a[d][std::clamp(x + dx, 0, w - 1)],
                                   b[d][std::clamp(x - dx, 0, w - 1)]);
    };
    for (int32_t x = x0; x < lo; ++x) edge(x);
    for (int32_t x = hi; x < x1; ++x) edge(x);
}

// 2 and the first half of 3. Edge strength of every pixel, which runs of each row have any, and the
// stroke direction and strength of every pixel. A strip's edge
// strengths, and those of the rows its line kernels reach, are made in the thread's window
// right before they are used: the rows next to a strip are made by both strips.
void Classify(const Call& c) {
    Scratch& s = c.s;
    const int32_t w = s.width, h = s.height, reach = s.lines.reach;
    ZeroedRows zeroed(s.threads);
    c.pool.For(c.Units(), [&](int unit, int worker) {
        const Call::Unit u = c.UnitAt(unit);
        const int32_t y0 = u.y0, y1 = u.y1, tw = u.Width();
        const Tile& t = u.t;
        const bool zeroOutside = zeroed.Need(worker, 0, u.strip);
        // The columns whose edge strengths are made: those the tile's lines reach and one
        // more on each side, so that each of those has its true neighbours (the kernel
        // repeats the border of what it is given).
        const int32_t from = std::max(0, t.lo - 1), to = std::min(w, t.hi + 1);
        // Rows past the picture are zero; luminance rows past its border repeat the border.
        c.ForReachedRows(
            u,
            [&](int32_t y) {
                if (zeroOutside) ZeroWindowRow(s, s.GradientAt(worker, y0, y));
            },
            [&](int32_t y) {
                uint8_t* g = s.GradientAt(worker, y0, y);
                const uint8_t* up = s.LumaRow(y > 0 ? y - 1 : 0) + from;
                const uint8_t* down = s.LumaRow(y + 1 < h ? y + 1 : h - 1) + from;
                c.k.gradient(up, s.LumaRow(y) + from, down, to - from, g + (from - t.x0));
                ZeroBesideTile(s, t, g);
                if (y >= y0 && y < y1) MarkActive(g, tw, s.ActivityRow(y) + t.x0 / kChunk);
            });
        RunningLines runs;
        if (c.running) runs.Find(s.lines, 0, c.directions);
        runs.Start(s, y0, reach);
        const auto plane = [&](int32_t row, int) { return s.GradientAt(worker, y0, row); };
        LineSums sums[CORVEXA_MAX_DIRECTIONS] = {};
        for (int32_t y = y0; y < y1; ++y) {
            runs.AddPlaneRows(c.k, s, worker, y + reach, plane);
            runs.ForRow(s, worker, y, 0, sums);
            if (c.horizontal >= 0) {
                c.k.rowSum(s.GradientAt(worker, y0, y) - s.left, static_cast<int32_t>(s.stride),
                           s.RowSums(worker) - s.left);
                sums[c.horizontal] = RowLines(s.RowSums(worker), s.lines, 0);
            }
            c.k.classify(s.GradientAt(worker, y0, y), s.lines, c.directions, sums, tw,
                         s.DirectionRow(y) + t.x0, s.StrengthRow(y) + t.x0);
            LimitToFlanks(c, y, t.x0, t.x1);
        }
    });
}

// The second half of 3, then 4 and 5. Strokes and the final picture, strip by strip,
// directions in groups.
void StrokesAndCompose(const Call& c, float strokeScale, const float log2Tone[256],
                       const ImageDescriptor& dst) {
    Scratch& s = c.s;
    const LineKernels& lk = s.lines;
    const Hatching& hatching = HatchingTexture();
    const int32_t w = s.width, reach = lk.reach;
    ZeroedRows zeroed(s.threads);
    c.pool.For(c.Units(), [&](int unit, int worker) {
        const Call::Unit u = c.UnitAt(unit);
        const int32_t y0 = u.y0, y1 = u.y1, tw = u.Width();
        const Tile& t = u.t;
        const int32_t c0 = t.x0 / kChunk, tileChunks = (t.x1 + kChunk - 1) / kChunk - c0;
        MarkReached(s, y0, y1, reach, c0, c0 + tileChunks, s.ChunkCounts(worker),
                    s.ReachedChunks(worker));
        for (int32_t first = 0; first < c.directions; first += kPlaneGroup) {
            const int32_t count = std::min<int32_t>(kPlaneGroup, c.directions - first);
            // Directions summed with running sums need no plane.
            RunningLines runs;
            if (c.running) runs.Find(lk, first, count);
            uint8_t* planes[kPlaneGroup];
            for (int i = 0; i < count; ++i) planes[i] = s.WindowPlane(worker, i, y0);
            for (int j = 0; j < runs.count; ++j) planes[runs.direction[j]] = nullptr;
            bool zeroOutside[kPlaneGroup];
            for (int i = 0; i < count; ++i)
                zeroOutside[i] = planes[i] && zeroed.Need(worker, i, u.strip);
            const auto rowsAt = [&](int32_t y, uint8_t* rows[kPlaneGroup]) {
                for (int i = 0; i < count; ++i)
                    rows[i] = planes[i] ? planes[i] + y * s.stride : nullptr;
            };
            c.ForReachedRows(
                u,
                [&](int32_t y) {
                    uint8_t* rows[kPlaneGroup];
                    rowsAt(y, rows);
                    for (int i = 0; i < count; ++i)
                        if (zeroOutside[i]) ZeroWindowRow(s, rows[i]);
                },
                [&](int32_t y) {
                    uint8_t* rows[kPlaneGroup];
                    rowsAt(y, rows);
                    if (s.tiles == 1) {
                        c.k.split(s.StrengthRow(y), s.DirectionRow(y), w, first, count, rows);
                        return;
                    }
                    // Only the columns the tile's lines reach; the rest of each row stays zero.
                    uint8_t* at[kPlaneGroup];
                    for (int i = 0; i < count; ++i)
                        at[i] = rows[i] ? rows[i] + (t.lo - t.x0) : nullptr;
                    c.k.split(s.StrengthRow(y) + t.lo, s.DirectionRow(y) + t.lo, t.hi - t.lo, first,
                              count, at);
                    for (int i = 0; i < count; ++i)
                        if (rows[i]) ZeroBesideTile(s, t, rows[i]);
                });
            runs.Start(s, y0, reach);
            LineSums sums[kPlaneGroup] = {};
            // The horizontal direction's line sums, from running sums along each row of its plane.
            const int32_t along =
                c.horizontal >= first && c.horizontal < first + count ? c.horizontal - first : -1;
            for (int32_t y = y0; y < y1; ++y) {
                runs.AddDirectionRows(c.k, s, worker, y + reach, first, t);
                if (along >= 0)
                    c.k.rowSum(planes[along] + y * s.stride - s.left,
                               static_cast<int32_t>(s.stride), s.RowSums(worker) - s.left);
                uint16_t* strokes = s.StrokeRow(worker, y0, y);
                if (first == 0) std::fill(strokes, strokes + tw, 0);
                const uint8_t* reached =
                    s.ReachedChunks(worker) + static_cast<size_t>(y - y0) * tileChunks;
                for (int32_t ch = 0; ch < tileChunks;) {
                    if (!reached[ch]) {
                        ++ch;
                        continue;
                    }
                    int32_t end = ch;
                    while (end < tileChunks && reached[end]) ++end;
                    // Columns of the tile, from its first.
                    const int32_t x0 = ch * kChunk, x1 = std::min(tw, end * kChunk);
                    const uint8_t* rows[kPlaneGroup];
                    for (int i = 0; i < count; ++i)
                        rows[i] = planes[i] ? planes[i] + y * s.stride + x0 : nullptr;
                    runs.ForRow(s, worker, y, x0, sums);
                    if (along >= 0) sums[along] = RowLines(s.RowSums(worker), lk, x0);
                    c.k.accumulate(rows, lk, first, count, sums, x1 - x0, strokes + x0);
                    ch = end;
                }
            }
        }
        float* tone = s.ToneRow(worker);
        for (int32_t y = y0; y < y1; ++y) {
            c.k.tone(s.LumaRow(y) + t.x0, log2Tone, tw, tone);
            if (c.columns) {
                // Row y is column y of the picture, the hatching's column y its hatching.
                uint8_t* out = s.ColumnRow(worker);
                c.k.compose(s.StrokeRow(worker, y0, y), strokeScale, tone, s.HatchingColumnA(y),
                            s.HatchingColumnB(y), tw, out);
                for (int32_t i = 0; i < tw; ++i)
                    std::memcpy(dst.Pointer + static_cast<ptrdiff_t>(t.x0 + i) * dst.Stride + 3 * y,
                                out + 3 * i, 3);
                continue;
            }
            uint8_t* out = s.HeldRow(u.strip, y0, y1, y);
            if (out == nullptr) out = dst.Pointer + static_cast<ptrdiff_t>(y) * dst.Stride;
            // Tiles start where the hatching starts again.
            c.k.compose(s.StrokeRow(worker, y0, y), strokeScale, tone, hatching.a.Row(y),
                        hatching.b.Row(y), tw, out + 3 * static_cast<ptrdiff_t>(t.x0));
        }
    });
    if (!s.inPicture) return;
    c.pool.For(s.strips, [&](int strip, int) {
        int32_t y0, y1;
        c.StripRows(strip, y0, y1);
        for (int32_t y = y0; y < y1; ++y)
            if (const uint8_t* held = s.HeldRow(strip, y0, y1, y))
                std::memcpy(dst.Pointer + static_cast<ptrdiff_t>(y) * dst.Stride, held,
                            static_cast<size_t>(w) * 3);
    });
}

// Whether the pixel bytes of two pictures share any memory.
bool Overlap(const ImageDescriptor& a, const ImageDescriptor& b) {
    const auto end = [](const ImageDescriptor& d) {
        return d.Pointer + static_cast<ptrdiff_t>(d.Height - 1) * d.Stride + 3 * d.Width;
    };
    return a.Pointer < end(b) && b.Pointer < end(a);
}

// ---- The call -----------------------------------------------------------------------------

int32_t Draw(const ImageDescriptor& src, const ImageDescriptor& dst, int32_t lineLength,
             int32_t directions) {
    const Kernels& k = gForceScalar.load() ? ScalarKernels() : SimdKernels();
    // Taken first: sleeping workers are woken as it is taken, and wake up while the call
    // sets up.
    const int threads =
        gMaxThreads.load() > 0 ? gMaxThreads.load() : ThreadPool::Instance().Capacity();
    ThreadPool::Lease pool(ThreadPool::Instance(), threads);
    // A picture only a few pixels wide is drawn by columns: its planes hold the picture's
    // columns as their rows, the line kernels' steps across and down swapped, so that each
    // kernel call covers a whole column rather than a row of a pixel or two. Every pixel
    // sees the same neighbourhood as it would row by row (the edge strength is the same
    // across as down), the kernels give the same values wherever a pixel lies in a row
    // (exact sums; compose draws a row's last pixels as a vector of them too), and so the
    // bytes are the same.
    const bool columns =
        gNarrowByColumns.load() && src.Width < kColumnsBelow && src.Height > src.Width;
    const int32_t w = columns ? src.Height : src.Width, h = columns ? src.Width : src.Height;
    // The luminance, direction and strength planes are kept in the destination's rows when
    // it is not the source, the lines are short enough that few rows of the result must be
    // held back, and the planes would take more memory than the cache keeps between calls:
    // such a call then needs little memory beyond the two pictures. Smaller pictures keep
    // them in scratch memory, which saves the pass that writes the rows held back. So do
    // pictures worked on in column tiles: a tile's result would overwrite the planes of the
    // tiles beside it in the same rows.
    const int32_t reach = LineReach(lineLength);
    const bool oneTile = TileWidthFor(w, h, MarginFor(reach), WindowLimit()) == w;
    const bool inPicture = !columns && reach <= kHeldReachLimit &&
                           static_cast<size_t>(w) * h * 3 > CachedScratchLimit() &&
                           !Overlap(src, dst) && oneTile;
    // Every thread of the pool may take a strip, whatever this call's limit.
    ScratchLease lease{TakeScratch(w, h, reach, ThreadPool::Instance().Capacity(), inPicture)};
    Scratch& s = *lease.s;
    s.PlacePlanes(dst.Pointer, dst.Stride);
    s.lines.Build(lineLength, directions, s.stride, columns);
    if (columns) s.LayOutColumns(HatchingTexture());

    // New scratch memory is mapped by all the threads at once before the stages start:
    // each fault zeroes a page, and faults taken one by one inside the stages made the first
    // call at a new size several times slower than the next.
    if (s.fresh) {
        // The planes of the whole picture; the threads' windows are small, and parts of
        // them (rows of zeros far from a short picture) are never written.
        const size_t bytes = s.planes.windows;
        const int pieces = static_cast<int>((bytes + kPopulatePiece - 1) / kPopulatePiece);
        pool.For(pieces, [&](int piece, int) {
            const size_t begin = static_cast<size_t>(piece) * kPopulatePiece;
            s.memory.Populate(begin, std::min(bytes, begin + kPopulatePiece));
        });
        s.fresh = false;
    }
    // Running sums pay off from a few taps on down the rows, from more along them (making
    // the sums along a row costs more).
    const bool running = k.usesLineSums && s.lines.reach >= 3;
    int32_t horizontal = -1;
    if (running && s.lines.innerReach >= kRowSumReach)
        for (int32_t d = 0; d < directions && horizontal < 0; ++d)
            if (s.lines.RunStep(d) == 1) horizontal = d;
    const Call call{k, s, pool, directions, running, horizontal, columns};

    if (columns) LuminanceByColumns(call, src);
    else Luminance(call, src);
    Classify(call);
    // A line of lineLength taps of edge strength g sums to lineLength * g.
    StrokesAndCompose(call, 1.0f / static_cast<float>(kStrokeScale * lineLength), Log2Tones(), dst);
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
    MapLoadedPages(reinterpret_cast<const void*>(&Prepare));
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
void SetNarrowByColumns(bool on) { gNarrowByColumns.store(on); }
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
