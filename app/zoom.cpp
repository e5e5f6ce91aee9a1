#include "zoom.h"

#include <algorithm>
#include <cmath>
#include <thread>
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
                 const platform::BitmapSection& out, int firstRow, int endRow) {
    std::vector<int32_t> columns(covered.width());
    for (int i = 0; i < covered.width(); ++i)
        columns[i] = 3 * std::clamp(PicturePixel(covered.left() + i, factor, corner.x()), 0,
                                    picture.width - 1);
    for (int j = firstRow; j < endRow; ++j) {
        const int32_t y =
            std::clamp(PicturePixel(covered.top() + j, factor, corner.y()), 0, picture.height - 1);
        const uint8_t* row = picture.bits + static_cast<std::ptrdiff_t>(y) * picture.stride;
        uint8_t* to = out.Row(j);
        for (int i = 0; i < covered.width(); ++i) std::copy_n(row + columns[i], 3, to + 3 * i);
    }
}

// Adds one picture row's bytes to the column sums. Kept apart, with no aliasing between the
// two, so the compiler can add many bytes at once: reading every picture row is what a
// drawing far below 1 spends its time on.
template <class Sum>
void AddRow(Sum* __restrict sums, const uint8_t* __restrict row, size_t count) {
    for (size_t k = 0; k < count; ++k) sums[k] = static_cast<Sum>(sums[k] + row[k]);
}

// Below 1, frame rows [firstRow, endRow): for each, the picture rows it covers are summed
// per picture column into `sums` (Sum wide enough for as many rows as one frame row
// covers), then each frame pixel takes the mean of its columns' sums.
template <class Sum>
void MeanRow(const Pixels& picture, int32_t top, int32_t bottom,
             const std::vector<std::pair<int32_t, int32_t>>& columns, std::vector<Sum>& sums,
             uint8_t* to) {
    const int32_t firstColumn = columns.front().first;
    std::fill(sums.begin(), sums.end(), Sum{0});
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = picture.bits + static_cast<std::ptrdiff_t>(y) * picture.stride +
                             3 * static_cast<std::ptrdiff_t>(firstColumn);
        AddRow(sums.data(), row, sums.size());
    }
    const uint32_t rows = static_cast<uint32_t>(bottom - top);
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto [left, right] = columns[i];
        uint32_t total[3] = {0, 0, 0};
        const Sum* s = sums.data() + 3 * static_cast<size_t>(left - firstColumn);
        for (int32_t x = left; x < right; ++x, s += 3) {
            total[0] += s[0];
            total[1] += s[1];
            total[2] += s[2];
        }
        const uint32_t count = static_cast<uint32_t>(right - left) * rows;
        for (int c = 0; c < 3; ++c)
            to[3 * i + c] = static_cast<uint8_t>((total[c] + count / 2) / count);
    }
}

void DrawMean(const Pixels& picture, double factor, QPointF corner, QRect covered,
              const platform::BitmapSection& out, int firstRow, int endRow) {
    std::vector<std::pair<int32_t, int32_t>> columns(covered.width());
    for (int i = 0; i < covered.width(); ++i)
        columns[i] = Span(covered.left() + i, factor, corner.x(), picture.width);
    const size_t sumCount = 3 * static_cast<size_t>(columns.back().second - columns.front().first);
    // 16-bit sums hold up to 257 rows of 255; a frame row covers that many only below
    // 1/256, where the 32-bit ones take over.
    std::vector<uint16_t> narrow;
    std::vector<uint32_t> wide;
    for (int j = firstRow; j < endRow; ++j) {
        const auto [top, bottom] = Span(covered.top() + j, factor, corner.y(), picture.height);
        if (bottom - top <= 257) {
            narrow.resize(sumCount);
            MeanRow(picture, top, bottom, columns, narrow, out.Row(j));
        } else {
            wide.resize(sumCount);
            MeanRow(picture, top, bottom, columns, wide, out.Row(j));
        }
    }
}

}  // namespace

int64_t PixelsRead(QSize picture, double factor, QRect covered) {
    if (covered.isEmpty() || picture.isEmpty()) return 0;
    if (factor >= 1) return int64_t{covered.width()} * covered.height();
    // The corner does not change how many picture pixels a span of frame pixels covers by
    // more than one on each side.
    const auto side = [factor](int frame, int pictureSide) {
        return std::min<int64_t>(pictureSide, static_cast<int64_t>(std::ceil(frame / factor)) + 1);
    };
    return side(covered.width(), picture.width()) * side(covered.height(), picture.height());
}

void Draw(const Pixels& picture, double factor, QPointF corner, QRect covered,
          const platform::BitmapSection& out, int threads) {
    if (covered.isEmpty() || picture.bits == nullptr || picture.width < 1 || picture.height < 1)
        return;
    const auto band = [&](int firstRow, int endRow) {
        if (factor >= 1) DrawNearest(picture, factor, corner, covered, out, firstRow, endRow);
        else DrawMean(picture, factor, corner, covered, out, firstRow, endRow);
    };
    // Bands of frame rows, one for each thread; this thread draws the first.
    const int bands = std::clamp(threads, 1, covered.height());
    std::vector<std::thread> helpers;
    for (int b = 1; b < bands; ++b)
        helpers.emplace_back(band, covered.height() * b / bands,
                             covered.height() * (b + 1) / bands);
    band(0, covered.height() / bands);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace zoom
