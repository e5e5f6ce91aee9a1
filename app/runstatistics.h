#pragma once
// The times of the runs made so far for one picture and line length, summed up for the
// status text.

#include <vector>

#include "precisetime.h"

struct RunStatistics {
    API::TimeValue last = 0;
    API::TimeValue median = 0;  // of an even count, the mean of the two middle times
    API::TimeValue least = 0;
    int count = 0;
};

// The summary of `times` in the order they were taken; all zero for none.
RunStatistics Summarise(const std::vector<API::TimeValue>& times);
