/*
 * Sums up run times: the last as taken, the least and the median from a sorted copy.
 */
#include "runstatistics.h"

#include <algorithm>

RunStatistics Summarise(const std::vector<API::TimeValue>& times) {
    RunStatistics s;
    if (times.empty()) return s;
    std::vector<API::TimeValue> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    s.last = times.back();
    // Three times give the middle one; four give the mean of the second and third.
    s.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    s.least = sorted.front();
    s.count = static_cast<int>(n);
    return s;
}
