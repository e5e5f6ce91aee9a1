// Line sums from running sums, for the line kernels that are straight runs of pixels:
// along a row, down the columns and along the two diagonals. Their cost does not grow with
// the line length.
#ifndef CORVEXA_RUNNING_SUMS_H
#define CORVEXA_RUNNING_SUMS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "internal.h"
#include "scratch.h"

namespace corvexa {

// The line sums of a horizontal kernel along one row, from the row's running sums (pixel 0
// at p, made over the whole margined row), shifted by x0 columns.
inline LineSums RowLines(const uint16_t* p, const LineKernels& lines, int32_t x0) {
    return {p + x0 + lines.innerReach, p + x0 - lines.innerReach - 1, p + x0 + lines.reach,
            p + x0 - lines.reach - 1};
}

// Line sums for the strip from row y0 of the lines that run straight down the rows, from
// running sums of plane(y) (pixel 0 of row y of a zero-margined plane) kept in a thread's
// window: the running sum of row y adds row y to that of row y - 1 one column back along
// the line. Only differences along one line are used, so the sums may start anywhere: here
// at zero in the row above the first one a line of the strip reaches, or above the
// picture's first row when that is lower. Rows outside the picture add nothing, so none of
// them is made: the sums of a row above the picture are those zeros, and those of a row k
// below the last one are the last row's, moved k steps along the line. Only the rows of
// the picture a strip's lines reach are made, as its rows need them, and only the last
// 2 * reach + 2 are kept (a ring): all that the line sums of one row read.
struct RunningLines {
    int count = 0;
    int direction[kSumDirections];  // index among the kernels given
    ptrdiff_t sx[kSumDirections];   // column step per row
    int32_t y0 = 0, reach = 0, ring = 0;
    int32_t top = 0, height = 0;  // the plane rows that can be made: top to height - 1
    int32_t next = 0;             // the next plane row to add

    void Find(const LineKernels& lines, int32_t first, int32_t n) {
        const ptrdiff_t stride = lines.stride;
        count = 0;
        for (int32_t d = 0; d < n && count < kSumDirections; ++d) {
            const ptrdiff_t step = lines.RunStep(first + d);
            if (step != stride - 1 && step != stride && step != stride + 1) continue;
            direction[count] = d;
            sx[count] = step - stride;
            ++count;
        }
    }

    // Starts the sums of the strip from row y0 of a picture of s.height rows.
    void Start(const Scratch& s, int32_t stripY0, int32_t r) {
        y0 = stripY0;
        reach = r;
        ring = 2 * r + 2;
        top = std::max(0, y0 - r);
        height = s.height;
        next = top;
    }

    // Where the ring keeps the running sums of family j at plane row y, pixel 0.
    uint16_t* Made(const Scratch& s, int worker, int j, int32_t y) const {
        return s.SumRow(worker, j, (y - (y0 - reach - 1)) % ring);
    }

    // Pixel 0 of the running sums of family j at plane row y.
    const uint16_t* Sums(const Scratch& s, int worker, int j, int32_t y) const {
        if (y < top) return s.ZeroSumRow(worker);
        if (y < height) return Made(s, worker, j, y);
        return Made(s, worker, j, height - 1) - (y - height + 1) * sx[j];
    }

    // Adds the plane rows up to `last` that are made: add(j, y, prev, out) makes the sums
    // of family j at plane row y (out, pixel 0) from those of the row before, shifted along
    // the line (prev, pixel 0).
    template <class Add>
    void AddRows(const Scratch& s, int worker, int32_t last, const Add& add) {
        for (; next <= std::min(last, height - 1); ++next)
            for (int j = 0; j < count; ++j)
                add(j, next, Sums(s, worker, j, next - 1) - sx[j], Made(s, worker, j, next));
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
    // themselves, so that the planes of these directions are never made; of the columns of
    // tile t's window, only those from t.lo to t.hi add anything, as in its planes.
    void AddDirectionRows(const Kernels& k, const Scratch& s, int worker, int32_t last,
                          int32_t first, const Tile& t) {
        const uint8_t* zeros = s.ZeroRow(worker);
        // Window columns before, in and after the part taken from the picture.
        const int32_t begin = t.lo - t.x0, end = t.hi - t.x0;
        const int32_t left = static_cast<int32_t>(s.left) + begin,
                      right = static_cast<int32_t>(s.stride - s.left) - end;
        AddRows(s, worker, last, [&](int j, int32_t y, const uint16_t* prev, uint16_t* out) {
            const int32_t at = -static_cast<int32_t>(s.left);
            k.runningSum(prev + at, zeros, left, out + at);
            k.runningSumOf(prev + begin, s.StrengthRow(y) + t.lo, s.DirectionRow(y) + t.lo,
                           first + direction[j], end - begin, out + begin);
            k.runningSum(prev + end, zeros, right, out + end);
        });
    }

    // The sums for row y, shifted by x0 columns, into sums[] by kernel index. The rows up
    // to y + reach must have been added.
    void ForRow(const Scratch& s, int worker, int32_t y, int32_t x0, LineSums* sums) const {
        const LineKernels& l = s.lines;
        for (int j = 0; j < count; ++j) {
            const auto at = [&](int32_t steps) {
                return Sums(s, worker, j, y + steps) + steps * sx[j] + x0;
            };
            sums[direction[j]] = {at(l.innerReach), at(-l.innerReach - 1), at(l.reach),
                                  at(-l.reach - 1)};
        }
    }
};

}  // namespace corvexa

#endif  // CORVEXA_RUNNING_SUMS_H
