#include "fitrectangle.h"

#include <cmath>

namespace API {

namespace {

// side * ratio + 0.5, rounded to the nearest integer with ties to even and held in 16
// bits, as the fitted side always fits a box side; values beyond 16 bits saturate.
int32_t FittedSide(int32_t side, double ratio) {
    const double v = std::nearbyint(side * ratio + 0.5);  // default mode: ties to even
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int32_t>(v);
}

}  // namespace

void FitRectangle(int32_t imageWidth, int32_t imageHeight, int32_t boxWidth, int32_t boxHeight,
                  int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
    // A side of 0 would make a ratio infinite or not a number, whose conversion to an
    // integer is undefined; nothing fits into or out of an empty size.
    if (imageWidth <= 0 || imageHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) {
        left = top = width = height = 0;
        return;
    }
    if (imageWidth > boxWidth || imageHeight > boxHeight) {
        const double rx = static_cast<double>(boxWidth) / imageWidth;
        const double ry = static_cast<double>(boxHeight) / imageHeight;
        if (rx < ry) {
            width = boxWidth;
            height = FittedSide(imageHeight, rx);
        } else {
            height = boxHeight;
            width = FittedSide(imageWidth, ry);
        }
    } else {
        width = imageWidth;
        height = imageHeight;
    }
    left = (boxWidth - width) / 2;
    top = (boxHeight - height) / 2;
}

}  // namespace API
