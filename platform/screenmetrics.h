#pragma once
// The screen's twips (1/1440 inch) per pixel on each axis.

#include <optional>

namespace platform {

inline constexpr float kTwipsPerInch = 1440.0f;

// 1440 / the primary screen's logical dots per inch on that axis; 15 at 96 DPI, and 15
// when there is no screen to ask.
float TwipsPerPixelX();
float TwipsPerPixelY();

// Replaces the screen's values (both axes) until called with nullopt. For tests.
void SetTwipsPerPixel(std::optional<float> x, std::optional<float> y);

}  // namespace platform
