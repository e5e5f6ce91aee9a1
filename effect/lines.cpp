// The geometry of the line kernels that strokes are measured and drawn with.
#include <algorithm>
#include <cmath>
#include <utility>

#include "internal.h"

namespace corvexa {
namespace {

// Tap k (-reach..reach) of direction d: one tap per step along the line's major axis,
// so a diagonal line has as many taps as a straight one and no tap repeats. In a plane
// that holds the picture's columns as its rows, the tap's steps across and down swap.
ptrdiff_t Tap(int32_t d, int32_t directions, int32_t k, ptrdiff_t stride, bool columns) {
    const double angle = M_PI * d / directions;
    const double c = std::cos(angle), s = std::sin(angle);
    const bool alongX = std::fabs(c) >= std::fabs(s);
    const int minor = static_cast<int>(std::lround(k * (alongX ? s / c : c / s)));
    int dx = alongX ? k : minor, dy = alongX ? minor : k;
    if (columns) std::swap(dx, dy);
    return dx + static_cast<ptrdiff_t>(dy) * stride;
}

}  // namespace

void LineKernels::Build(int32_t lineLength, int32_t directions, ptrdiff_t planeStride,
                        bool columns) {
    stride = planeStride;
    reach = LineReach(lineLength);
    innerReach = (lineLength - 1) / 2;
    inner = 2 * innerReach + 1;
    taps = reach > innerReach ? inner + 2 : inner;
    perTap = lineLength > 1 ? static_cast<uint16_t>((65536 + lineLength - 1) / lineLength) : 0;
    offsets.clear();
    acrossX.clear();
    acrossY.clear();
    for (int32_t d = 0; d < directions; ++d) {
        const size_t first = offsets.size();
        const double angle = M_PI * d / directions;
        int32_t ax = static_cast<int32_t>(std::lround(-kFlankReach * std::sin(angle)));
        int32_t ay = static_cast<int32_t>(std::lround(kFlankReach * std::cos(angle)));
        if (columns) std::swap(ax, ay);  // as the taps' steps swap
        acrossX.push_back(ax);
        acrossY.push_back(ay);
        for (int32_t k = -innerReach; k <= innerReach; ++k)
            offsets.push_back(Tap(d, directions, k, stride, columns));
        if (taps > inner) {
            offsets.push_back(Tap(d, directions, -reach, stride, columns));
            offsets.push_back(Tap(d, directions, reach, stride, columns));
        }
        // A line's sum does not depend on the order of its taps, but RunStep finds a
        // straight run only in rising order, which swapping the steps can reverse.
        if (columns) {
            const auto at = offsets.begin() + static_cast<ptrdiff_t>(first);
            std::sort(at, at + inner);
            if (taps > inner) std::sort(at + inner, at + taps);
        }
    }
}

ptrdiff_t LineKernels::RunStep(int32_t d) const {
    const ptrdiff_t* o = Of(d);
    for (ptrdiff_t step : {ptrdiff_t{1}, stride - 1, stride, stride + 1}) {
        bool run = true;
        for (int32_t k = 0; k < inner && run; ++k) run = o[k] == (k - innerReach) * step;
        if (taps > inner) run = run && o[inner] == -reach * step && o[inner + 1] == reach * step;
        if (run) return step;
    }
    return 0;
}

}  // namespace corvexa
