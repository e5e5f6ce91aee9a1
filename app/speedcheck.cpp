/*
 * Measures two builds side by side. MeasureSideBySide calls back for one side at a time, and each
 * call runs that side's build from its own source copy into its own picture. A call returns the
 * time, or no time on a stop or a failure, recording which it was.
 */
#include "speedcheck.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "machineload.h"

SpeedCheck MeasureSpeed(Build& reference, Build& candidate, const Cimage& src, int32_t lineLength,
                        std::stop_token stop) {
    SpeedCheck check;
    check.lineLength = lineLength;
    check.settings.budget =
        API::TimeValue(API::kDefaultBudgetSeconds * 1000 * API::kTimeUnitsPerMs);
    struct Side {
        Build* build;
        std::shared_ptr<Cimage> src;
        std::shared_ptr<Cimage> dst;
    };
    // Copies are made up front: a source copy without pixels, or a destination that cannot be
    // created, throws before any run.
    Side sides[2] = {{&reference, src.Clone(), std::make_shared<Cimage>()},
                     {&candidate, src.Clone(), std::make_shared<Cimage>()}};
    for (Side& side : sides) {
        if (side.src->Pointer() == nullptr || !side.dst->CreateNewImage(src.Width(), src.Height()))
            throw std::runtime_error("There is not enough memory to measure both builds.");
    }
    const auto call = [&](int which) -> std::optional<API::TimeValue> {
        // Checked before every call, so once a stop is asked for, no build is run again.
        if (stop.stop_requested()) {
            check.stopped = true;
            return std::nullopt;
        }
        Side& side = sides[which];
        const BuildRun run = Builds::RunInto(*side.build, *side.src, side.dst, lineLength, stop);
        if (run.Succeeded()) return run.elapsed;
        // A cancelled run counts as a stop, not as a failure of its side.
        if (run.hosted.failure == API::HostFailure::kCancelled) {
            check.stopped = true;
        } else {
            check.failedSide = which;
            check.failure = run;
        }
        return std::nullopt;
    };
    API::MeasureHooks hooks;
    if (reference.host && candidate.host) {
        // The effect's threads live in the hosts: their waits for a core are the ones that
        // spoil a block.
        hooks.counters = [&] {
            // Only hosts with a process id above 0 are read.
            std::vector<pid_t> hosts;
            for (const Build* build : {&reference, &candidate})
                if (build->host->ProcessId() > 0) hosts.push_back(pid_t(build->host->ProcessId()));
            return API::ReadKernelCounters(hosts);
        };
    }
    check.measurement = API::MeasureSideBySide(check.settings, call, hooks);
    return check;
}
