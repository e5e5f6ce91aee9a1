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
// the line. Only differences along one line are used, so the sums may start anywhere.
// The rows are made as the strip's rows need them, and only the last 2 * reach + 2 are
// kept (a ring): all that the line sums of one row read.
struct RunningLines {
    int count = 0;
    int direction[kSumDirections];  // index among the kernels given
    ptrdiff_t sx[kSumDirections];   // column step per row
    int32_t y0 = 0, reach = 0, ring = 0;
    int32_t next = 0;  // the next plane row to add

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
            if (y < 0 || y >= s.height) {
                k.runningSum(prev + at, zeros, static_cast<int32_t>(s.stride), out + at);
                return;
            }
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

}  // namespace corvexa

#endif  // CORVEXA_RUNNING_SUMS_H
