// The tone each luminance is drawn in.
#include <algorithm>
#include <array>
#include <cmath>

#include "internal.h"

namespace corvexa {
namespace {

std::array<float, 256> MakeLog2Tones() {
    std::array<float, 256> table;
    for (int v = 0; v < 256; ++v) {
        const double tone = kToneDarkest + (1.0 - kToneDarkest) * std::pow(v / 255.0, kToneGamma);
        table[static_cast<size_t>(v)] = static_cast<float>(std::log2(tone));
    }
    return table;
}

}  // namespace

// The curve is the same for every picture: it is made once, by the first call.
const float* Log2Tones() {
    static const std::array<float, 256> table = MakeLog2Tones();
    return table.data();
}

}  // namespace corvexa
