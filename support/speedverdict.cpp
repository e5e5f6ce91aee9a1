/*
 * Turns timed blocks of calls into a ratio of B to A, a distribution-free interval on its median,
 * and a verdict. FiguresOf pairs the A and B blocks of each round through RoundsWithProcess. It
 * can also fold the round ratios into one median per process, then takes MedianOf and
 * MedianInterval of whichever list it uses and hands both to Decide or DecideUnderGate. Summarise
 * combines many SpeedFigures by geometric means. Every result is computed from the arguments
 * alone.
 */
#include "speedverdict.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace API {

const char* VerdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::kSame:
            // QT_TRANSLATE_NOOP only marks the word for translation and returns it unchanged, so
            // reports get the plain words and VerdictText translates them in the "Verdict"
            // context.
            return QT_TRANSLATE_NOOP("Verdict", "same");
        case Verdict::kSlower:
            return QT_TRANSLATE_NOOP("Verdict", "slower");
        case Verdict::kFaster:
            return QT_TRANSLATE_NOOP("Verdict", "faster");
        case Verdict::kUnclear:
            // kUnclear, and any value outside the enum, reach the "unclear" return below.
            break;
    }
    return QT_TRANSLATE_NOOP("Verdict", "unclear");
}

QString VerdictText(Verdict verdict) {
    return QCoreApplication::translate("Verdict", VerdictWord(verdict));
}

std::vector<TimeValue> TimedBlock::Counted() const {
    if (interfered) return {};
    if (calls.size() <= 1) return calls;
    return {calls.begin() + 1, calls.end()};
}

double MedianOf(std::vector<double> values) {
    const std::size_t n = values.size();
    if (n == 0) return 0;
    // nth_element puts the upper middle value at n/2 with no larger value before it, so for an
    // even count the lower middle is the largest of the first half. Example: 4, 1, 3, 2 gives 3
    // and 2, so 2.5.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (n % 2 == 1) return *middle;
    return (*std::max_element(values.begin(), middle) + *middle) / 2;
}

namespace {

double BlockMedian(const TimedBlock& block) {
    std::vector<double> times;
    for (TimeValue t : block.Counted()) times.push_back(double(t));
    return MedianOf(std::move(times));
}

}  // namespace

namespace {

// The ratio of every whole round with the process it ran in, in round order.
std::vector<std::pair<int, double>> RoundsWithProcess(const std::vector<TimedBlock>& blocks) {
    // Rounds are numbered from 0 in run order; each counts at most one block of each build.
    int rounds = 0;
    // The vectors are sized by the highest round number plus one; blocks with a negative round are
    // skipped below.
    for (const TimedBlock& block : blocks) rounds = std::max(rounds, block.round + 1);
    std::vector<const TimedBlock*> a(rounds, nullptr), b(rounds, nullptr);
    for (const TimedBlock& block : blocks)
        if (block.round >= 0 && !block.calls.empty() && !block.interfered)
            (block.build == 0 ? a : b)[block.round] = &block;
    std::vector<std::pair<int, double>> ratios;
    for (int r = 0; r < rounds; ++r) {
        if (!a[r] || !b[r]) continue;
        const double medianA = BlockMedian(*a[r]);
        // A zero A median is skipped rather than divided by. Each pair records A's process.
        if (medianA <= 0) continue;
        ratios.emplace_back(a[r]->process, BlockMedian(*b[r]) / medianA);
    }
    return ratios;
}

}  // namespace

std::vector<double> RoundRatios(const std::vector<TimedBlock>& blocks) {
    std::vector<double> ratios;
    for (const auto& [process, ratio] : RoundsWithProcess(blocks)) ratios.push_back(ratio);
    return ratios;
}

std::vector<double> ProcessRatios(const std::vector<TimedBlock>& blocks) {
    std::vector<double> medians, ofOne;
    int current = -1;
    for (const auto& [process, ratio] : RoundsWithProcess(blocks)) {
        // Ratios are grouped by runs of equal process in round order. A process whose rounds are
        // not consecutive therefore yields more than one median.
        if (process != current && !ofOne.empty()) {
            medians.push_back(MedianOf(ofOne));
            ofOne.clear();
        }
        current = process;
        ofOne.push_back(ratio);
    }
    if (!ofOne.empty()) medians.push_back(MedianOf(ofOne));
    return medians;
}

std::optional<Interval> MedianInterval(std::vector<double> values, double level) {
    const int n = int(values.size());
    if (n == 0) return std::nullopt;
    // tail[k] = P(X <= k) for X ~ Binomial(n, 1/2), summed in logs so large n stays exact
    // enough; the interval [x(k), x(n-k+1)] (1-based) misses the median with chance
    // 2 * P(X <= k - 1).
    const double alpha = (1 - level) / 2;
    // Example: n = 10 at level 0.95 gives alpha 0.025. P(X≤0) ≈ 0.00098, P(X≤1) ≈ 0.0107, and
    // P(X≤2) ≈ 0.0547 exceeds alpha. So k = 2, the interval runs from the 2nd smallest to the 2nd
    // largest value, and the coverage is about 1 - 2 × 0.0107 ≈ 0.979. At n = 5, P(X≤0) ≈ 0.031
    // already exceeds alpha, so there is no interval.
    double cumulative = 0;
    int k = 0;  // the largest rank found so far, 0 for none
    for (int i = 0; i < n; ++i) {
        const double logTerm = std::lgamma(n + 1.0) - std::lgamma(i + 1.0) -
                               std::lgamma(double(n - i) + 1.0) - n * std::log(2.0);
        cumulative += std::exp(logTerm);  // now P(X <= i)
        if (cumulative > alpha) break;
        k = i + 1;
    }
    // 2k > n would put the lower rank above the upper one.
    if (k == 0 || 2 * k > n) return std::nullopt;
    // P(X <= k - 1), the chance of one side missing, again for the coverage.
    double miss = 0;
    for (int i = 0; i < k; ++i)
        miss += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) -
                         std::lgamma(double(n - i) + 1.0) - n * std::log(2.0));
    // values is taken by value, so sorting leaves the caller's order intact.
    std::sort(values.begin(), values.end());
    return Interval{values[std::size_t(k - 1)], values[std::size_t(n - k)], 1 - 2 * miss};
}

Verdict Decide(double ratio, const std::optional<Interval>& interval, double threshold) {
    if (!interval) return Verdict::kUnclear;
    // Slower and faster are checked before same. Example with threshold 0.02: ratio 1.03 with
    // interval 1.01 to 1.05 is slower; interval 0.99 to 1.015 is same; interval 0.99 to 1.05 is
    // unclear.
    if (interval->low > 1 && ratio > 1 + threshold) return Verdict::kSlower;
    if (interval->high < 1 && ratio < 1 - threshold) return Verdict::kFaster;
    if (interval->low >= 1 - threshold && interval->high <= 1 + threshold) return Verdict::kSame;
    return Verdict::kUnclear;
}

const char* GateWord(GateAnswer answer) {
    switch (answer) {
        case GateAnswer::kFails:
            // These words are not marked for translation, unlike the verdict words.
            return "fails";
        case GateAnswer::kPasses:
            return "passes";
        case GateAnswer::kUndecided:
            break;
    }
    return "undecided";
}

GateAnswer AskGate(const std::optional<Interval>& interval, double bound) {
    if (!interval) return GateAnswer::kUndecided;
    // An interval that touches or straddles the bound is undecided.
    if (interval->low > bound) return GateAnswer::kFails;
    if (interval->high < bound) return GateAnswer::kPasses;
    return GateAnswer::kUndecided;
}

Verdict DecideUnderGate(double ratio, const std::optional<Interval>& interval, double threshold,
                        double bound) {
    switch (AskGate(interval, bound)) {
        case GateAnswer::kFails:
            return Verdict::kSlower;
        case GateAnswer::kPasses:
            return Decide(ratio, interval, threshold);
        case GateAnswer::kUndecided:
            break;
    }
    return Verdict::kUnclear;
}

SpeedFigures FiguresOf(const std::vector<TimedBlock>& blocks, double threshold,
                       std::optional<double> gate) {
    SpeedFigures f;
    f.ratios = RoundRatios(blocks);
    const bool spread = std::any_of(blocks.begin(), blocks.end(),
                                    [](const TimedBlock& block) { return block.process > 0; });
    if (spread) f.processRatios = ProcessRatios(blocks);
    const std::vector<double>& values = spread ? f.processRatios : f.ratios;
    f.ratio = MedianOf(values);
    f.interval = MedianInterval(values);
    f.gate = gate;
    // gateAnswer keeps its default, undecided, when there is no gate.
    if (gate) {
        f.gateAnswer = AskGate(f.interval, *gate);
        f.verdict = DecideUnderGate(f.ratio, f.interval, threshold, *gate);
    } else {
        f.verdict = Decide(f.ratio, f.interval, threshold);
    }
    return f;
}

Summary Summarise(const std::vector<SpeedFigures>& cases, double threshold) {
    Summary s;
    s.cases = int(cases.size());
    if (cases.empty()) return s;
    double logRatio = 0, logLow = 0, logHigh = 0, coverage = 1;
    bool everyInterval = true;
    for (const SpeedFigures& c : cases) {
        // A ratio at or below 0 has no logarithm, so such a case returns the summary with only its
        // count set.
        if (c.ratio <= 0) return s;
        logRatio += std::log(c.ratio);
        // An interval whose low end is not above 0 counts as missing. Example: ratios 1.02 and
        // 0.98 give sqrt(0.9996) ≈ 0.9998, and two coverages of 0.979 give about 0.958.
        if (c.interval && c.interval->low > 0) {
            logLow += std::log(c.interval->low);
            logHigh += std::log(c.interval->high);
            coverage *= c.interval->coverage;
        } else {
            everyInterval = false;
        }
    }
    const double n = double(cases.size());
    s.ratio = std::exp(logRatio / n);
    // Every case's interval holds together with the product of their coverages when the
    // cases are measured apart, as they are.
    if (everyInterval) s.interval = Interval{std::exp(logLow / n), std::exp(logHigh / n), coverage};
    s.verdict = Decide(s.ratio, s.interval, threshold);
    return s;
}

}  // namespace API
