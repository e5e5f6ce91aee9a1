// The library's one exported symbol: a C entry that hands over to the effect's driver.
#include <cstddef>

#include "corvexa.h"
#include "internal.h"

// The record is read by callers built separately; its layout must not drift.
#if defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(ImageDescriptor) == 40, "ImageDescriptor is 40 bytes on 64-bit");
static_assert(offsetof(ImageDescriptor, Width) == 0);
static_assert(offsetof(ImageDescriptor, Height) == 4);
static_assert(offsetof(ImageDescriptor, Stride) == 8);
static_assert(offsetof(ImageDescriptor, Channels) == 12);
static_assert(offsetof(ImageDescriptor, Reserved1) == 16);
static_assert(offsetof(ImageDescriptor, Pointer) == 24);
static_assert(offsetof(ImageDescriptor, Reserved2) == 32);
#endif

// The one-time set-up runs when a process loads the library (see corvexa::Prepare).
namespace {
const bool kPrepared = (corvexa::Prepare(), true);
}

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                             int32_t lineLength, int32_t directions) {
    return corvexa::Run(src, dst, lineLength, directions);
}
