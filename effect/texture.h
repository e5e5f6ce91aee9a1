// Drawing the graphite hatching, for texture_maker, which runs it at build time.
#ifndef CORVEXA_TEXTURE_H
#define CORVEXA_TEXTURE_H

#include <cstdint>
#include <vector>

namespace corvexa {

// The seeds of the two layers (kHatchSizeA and kHatchSizeB pixels square).
constexpr uint64_t kHatchSeedA = 0x70656E63696Cull, kHatchSeedB = 0x6772617068697465ull;

// One seamless layer, size * size values row by row: main hatching rising to the right
// and a sparser crossing family, its graphite broken up by the paper's grain, as shares
// of the darkening exponent whose mean over the layer is 1/2.
std::vector<float> MakeHatchLayer(int32_t size, uint64_t seed);

}  // namespace corvexa

#endif  // CORVEXA_TEXTURE_H
