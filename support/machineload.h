#pragma once
// How the processes that run the effect got the cores, and how busy the rest of the machine
// was, as the kernel counts it. A timing measurement reads these before and after each
// block: a block whose threads waited for a core was measured on a machine that was not
// its own, and a machine that other work keeps busy gives figures that say more about that
// work than about the builds.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "precisetime.h"

namespace API {

// Counters that only grow; differences of two readings tell what happened between them.
struct KernelCounters {
    // Summed over every thread of the watched processes: time spent runnable but waiting
    // for a core (the run queue), and time spent running.
    TimeValue waited = 0;
    TimeValue ran = 0;
    // The processor time of this process and every process it started: itself, the
    // children it has waited for, and the watched processes still running. It only grows
    // while the watched processes are replaced by fresh ones.
    TimeValue ownCpu = 0;
    // Involuntary context switches of the watched processes (the kernel took the core).
    int64_t preempted = 0;
    // Threads of the watched processes, the reading thread aside, that were running or
    // waiting for a core at the reading. The kernel adds a wait to `waited` only when the
    // thread gets its core, so a reading is complete only when this is 0.
    int runnable = 0;
    // All cores of the machine: time spent busy (anything but idle and waiting for disks,
    // the hypervisor's stolen time included) and time in all. 0 when unknown.
    TimeValue machineBusy = 0;
    TimeValue machineTotal = 0;
};

// Reads the counters for `processes` (this process when empty) from /proc. Threads that
// ended since the last reading take their counts with them, so a difference can come out
// smaller than the truth, never larger; callers clamp it at 0. Anything unreadable counts
// as 0.
KernelCounters ReadKernelCounters(const std::vector<pid_t>& processes = {});

// Where ReadKernelCounters reads: /proc when null (the default). Tests that script the
// clock script these too. Not thread-safe, like the clock's sources.
using KernelCountersSource = std::function<KernelCounters(const std::vector<pid_t>& processes)>;
void SetKernelCountersSource(KernelCountersSource source);

// What happened between two readings.
struct KernelDelta {
    TimeValue waited = 0;
    TimeValue ran = 0;
    int64_t preempted = 0;
    // The share of all cores other work held (busy time less this process's and its
    // children's), from 0 to 1; negative when the machine's counters are unknown.
    double othersShare = -1;
};
KernelDelta Difference(const KernelCounters& before, const KernelCounters& after);

}  // namespace API
