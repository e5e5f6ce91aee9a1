#pragma once
// How the effect harness reads one call of PencilDrawing out of the fuzzer's bytes, shared
// with the seed generator so seeds describe the calls they were made for.
//
// The input is a run of fields followed by pixel bytes. Each field is 5 bytes: a mode byte
// and a little-endian 32-bit value. A mode below kRawMode keeps the value inside the
// field's plausible range (lo + value mod (hi - lo + 1)), so most inputs describe calls
// the effect can run; a mode from kRawMode up takes the value as it is, any int32.
// Missing bytes read as 0. The pixel bytes left after the fields fill the source block,
// repeated as needed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corvexa.h"

namespace fuzz {

inline constexpr std::uint8_t kRawMode = 240;

// The fields in the order they are read.
enum Field : int {
    kSrcWidth,      // 1..400
    kSrcHeight,     // 1..400
    kSrcPadding,    // 0..16: Stride - Width * 3 (the stride itself when raw)
    kSrcChannels,   // 3..3
    kSrcReserved1,  // 0..0
    kSrcReserved2,  // 0..0
    kSrcNull,       // 0..0: raw bit 0 gives the record a null Pointer, bit 1 passes no record
    kDstLikeSrc,    // 0..0: 0 copies the source's size and stride into the destination
    kDstWidth,      // 1..400, read only when the destination is not like the source
    kDstHeight,     // 1..400
    kDstPadding,    // 0..16
    kDstChannels,   // 3..3
    kDstReserved1,  // 0..0
    kDstReserved2,  // 0..0
    kDstNull,       // 0..0
    kOverlap,       // 0..3: where the destination lies (OverlapMode)
    kLineLength,    // 1..CORVEXA_MAX_LINE_LENGTH
    kDirections,    // 1..CORVEXA_MAX_DIRECTIONS
    kFieldCount
};

// Where the destination's pixels lie when both records describe the same layout.
enum OverlapMode : int32_t {
    kSeparate = 0,     // a block of its own
    kSameMemory = 1,   // the source's own pixels
    kShiftedDown = 2,  // the source's memory, starting half-way down the source
    kShiftedUp = 3,    // memory that ends half-way down the source
};

struct FieldRange {
    int32_t lo;
    int32_t hi;
};

// In the order of Field: the source record, the destination record, then the call.
// clang-format off
inline constexpr FieldRange kRanges[kFieldCount] = {
    {1, 400}, {1, 400}, {0, 16}, {3, 3}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {1, 400}, {1, 400}, {0, 16}, {3, 3}, {0, 0}, {0, 0}, {0, 0},
    {0, 3}, {1, CORVEXA_MAX_LINE_LENGTH}, {1, CORVEXA_MAX_DIRECTIONS},
};
// clang-format on

inline constexpr std::size_t kFieldBytes = 5;
inline constexpr std::size_t kHeaderBytes = kFieldCount * kFieldBytes;

// A field's value and whether it was taken raw.
struct FieldValue {
    int32_t value = 0;
    bool raw = false;
};

inline FieldValue ReadField(const std::uint8_t* data, std::size_t size, Field field) {
    std::uint8_t bytes[kFieldBytes] = {};
    const std::size_t at = static_cast<std::size_t>(field) * kFieldBytes;
    if (at < size) std::memcpy(bytes, data + at, size - at < kFieldBytes ? size - at : kFieldBytes);
    const uint32_t v = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | uint32_t{bytes[4]} << 24;
    if (bytes[0] >= kRawMode) return {static_cast<int32_t>(v), true};
    const FieldRange r = kRanges[field];
    const uint32_t span = static_cast<uint32_t>(int64_t{r.hi} - r.lo + 1);
    return {static_cast<int32_t>(r.lo + static_cast<int64_t>(v % span)), false};
}

// The bytes a seed needs for a field to read as `value` (inside the field's range).
inline void WriteField(std::vector<std::uint8_t>& out, Field field, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value - kRanges[field].lo);
    const std::size_t at = static_cast<std::size_t>(field) * kFieldBytes;
    if (out.size() < at + kFieldBytes) out.resize(at + kFieldBytes, 0);
    out[at] = 0;
    for (int i = 0; i < 4; ++i) out[at + 1 + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace fuzz
