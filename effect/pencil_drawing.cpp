// Entry point of the effect library: checks the records, then draws.
#include "corvexa.h"

#include <cstdint>

namespace {

int32_t CheckRecord(const ImageDescriptor* d) {
    if (d == nullptr) return CORVEXA_ERR_NULL_RECORD;
    if (d->Pointer == nullptr) return CORVEXA_ERR_NULL_PIXELS;
    if (d->Width < 1 || d->Height < 1) return CORVEXA_ERR_SIZE;
    if (d->Channels != 3) return CORVEXA_ERR_CHANNELS;
    if (static_cast<int64_t>(d->Stride) < static_cast<int64_t>(d->Width) * 3)
        return CORVEXA_ERR_STRIDE;
    if (static_cast<int64_t>(d->Stride) * d->Height > INT32_MAX) return CORVEXA_ERR_OVERFLOW;
    return CORVEXA_OK;
}

}  // namespace

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src,
                                             const ImageDescriptor* dst, int32_t lineLength,
                                             int32_t directions) {
    if (src == nullptr || dst == nullptr) return CORVEXA_ERR_NULL_RECORD;
    if (int32_t s = CheckRecord(src); s != CORVEXA_OK) return s;
    if (int32_t s = CheckRecord(dst); s != CORVEXA_OK) return s;
    if (src->Width != dst->Width || src->Height != dst->Height) return CORVEXA_ERR_SIZE_MISMATCH;
    if (lineLength < 1 || lineLength > 256) return CORVEXA_ERR_LINE_LENGTH;
    if (directions < 1 || directions > 64) return CORVEXA_ERR_DIRECTIONS;
    // Grey copy of the source; the drawing itself comes with the stroke and tone stages.
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t* s = src->Pointer + static_cast<int64_t>(y) * src->Stride;
        uint8_t* d = dst->Pointer + static_cast<int64_t>(y) * dst->Stride;
        for (int32_t x = 0; x < src->Width; ++x) {
            const int v = (s[3 * x] * 29 + s[3 * x + 1] * 150 + s[3 * x + 2] * 77 + 128) >> 8;
            d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = static_cast<uint8_t>(v);
        }
    }
    return CORVEXA_OK;
}
