#pragma once
// HIMETRIC lengths (1/100 mm) in screen pixels.

#include <cstdint>

// `value` HIMETRIC in pixels at `twipsPerPixel`: value * 1440 / 2540 / twipsPerPixel,
// rounded to the nearest integer, halves to even. Throws std::overflow_error when the
// result does not fit a signed 32-bit integer.
int32_t HimetricToPixels(int32_t value, float twipsPerPixel);

// The same with the screen's twips per pixel on the horizontal (true) or vertical axis.
int32_t HimetricToPixels(int32_t value, bool horizontal);
