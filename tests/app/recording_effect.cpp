// A stand-in effect library for tests: it records every call (both records, the line
// length and the direction count) and fills the destination's pixels with a pattern that
// tells the calls apart: blue = line length, green = call number, red = 0xA5. Row padding
// is left alone, as the real effect does.
#include <cstring>
#include <vector>

#include "corvexa.h"
#include "recording_effect.h"

namespace {
std::vector<RecordedCall> calls;
}

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                             int32_t lineLength, int32_t directions) {
    RecordedCall call{};
    call.src = *src;
    call.dst = *dst;
    call.lineLength = lineLength;
    call.directions = directions;
    calls.push_back(call);
    for (int32_t y = 0; y < dst->Height; ++y) {
        uint8_t* row = dst->Pointer + static_cast<int64_t>(y) * dst->Stride;
        for (int32_t x = 0; x < dst->Width; ++x) {
            row[3 * x] = static_cast<uint8_t>(lineLength);
            row[3 * x + 1] = static_cast<uint8_t>(calls.size());
            row[3 * x + 2] = 0xA5;
        }
    }
    return CORVEXA_OK;
}

extern "C" CORVEXA_API const RecordedCall* RecordedCalls(int32_t* count) {
    *count = static_cast<int32_t>(calls.size());
    return calls.data();
}

extern "C" CORVEXA_API void ResetRecording() { calls.clear(); }
