#pragma once

#include <cstdint>

namespace API {

// Fits an imageWidth x imageHeight picture into a boxWidth x boxHeight box keeping its
// aspect ratio, never enlarging it, and centres it (an odd pixel of free space goes to
// the right or bottom). Writes all four outputs. The limited side is rounded up from
// any fraction (side * ratio + 0.5 rounded half to even). When any of the four sizes is 0
// or negative the result is the empty rectangle: all four outputs 0.
void FitRectangle(int32_t imageWidth, int32_t imageHeight, int32_t boxWidth, int32_t boxHeight,
                  int32_t& left, int32_t& top, int32_t& width, int32_t& height);

}  // namespace API
