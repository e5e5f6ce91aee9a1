// A stand-in for the effect library whose result is easy to predict: the destination
// becomes a copy of the source, and the build with STANDIN_INVERT_ONE_PIXEL also inverts
// the three bytes of the top-left pixel, so two builds differ in exactly one pixel. The
// status every call returns is chosen by the test through StandInSetStatus, or, for a
// build that runs in an effect host, by the environment variable STANDIN_STATUS; a call
// that returns a failure writes nothing, as the real library promises.
#include <cstdlib>
#include <cstring>

#include "corvexa.h"

namespace {
int32_t status = CORVEXA_OK;
}

extern "C" CORVEXA_API void StandInSetStatus(int32_t chosen) { status = chosen; }

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                             int32_t /*lineLength*/, int32_t /*directions*/) {
    const char* chosen = std::getenv("STANDIN_STATUS");
    if (chosen != nullptr && *chosen != '\0') return std::atoi(chosen);
    if (status != CORVEXA_OK) return status;
    const std::size_t rowBytes = static_cast<std::size_t>(src->Width) * 3;
    for (int32_t y = 0; y < src->Height; ++y)
        std::memmove(dst->Pointer + static_cast<std::ptrdiff_t>(y) * dst->Stride,
                     src->Pointer + static_cast<std::ptrdiff_t>(y) * src->Stride, rowBytes);
#ifdef STANDIN_INVERT_ONE_PIXEL
    for (int i = 0; i < 3; ++i) dst->Pointer[i] = static_cast<uint8_t>(~dst->Pointer[i]);
#endif
    return CORVEXA_OK;
}
