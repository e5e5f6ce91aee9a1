#pragma once
// The zoom of the 1:1 view: a factor between the size that fits the frame and 32, changed
// in steps of 1.25 about a point that keeps its picture pixel, and the drawing of a
// picture at that factor into a view's surface.

#include <QPointF>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace platform {
class BitmapSection;
}

namespace zoom {

// One step of the wheel or of Ctrl++ / Ctrl+-.
inline constexpr double kStep = 1.25;
inline constexpr double kLargest = 32;

// The smallest factor: the one that fits the whole picture into the frame, or 1 for a
// picture that fits at 1:1 already.
double Smallest(QSize picture, QSize frame);

// `factor` after `steps` steps (negative: out), kept between Smallest and kLargest. A
// step that reaches or passes 1 stops at exactly 1, so stepping back always finds 1:1.
double Stepped(double factor, int steps, double smallest);

// Where the picture's corner goes (in frame pixels) when the factor changes from `from`
// to `to` about `anchor` (frame pixels): the picture point under the anchor stays there.
QPointF About(QPointF corner, double from, double to, QPointF anchor);

// The corner kept so the picture covers the frame where it is larger than the frame on
// an axis, and centred on an axis where it is smaller.
QPointF Kept(QPointF corner, QSizeF shown, QSize frame);

// The frame pixels a picture of `picture` pixels, drawn from `corner` at `factor`, covers
// within a frame of `frame`: those whose centre lies on the picture.
QRect Covered(QSize picture, double factor, QPointF corner, QSize frame);

// The picture column (or row) frame pixel `x` shows: the one under the pixel's centre.
int32_t PicturePixel(int32_t x, double factor, double corner);

// A 24-bit top-down picture: `bits` and `stride` bytes per row.
struct Pixels {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// Draws the frame pixels `covered` (Covered) of the picture into `out`, whose pixel (0, 0)
// is frame pixel covered.topLeft(). At 1 and above each frame pixel takes the picture
// pixel under its centre, so a picture pixel is a block of whole pixels; below 1 each
// frame pixel is the mean of the picture pixels it covers. `threads` threads share the
// rows (this one among them); the drawing is the same for any number.
void Draw(const Pixels& picture, double factor, QPointF corner, QRect covered,
          const platform::BitmapSection& out, int threads = 1);

// About how many picture pixels drawing `covered` at `factor` reads, a picture of `picture`
// pixels: what the drawing costs. Far below 1 that is much of the picture.
int64_t PixelsRead(QSize picture, double factor, QRect covered);

}  // namespace zoom
