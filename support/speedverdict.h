#pragma once
// Is build B slower, faster or as fast as build A? The figures of a side-by-side
// measurement made in blocks, an interval on the median ratio that makes no assumption
// about how the times are distributed, and the verdict drawn from both. Pure functions:
// the window and the command-line runner feed them times, the tests feed them scripts.

#include <QString>

#include <optional>
#include <vector>

#include "precisetime.h"

namespace API {

enum class Verdict { kSame, kSlower, kFaster, kUnclear };

// "same", "slower", "faster" or "unclear", the words of machine-readable reports.
const char* VerdictWord(Verdict verdict);

// The verdict's word for people, in the user's language.
QString VerdictText(Verdict verdict);

// The default noise threshold: B is only called slower or faster when the ratio is beyond
// 1 ± 2 %, and "same" when the whole interval lies within that band.
inline constexpr double kDefaultThreshold = 0.02;

// One block of back-to-back calls of one build. The first call of a block finds the
// caches and the other threads as the other build left them, so it is kept for the record
// but not counted.
struct TimedBlock {
    int build = 0;                 // 0 for A, 1 for B
    int round = 0;                 // the A block and the B block of a round are compared
    int process = 0;               // the pair of processes it ran in, counted from 0
    TimeValue start = 0;           // the clock when the block began, for drawing run order
    std::vector<TimeValue> calls;  // every call in order, the first one included
    // What the kernel saw while the counted calls ran: their wall time, how long the
    // effect's threads waited for a core in it, and how often the kernel took a core from
    // them. A block whose threads waited too long is kept for the record but its round
    // takes the block measured again in its place.
    TimeValue wall = 0;
    TimeValue waited = 0;
    int64_t preempted = 0;
    bool interfered = false;

    // The calls that count: all but the first (all when there is only one); none of a
    // block that was interfered with.
    std::vector<TimeValue> Counted() const;
};

// The median of `values`; of an even count the mean of the middle two. 0 when empty.
double MedianOf(std::vector<double> values);

// B's time over A's in each round that has both blocks, in round order: the median of the
// counted calls of B's block over that of A's. Blocks interfered with do not count; a
// round whose A median is 0 is left out.
std::vector<double> RoundRatios(const std::vector<TimedBlock>& blocks);

// The median of the round ratios of each pair of processes, in process order; processes
// without a whole round are left out.
std::vector<double> ProcessRatios(const std::vector<TimedBlock>& blocks);

// A distribution-free interval on the median of independent values: the k-th smallest to
// the k-th largest, with k the largest rank for which the chance that fewer than k values
// fall below the true median (a binomial with p = 1/2) is at most (1 - level) / 2. Its
// coverage is then at least `level` whatever the distribution. None for fewer values than
// the narrowest such interval needs (6 at 95 %).
struct Interval {
    double low = 0;
    double high = 0;
    double coverage = 0;  // the exact coverage of the ranks chosen, at least the level asked
};
std::optional<Interval> MedianInterval(std::vector<double> values, double level = 0.95);

// Slower or faster: the whole interval lies beyond 1 and the ratio beyond 1 ± threshold.
// Same: the whole interval lies within 1 ± threshold. Unclear otherwise, and without an
// interval.
Verdict Decide(double ratio, const std::optional<Interval>& interval, double threshold);

// A gate's answer to "is B slower than A by more than the bound?": the whole interval lies
// above the bound (B fails), wholly below it (B passes), or neither (it cannot tell yet).
enum class GateAnswer { kFails, kPasses, kUndecided };

// "fails", "passes" or "undecided".
const char* GateWord(GateAnswer answer);

GateAnswer AskGate(const std::optional<Interval>& interval, double bound);

// The verdict under a gate at `bound` (a ratio, 1 + PCT/100), so that its words and the
// gate never disagree: slower whenever the gate fails B, unclear while the gate cannot
// tell, and Decide's verdict when it passes B (which may still be slower by less than the
// bound when the bound is wider than the threshold).
Verdict DecideUnderGate(double ratio, const std::optional<Interval>& interval, double threshold,
                        double bound);

// The speed figures of one picture at one line length. When the rounds ran in several
// pairs of processes, the ratio and its interval are those of the processes' ratios, so
// that the interval covers the spread between processes (a process that runs a few per
// cent off for its whole life is one value of several); otherwise those of the rounds.
struct SpeedFigures {
    std::vector<double> ratios;         // per round, in order
    std::vector<double> processRatios;  // per pair of processes, when there were several
    double ratio = 0;                   // their median (0 when there are none)
    std::optional<Interval> interval;
    Verdict verdict = Verdict::kUnclear;
    std::optional<double> gate;  // the gate's bound, when there is one
    GateAnswer gateAnswer = GateAnswer::kUndecided;
};
SpeedFigures FiguresOf(const std::vector<TimedBlock>& blocks, double threshold,
                       std::optional<double> gate = std::nullopt);

// The summary over many pictures and lengths: the geometric mean of their ratios, with the
// interval from the geometric means of their lower and of their upper ends (it holds
// whenever every case's interval holds), and the verdict drawn from both. No interval when
// any case has none; no figures at all for no cases.
struct Summary {
    int cases = 0;
    double ratio = 0;
    std::optional<Interval> interval;
    Verdict verdict = Verdict::kUnclear;
};
Summary Summarise(const std::vector<SpeedFigures>& cases, double threshold);

}  // namespace API
