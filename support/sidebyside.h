#pragma once
// Timing two builds side by side so that each runs under the same conditions: blocks of
// back-to-back calls with the first call of each block not counted, blocks in balanced
// order (A B, B A, A B, ...), a pause before every block long enough for the other
// build's worker threads to go to sleep, blocks set aside and measured again when the
// kernel says their threads waited for a core, rounds spread over fresh processes when the
// builds run in processes of their own, and a budget that ends the measurement once the
// verdict is clear or the time is spent. The caller supplies the call of one build.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "machineload.h"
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
    // A gate's bound on B/A (1 + PCT/100), when there is one: an adaptive measurement then
    // goes on until the gate can tell, as well as the verdict (see DecideUnderGate).
    std::optional<double> gate;
    // The pause before each block. The library's workers spin for a fraction of a
    // millisecond after their last task before they sleep, so after this pause the build
    // that ran before has no thread left competing for a core.
    std::chrono::microseconds pause{2000};
    // The share of a block's counted wall time its threads may together have waited for a
    // core; a block that waited longer is not counted and is measured again.
    double waitLimit = 0.03;
    // Rounds run in one pair of processes before both builds are started afresh (through
    // MeasureHooks::freshProcesses), so that a process that runs a few per cent off for
    // its whole life is one of several; 0: every round in the processes that run the
    // builds already.
    int roundsPerProcess = 0;
};

// Rounds, or under SideBySideSettings::roundsPerProcess pairs of processes, after which an
// adaptive measurement looks at its verdict: few looks, spaced out, so that looking often
// does not make a chance excursion look like a verdict.
std::vector<int> AdaptiveLooks();

struct SideBySide {
    std::vector<TimedBlock> blocks;  // in run order, those interfered with included
    SpeedFigures figures;
    bool failed = false;       // a call failed; the blocks hold what ran before it
    bool budgetSpent = false;  // the measurement ended for want of time
    TimeValue elapsed = 0;     // from the start of the warm-up to the end
    int interfered = 0;        // blocks not counted because their threads waited for a core
    // The share of all cores that other work held from the start to the end; negative when
    // the machine's counters are unknown.
    double othersShare = -1;

    // Whether the machine was too busy for this measurement: the budget ran out with no
    // clear verdict after at least as many blocks were measured again for waiting as were
    // counted.
    bool MachineBusy() const;
};

// Calls one build (0 for A, 1 for B) once; its time, or none when the call failed.
using BuildCall = std::function<std::optional<TimeValue>(int build)>;

// What a measurement needs besides the builds' calls; each left empty is the real one.
struct MeasureHooks {
    std::function<TimeValue()> now;                        // the clock (GetPreciseTime)
    std::function<void(std::chrono::microseconds)> sleep;  // a pause of this thread
    // The kernel's counters of the processes that run the builds (this one's).
    std::function<KernelCounters()> counters;
    // Starts both builds in fresh processes of their own; false when that failed, which
    // ends the measurement as failed. Needed only under roundsPerProcess.
    std::function<bool()> freshProcesses;
};

// One uncounted warm-up call of each build, then rounds of one A block and one B block,
// A first in even rounds and B first in odd ones, with settings.pause slept before each
// warm-up call and after the warm-ups and every block; a block whose threads waited for
// a core beyond settings.waitLimit is measured again (while the budget lasts). Under
// settings.roundsPerProcess both builds start afresh, with warm-up calls, before every
// such number of rounds but the first.
SideBySide MeasureSideBySide(const SideBySideSettings& settings, const BuildCall& call,
                             const MeasureHooks& hooks = {});

}  // namespace API
