#include <cmath>
#include <stdexcept>

#include "cimage.h"
#include "himetric.h"
#include "picture.h"
#include "screenmetrics.h"

int32_t HimetricToPixels(int32_t value, float twipsPerPixel) {
    // Formed in 64 bits: value * 1440 leaves 32 bits above about 1.49 million HIMETRIC.
    const double r = static_cast<double>(int64_t{value} * 1440) / 2540.0 / twipsPerPixel;
    const double rounded = std::nearbyint(r);  // the default rounding: halves to even
    if (!(rounded >= INT32_MIN && rounded <= INT32_MAX))
        throw std::overflow_error("A picture size in HIMETRIC does not fit in screen pixels");
    return static_cast<int32_t>(rounded);
}

int32_t HimetricToPixels(int32_t value, bool horizontal) {
    return HimetricToPixels(value,
                            horizontal ? platform::TwipsPerPixelX() : platform::TwipsPerPixelY());
}

bool Cimage::LoadPictureFromStdPicture(const platform::Picture* StdPic) {
    if (StdPic == nullptr) return false;
    const int32_t w = HimetricToPixels(StdPic->Width(), true);
    const int32_t h = HimetricToPixels(StdPic->Height(), false);
    if (!CreateNewImage(w, h)) return false;
    // The source rectangle starts at the picture's top edge (y = Height, HIMETRIC y grows
    // upwards) and runs down over its whole height, so the top row lands in row 0.
    return StdPic->Render(hdc(), 0, 0, w, h, 0, StdPic->Height(), StdPic->Width(),
                          -StdPic->Height(), nullptr);
}
