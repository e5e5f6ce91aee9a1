#pragma once
// A millisecond clock with sub-millisecond resolution.

#include <cstdint>
#include <functional>

namespace API {

// Milliseconds as fixed point with four decimals: the stored integer is ms * 10,000.
using TimeValue = int64_t;
inline constexpr TimeValue kTimeUnitsPerMs = 10'000;

// Reads the clock. The counter frequency is asked for once per process and cached; when
// no counter is available every reading comes from the millisecond tick count instead,
// in whole milliseconds. Differences of two readings are elapsed times.
TimeValue GetPreciseTime();

// Where the clock reads its time. Each query returns false when its source is missing.
struct ClockSources {
    std::function<bool(int64_t* countsPerSecond)> queryFrequency;
    std::function<bool(int64_t* counts)> queryCounter;
    std::function<uint32_t()> tickCount;  // milliseconds since some start, wrapping
};

// The sources GetPreciseTime uses by default: std::chrono::steady_clock as the counter
// (its period gives the frequency) and a millisecond tick taken from the same clock.
ClockSources SystemClockSources();

// Replaces the sources and forgets the cached frequency, so the next reading asks for it
// again. For tests; not thread-safe, like the clock itself.
void SetClockSources(ClockSources sources);

}  // namespace API
