// A stand-in for a build that fails hard on some calls: it copies the source as the copy
// stand-in does, except at one line length (13, or STANDIN_FAIL_LENGTH from the
// environment; 0 means every length), where the build with STANDIN_CRASH raises SIGSEGV
// and the build with STANDIN_HANG never returns. The signal is raised directly, so that a
// sanitized build crashes the same way.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "corvexa.h"

namespace {

int32_t FailLength() {
    const char* chosen = std::getenv("STANDIN_FAIL_LENGTH");
    return chosen != nullptr && *chosen != '\0' ? std::atoi(chosen) : 13;
}

}  // namespace

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                             int32_t lineLength, int32_t /*directions*/) {
    const int32_t failLength = FailLength();
    if (failLength == 0 || lineLength == failLength) {
#ifdef STANDIN_CRASH
        std::raise(SIGSEGV);
#endif
#ifdef STANDIN_HANG
        for (;;) pause();
#endif
    }
    const std::size_t rowBytes = static_cast<std::size_t>(src->Width) * 3;
    for (int32_t y = 0; y < src->Height; ++y)
        std::memmove(dst->Pointer + static_cast<std::ptrdiff_t>(y) * dst->Stride,
                     src->Pointer + static_cast<std::ptrdiff_t>(y) * src->Stride, rowBytes);
    return CORVEXA_OK;
}
