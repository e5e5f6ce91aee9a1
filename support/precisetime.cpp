#include "precisetime.h"

#include <chrono>
#include <utility>

namespace API {

namespace {

// Cached counter frequency, in counts per second: 0 not asked yet, -1 no counter.
constexpr int64_t kNotQueried = 0;
constexpr int64_t kNoCounter = -1;

ClockSources& Sources() {
    static ClockSources sources = SystemClockSources();
    return sources;
}

int64_t& CachedFrequency() {
    static int64_t frequency = kNotQueried;
    return frequency;
}

// counts * 10,000,000 / frequency rounded to the nearest integer, ties to even: the time
// in units of 0.0001 ms. Done in 128 bits so it is exact for any counter value, where
// counts * 1000 in 64 bits would overflow after a long uptime on a fast counter.
TimeValue CountsToTime(int64_t counts, int64_t frequency) {
    const __int128 num = static_cast<__int128>(counts) * (1000 * kTimeUnitsPerMs);
    __int128 q = num / frequency;
    __int128 r = num % frequency;
    if (r < 0) {  // make the remainder non-negative so rounding works for any sign
        r += frequency;
        q -= 1;
    }
    if (2 * r > frequency || (2 * r == frequency && (q & 1) != 0)) q += 1;
    return static_cast<TimeValue>(q);
}

}  // namespace

ClockSources SystemClockSources() {
    using Clock = std::chrono::steady_clock;
    ClockSources s;
    s.queryFrequency = [](int64_t* countsPerSecond) {
        *countsPerSecond = Clock::period::den / Clock::period::num;
        return *countsPerSecond > 0;
    };
    s.queryCounter = [](int64_t* counts) {
        *counts = Clock::now().time_since_epoch().count();
        return true;
    };
    s.tickCount = [] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
        return static_cast<uint32_t>(ms.count());
    };
    return s;
}

void SetClockSources(ClockSources sources) {
    Sources() = std::move(sources);
    CachedFrequency() = kNotQueried;
}

TimeValue GetPreciseTime() {
    int64_t& frequency = CachedFrequency();
    if (frequency == kNotQueried) {
        int64_t f = 0;
        frequency = (Sources().queryFrequency(&f) && f > 0) ? f : kNoCounter;
    }
    if (frequency == kNoCounter) {
        // The tick count wraps; read as a signed 32-bit millisecond value.
        const auto ms = static_cast<int32_t>(Sources().tickCount());
        return static_cast<TimeValue>(ms) * kTimeUnitsPerMs;
    }
    int64_t counts = 0;
    Sources().queryCounter(&counts);
    return CountsToTime(counts, frequency);
}

}  // namespace API
