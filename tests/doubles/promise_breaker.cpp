// A stand-in effect that keeps every promise of corvexa.h, built once as it is and once for
// each BREAK_* macro below with exactly one promise broken, so the conformance check can be
// shown to name each one. The effect: a horizontal 1-2-1 blur of every channel, read from a
// copy of the row, so in place works.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "corvexa.h"

namespace {

int32_t Validate(const ImageDescriptor* src, const ImageDescriptor* dst, int32_t lineLength,
                 int32_t directions) {
    if (src == nullptr || dst == nullptr) return CORVEXA_ERR_NULL_RECORD;
    for (const ImageDescriptor* d : {src, dst}) {
        if (d->Pointer == nullptr) return CORVEXA_ERR_NULL_PIXELS;
        if (d->Width < 1 || d->Height < 1) return CORVEXA_ERR_SIZE;
#ifdef BREAK_STATUS
        if (d->Channels != 3) return CORVEXA_ERR_INTERNAL;
#else
        if (d->Channels != 3) return CORVEXA_ERR_CHANNELS;
#endif
        if (d->Stride < d->Width * 3) return CORVEXA_ERR_STRIDE;
        if (int64_t{d->Stride} * d->Height > INT32_MAX) return CORVEXA_ERR_OVERFLOW;
    }
    if (src->Width != dst->Width || src->Height != dst->Height) return CORVEXA_ERR_SIZE_MISMATCH;
    if (lineLength < 1 || lineLength > CORVEXA_MAX_LINE_LENGTH) {
#ifdef BREAK_WRITE_ON_ERROR
        dst->Pointer[0] = 0;
#endif
        return CORVEXA_ERR_LINE_LENGTH;
    }
    if (directions < 1 || directions > CORVEXA_MAX_DIRECTIONS) return CORVEXA_ERR_DIRECTIONS;
    return CORVEXA_OK;
}

#ifdef BREAK_THREADS
// One scratch picture for every call: calls at once overwrite each other's.
uint8_t shared[1 << 20];
#endif

#ifdef BREAK_DETERMINISM
int calls = 0;
#endif

}  // namespace

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                             int32_t lineLength, int32_t directions) {
    if (const int32_t status = Validate(src, dst, lineLength, directions); status != CORVEXA_OK)
        return status;
    const int32_t w = src->Width, row = w * 3;
#ifdef BREAK_HANG
    if (w == 1 && src->Height == 1)
        for (;;) pause();
#endif
#ifdef BREAK_CRASH
    // A fault as a stray pointer gives it, raised directly so that a sanitized build
    // crashes the same way.
    if (src->Height == 1 && w > 1) raise(SIGSEGV);
#endif
    int32_t srcStride = src->Stride, dstStride = dst->Stride;
#ifdef BREAK_ODD_STRIDE
    // Takes an odd stride for a slip and steps by the row's pixel bytes instead.
    if (srcStride % 2 == 1) srcStride = row;
    if (dstStride % 2 == 1) dstStride = row;
#endif
    std::vector<uint8_t> copy(static_cast<size_t>(row));
#ifdef BREAK_THREADS
    if (static_cast<size_t>(row) * src->Height > sizeof shared) return CORVEXA_ERR_OUT_OF_MEMORY;
#endif
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t* in = src->Pointer + static_cast<ptrdiff_t>(y) * srcStride;
        uint8_t* out = dst->Pointer + static_cast<ptrdiff_t>(y) * dstStride;
#ifdef BREAK_READ_BEFORE_ROW
        volatile uint8_t before = in[-1];
        (void)before;
#endif
#ifdef BREAK_IN_PLACE
        const uint8_t* from = in;  // read while the row is being written
#else
        std::memcpy(copy.data(), in, static_cast<size_t>(row));
        const uint8_t* from = copy.data();
#endif
#ifdef BREAK_THREADS
        uint8_t* target = shared + static_cast<size_t>(row) * y;
#else
        uint8_t* target = out;
#endif
        int32_t end = w;
#ifdef BREAK_UNALIGNED
        // Takes an unaligned row for a slip and leaves its last pixel unwritten.
        if (reinterpret_cast<uintptr_t>(dst->Pointer) % 4 != 0) end = w - 1;
#endif
        for (int32_t x = 0; x < end; ++x) {
            const int32_t left = x > 0 ? x - 1 : x, right = x + 1 < w ? x + 1 : x;
            for (int c = 0; c < 3; ++c)
                target[x * 3 + c] = static_cast<uint8_t>(
                    (from[left * 3 + c] + 2 * from[x * 3 + c] + from[right * 3 + c] + 2) / 4);
        }
#ifdef BREAK_THREADS
        usleep(50);
        std::memcpy(out, target, static_cast<size_t>(row));
#endif
#ifdef BREAK_PADDING
        if (dstStride > row && w >= 16) out[row] = 0;
#endif
    }
#ifdef BREAK_SOURCE
    if (src->Pointer != dst->Pointer && w >= 16) src->Pointer[0] ^= 1;
#endif
#ifdef BREAK_DETERMINISM
    if (++calls % 2 == 0) dst->Pointer[0] ^= 1;
#endif
    return CORVEXA_OK;
}
