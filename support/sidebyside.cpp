#include "sidebyside.h"

#include <algorithm>
#include <thread>

namespace API {

std::vector<int> AdaptiveLooks() {
    std::vector<int> looks;
    for (int r = 8; r < 100000; r *= 2) looks.insert(looks.end(), {r, r + r / 2});
    return looks;
}

SideBySide MeasureSideBySide(const SideBySideSettings& settings, const BuildCall& call,
                             const std::function<TimeValue()>& now,
                             const std::function<void(std::chrono::microseconds)>& sleep) {
    const auto pause = [&] {
        if (settings.pause.count() <= 0) return;
        if (sleep) sleep(settings.pause);
        else std::this_thread::sleep_for(settings.pause);
    };
    SideBySide m;
    const TimeValue started = now();
    const int counted = std::max(1, settings.blockCalls - 1);

    for (int build : {0, 1}) {
        pause();
        if (!call(build)) {
            m.failed = true;
            return m;
        }
    }

    const std::vector<int> looks = AdaptiveLooks();
    std::size_t nextLook = 0;
    int remaining = settings.runs.value_or(0);
    TimeValue longestRound = 0;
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
        for (int build : {round % 2, 1 - round % 2}) {
            pause();
            TimedBlock block;
            block.build = build;
            block.round = round;
            block.start = now() - started;
            for (int c = 0; c < calls; ++c) {
                const std::optional<TimeValue> t = call(build);
                if (!t) {
                    m.failed = true;
                    m.elapsed = now() - started;
                    m.figures = FiguresOf(m.blocks, settings.threshold, settings.gate);
                    return m;
                }
                block.calls.push_back(*t);
            }
            m.blocks.push_back(std::move(block));
        }
        // The next round is started only when the longest one so far still fits in the
        // budget, so the measurement ends within it.
        longestRound = std::max(longestRound, now() - roundStart);
        if (!settings.runs && nextLook < looks.size() && round + 1 == looks[nextLook]) {
            ++nextLook;
            if (FiguresOf(m.blocks, settings.threshold, settings.gate).verdict != Verdict::kUnclear)
                break;
        }
    }
    m.elapsed = now() - started;
    m.figures = FiguresOf(m.blocks, settings.threshold, settings.gate);
    return m;
}

}  // namespace API
