#include "zoom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bitmapsection.h"

namespace zoom {

double Smallest(QSize picture, QSize frame) {
    if (picture.isEmpty() || frame.isEmpty()) return 1;
    const double fit = std::min(double(frame.width()) / picture.width(),
                                double(frame.height()) / picture.height());
    return std::min(1.0, fit);
}

double Stepped(double factor, int steps, double smallest) {
    double f = factor * std::pow(kStep, steps);
    // 1:1 is a stop on the way in and out, also from a fitted size that is no power of
    // the step.
    if (std::abs(f - 1) < 1e-9 || (factor < 1 && f > 1) || (factor > 1 && f < 1)) f = 1;
    return std::clamp(f, std::min(smallest, 1.0), kLargest);
}

QPointF About(QPointF corner, double from, double to, QPointF anchor) {
    return anchor - (anchor - corner) * (to / from);
}

QPointF Kept(QPointF corner, QSizeF shown, QSize frame) {
    const auto axis = [](double c, double shownSide, int frameSide) {
        if (shownSide <= frameSide) return (frameSide - shownSide) / 2;
        return std::clamp(c, frameSide - shownSide, 0.0);
    };
    return {axis(corner.x(), shown.width(), frame.width()),
            axis(corner.y(), shown.height(), frame.height())};
}

int32_t PicturePixel(int32_t x, double factor, double corner) {
    return static_cast<int32_t>(std::floor((x + 0.5 - corner) / factor));
}

QRect Covered(QSize picture, double factor, QPointF corner, QSize frame) {
    // Frame pixel x shows the picture where 0 <= (x + 0.5 - corner) / factor < width.
    const auto range = [factor](double c, int side, int frameSide) {
        const int first = static_cast<int>(std::ceil(c - 0.5));
        const int end = static_cast<int>(std::ceil(c + side * factor - 0.5));
        return std::pair(std::max(first, 0), std::min(end, frameSide));
    };
    const auto [left, right] = range(corner.x(), picture.width(), frame.width());
    const auto [top, bottom] = range(corner.y(), picture.height(), frame.height());
    if (right <= left || bottom <= top) return {};
    return QRect(left, top, right - left, bottom - top);
}

namespace {

// The picture pixels [first, end) frame pixel x covers below 1, at least one.
std::pair<int32_t, int32_t> Span(int32_t x, double factor, double corner, int32_t side) {
    auto first = static_cast<int32_t>(std::floor((x - corner) / factor + 1e-9));
    auto end = static_cast<int32_t>(std::ceil((x + 1 - corner) / factor - 1e-9));
    first = std::clamp(first, 0, side - 1);
    end = std::clamp(end, first + 1, side);
    return {first, end};
}

void DrawNearest(const Pixels& picture, double factor, QPointF corner, QRect covered,
                 const platform::BitmapSection& out) {
    std::vector<int32_t> columns(covered.width());
    for (int i = 0; i < covered.width(); ++i)
        columns[i] = 3 * std::clamp(PicturePixel(covered.left() + i, factor, corner.x()), 0,
                                    picture.width - 1);
    for (int j = 0; j < covered.height(); ++j) {
        const int32_t y =
            std::clamp(PicturePixel(covered.top() + j, factor, corner.y()), 0, picture.height - 1);
        const uint8_t* row = picture.bits + static_cast<std::ptrdiff_t>(y) * picture.stride;
        uint8_t* to = out.Row(j);
        for (int i = 0; i < covered.width(); ++i) std::copy_n(row + columns[i], 3, to + 3 * i);
    }
}

void DrawMean(const Pixels& picture, double factor, QPointF corner, QRect covered,
              const platform::BitmapSection& out) {
    std::vector<std::pair<int32_t, int32_t>> columns(covered.width());
    for (int i = 0; i < covered.width(); ++i)
        columns[i] = Span(covered.left() + i, factor, corner.x(), picture.width);
    const int32_t firstColumn = columns.front().first;
    const int32_t endColumn = columns.back().second;
    // Per picture column, the sums of the rows one frame row covers.
    std::vector<uint32_t> sums(3 * static_cast<size_t>(endColumn - firstColumn));
    for (int j = 0; j < covered.height(); ++j) {
        const auto [top, bottom] = Span(covered.top() + j, factor, corner.y(), picture.height);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* row = picture.bits + static_cast<std::ptrdiff_t>(y) * picture.stride +
                                 3 * static_cast<std::ptrdiff_t>(firstColumn);
            for (size_t k = 0; k < sums.size(); ++k) sums[k] += row[k];
        }
        uint8_t* to = out.Row(j);
        for (int i = 0; i < covered.width(); ++i) {
            const auto [left, right] = columns[i];
            uint32_t total[3] = {0, 0, 0};
            for (int32_t x = left; x < right; ++x)
                for (int c = 0; c < 3; ++c) total[c] += sums[3 * (x - firstColumn) + c];
            const uint32_t count = static_cast<uint32_t>((right - left) * (bottom - top));
            for (int c = 0; c < 3; ++c)
                to[3 * i + c] = static_cast<uint8_t>((total[c] + count / 2) / count);
        }
    }
}

}  // namespace

void Draw(const Pixels& picture, double factor, QPointF corner, QRect covered,
          const platform::BitmapSection& out) {
    if (covered.isEmpty() || picture.bits == nullptr || picture.width < 1 || picture.height < 1)
        return;
    if (factor >= 1) DrawNearest(picture, factor, corner, covered, out);
    else DrawMean(picture, factor, corner, covered, out);
}

}  // namespace zoom
