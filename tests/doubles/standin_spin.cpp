// A stand-in for a slower build of the effect: the real effect (its own copy, linked in,
// with its own worker threads), after which the call spins for STANDIN_EXTRA_PERCENT of
// the time the effect took, so the build is that much slower and its look unchanged.
// StandInCalls counts the calls, for tests whose scripted clock charges them.
#include <atomic>
#include <chrono>

#include "corvexa.h"
#include "internal.h"

namespace {
std::atomic<int64_t> calls{0};
const bool kPrepared = (corvexa::Prepare(), true);
}  // namespace

extern "C" CORVEXA_API int64_t StandInCalls() { return calls.load(); }

extern "C" CORVEXA_API int32_t PencilDrawing(const ImageDescriptor* src, const ImageDescriptor* dst,
                                             int32_t lineLength, int32_t directions) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const int32_t status = corvexa::Run(src, dst, lineLength, directions);
    const Clock::time_point end = Clock::now();
    const Clock::time_point until = end + (end - start) * STANDIN_EXTRA_PERCENT / 100;
    while (Clock::now() < until) {
    }
    calls.fetch_add(1);
    return status;
}
