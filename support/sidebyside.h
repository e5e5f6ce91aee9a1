#pragma once
// Timing two builds side by side so that each runs under the same conditions: blocks of
// back-to-back calls with the first call of each block not counted, blocks in balanced
// order (A B, B A, A B, ...), a pause before every block long enough for the other
// build's worker threads to go to sleep, and a budget that ends the measurement once the
// verdict is clear or the time is spent. The caller supplies the call of one build; the
// window and the command-line runner both measure through this.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "precisetime.h"
#include "speedverdict.h"

namespace API {

// The budget both programs give an adaptive measurement of one picture at one length:
// half a second below 10 s, so that with the loading and decoding around it a compare ends
// within 10 s.
inline constexpr double kDefaultBudgetSeconds = 9.5;

struct SideBySideSettings {
    // Calls per block, the first of which is not counted.
    int blockCalls = 5;
    // A fixed number of counted calls per build; none: adaptive, until the verdict is
    // clear or the budget is spent.
    std::optional<int> runs;
    // The most time an adaptive measurement takes, warm-up included.
    TimeValue budget = 10'000 * kTimeUnitsPerMs;
    double threshold = kDefaultThreshold;
    // The pause before each block. The library's workers spin for a fraction of a
    // millisecond after their last task before they sleep, so after this pause the build
    // that ran before has no thread left competing for a core.
    std::chrono::microseconds pause{2000};
};

// Rounds after which an adaptive measurement looks at its verdict: few looks, spaced out,
// so that looking often does not make a chance excursion look like a verdict.
std::vector<int> AdaptiveLooks();

struct SideBySide {
    std::vector<TimedBlock> blocks;  // in run order
    SpeedFigures figures;
    bool failed = false;       // a call failed; the blocks hold what ran before it
    bool budgetSpent = false;  // an adaptive measurement ended for want of time
    TimeValue elapsed = 0;     // from the start of the warm-up to the end
};

// Calls one build (0 for A, 1 for B) once; its time, or none when the call failed.
using BuildCall = std::function<std::optional<TimeValue>(int build)>;

// One uncounted warm-up call of each build, then rounds of one A block and one B block,
// A first in even rounds and B first in odd ones, with settings.pause slept before every
// block. `now` reads the clock for the budget and the blocks' start times; `sleep` pauses.
SideBySide MeasureSideBySide(const SideBySideSettings& settings, const BuildCall& call,
                             const std::function<TimeValue()>& now = GetPreciseTime,
                             const std::function<void(std::chrono::microseconds)>& sleep = nullptr);

}  // namespace API
