#include "sidebyside.h"

#include <algorithm>
#include <thread>

namespace API {

std::vector<int> AdaptiveLooks() {
    std::vector<int> looks;
    for (int r = 8; r < 100000; r *= 2) looks.insert(looks.end(), {r, r + r / 2});
    return looks;
}

bool SideBySide::MachineBusy() const {
    if (!budgetSpent || figures.verdict != Verdict::kUnclear || interfered == 0) return false;
    return interfered >= int(blocks.size()) - interfered;
}

SideBySide MeasureSideBySide(const SideBySideSettings& settings, const BuildCall& call,
                             const MeasureHooks& hooks) {
    const auto now = [&] { return hooks.now ? hooks.now() : GetPreciseTime(); };
    const auto pause = [&] {
        if (settings.pause.count() <= 0) return;
        if (hooks.sleep) hooks.sleep(settings.pause);
        else std::this_thread::sleep_for(settings.pause);
    };
    const auto read = [&] { return hooks.counters ? hooks.counters() : ReadKernelCounters(); };
    SideBySide m;
    const TimeValue started = now();
    const KernelCounters first = read();
    const int counted = std::max(1, settings.blockCalls - 1);
    const auto finish = [&] {
        m.elapsed = now() - started;
        m.othersShare = Difference(first, read()).othersShare;
        m.figures = FiguresOf(m.blocks, settings.threshold, settings.gate);
        return m;
    };
    // One uncounted call of each build, for a fresh process or a cold cache, and the pause
    // after it.
    const auto warmUp = [&] {
        for (int build : {0, 1}) {
            pause();
            if (!call(build)) return false;
        }
        pause();
        return true;
    };

    if (!warmUp()) {
        m.failed = true;
        return finish();
    }
    const int perProcess = std::max(0, settings.roundsPerProcess);
    const std::vector<int> looks = AdaptiveLooks();
    std::size_t nextLook = 0;
    int remaining = settings.runs.value_or(0);
    TimeValue longestRound = 0, longestBlock = 0;
    for (int round = 0;; ++round) {
        if (settings.runs) {
            if (remaining <= 0) break;
        } else if (now() - started + longestRound > settings.budget) {
            m.budgetSpent = true;
            break;
        }
        const int calls = 1 + (settings.runs ? std::min(counted, remaining) : counted);
        remaining -= calls - 1;
        const TimeValue roundStart = now();
        const int process = perProcess > 0 ? round / perProcess : 0;
        if (perProcess > 0 && round > 0 && round % perProcess == 0) {
            if (!hooks.freshProcesses || !hooks.freshProcesses() || !warmUp()) {
                m.failed = true;
                return finish();
            }
        }
        for (int build : {round % 2, 1 - round % 2}) {
            // A block whose threads waited for a core is measured again, for as long as
            // one more block still fits in the budget.
            for (;;) {
                TimedBlock block;
                block.build = build;
                block.round = round;
                block.process = process;
                block.start = now() - started;
                KernelCounters before;
                TimeValue countedFrom = 0;
                for (int c = 0; c < calls; ++c) {
                    // The counted calls are watched; the first one, which wakes the
                    // build's threads, is neither counted nor watched.
                    if (c == std::min(1, calls - 1)) {
                        before = read();
                        countedFrom = now();
                    }
                    const std::optional<TimeValue> t = call(build);
                    if (!t) {
                        m.failed = true;
                        return finish();
                    }
                    block.calls.push_back(*t);
                }
                block.wall = now() - countedFrom;
                // The pause before the next block comes first: the kernel counts a wait
                // only once the thread gets its core, so the build's threads are let
                // finish and go to sleep before the counters are read; a thread still
                // runnable after a few pauses leaves the block in doubt.
                pause();
                KernelCounters after = read();
                for (int more = 0; after.runnable > 0 && more < 4; ++more) {
                    pause();
                    after = read();
                }
                const KernelDelta delta = Difference(before, after);
                block.waited = delta.waited;
                block.preempted = delta.preempted;
                block.interfered = after.runnable > 0 ||
                                   double(block.waited) > settings.waitLimit * double(block.wall);
                longestBlock = std::max(longestBlock, now() - started - block.start);
                const bool again = block.interfered;
                m.blocks.push_back(std::move(block));
                if (!again) break;
                ++m.interfered;
                if (now() - started + longestBlock > settings.budget) {
                    m.budgetSpent = true;
                    return finish();
                }
            }
        }
        // The next round is started only when the longest one so far still fits in the
        // budget, so the measurement ends within it.
        longestRound = std::max(longestRound, now() - roundStart);
        // Under fresh processes the looks count pairs of processes, at the end of each.
        const bool lastOfProcess = perProcess == 0 || (round + 1) % perProcess == 0;
        const int looked = perProcess > 0 ? process + 1 : round + 1;
        if (!settings.runs && lastOfProcess && nextLook < looks.size() &&
            looked == looks[nextLook]) {
            ++nextLook;
            if (FiguresOf(m.blocks, settings.threshold, settings.gate).verdict != Verdict::kUnclear)
                break;
        }
    }
    return finish();
}

}  // namespace API
