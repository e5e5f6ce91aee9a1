// The library's one exported symbol: a C entry that hands over to the effect's driver.
#include <fenv.h>
#include <pthread.h>

#include <cstddef>

#include "corvexa.h"
#include "internal.h"
#include "threadpool.h"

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

#ifdef CORVEXA_OWN_CXX_RUNTIME
namespace __gnu_cxx {
void __freeres();
}
namespace {
// The C++ run-time linked into the library sets aside a block for exceptions thrown when
// memory is short, and nothing of its own gives it back: each load and unload of the
// library would lose it. It goes back when the library is unloaded or the process ends;
// this object is made before the pool, so that is the last thing done.
struct ReturnRuntimeMemory {
    ~ReturnRuntimeMemory() { __gnu_cxx::__freeres(); }
} gReturnRuntimeMemory;
}  // namespace
#endif

// The one-time set-up runs when a process loads the library (see corvexa::Prepare).
namespace {
const bool kPrepared = (corvexa::Prepare(), true);
}

namespace {

// The fields the effect uses, copied from the caller's record: the reserved fields are not
// read, so a caller's record may end before them.
const ImageDescriptor* Copy(const ImageDescriptor* from, ImageDescriptor& to) {
    if (from == nullptr) return nullptr;
    to.Width = from->Width;
    to.Height = from->Height;
    to.Stride = from->Stride;
    to.Channels = from->Channels;
    to.Reserved1 = 0;
    to.Pointer = from->Pointer;
    to.Reserved2 = 0;
    return &to;
}

}  // namespace

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                             int32_t lineLength, int32_t directions) {
    // A cancellation request waits until the call has returned: the call has no point at
    // which it could stop cleanly, and unwinding through it would end the process.
    int cancel = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel);
    // Rounding to nearest, no exception traps: the same result whatever the caller set.
    // The caller's settings and exception flags are put back on return.
    fenv_t callers;
    const bool saved = fegetenv(&callers) == 0;
    fesetenv(FE_DFL_ENV);
    int32_t status;
    {
        const corvexa::ThreadPool::Call call;
        ImageDescriptor s, d;
        status = corvexa::Run(Copy(src, s), Copy(dst, d), lineLength, directions);
    }
    if (saved) fesetenv(&callers);
    pthread_setcancelstate(cancel, nullptr);
    return status;
}
