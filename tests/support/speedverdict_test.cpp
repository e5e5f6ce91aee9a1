// The side-by-side measurement and its verdict, on scripted clocks: sequences whose answer
// is known (equal builds, 5 % apart, a machine that drifts, one contended block).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "sidebyside.h"
#include "speedverdict.h"

namespace {

using API::TimeValue;
using API::Verdict;

constexpr TimeValue kMs = API::kTimeUnitsPerMs;

// A scripted machine: each call of a build takes `cost(build, callIndex)` ms, where
// callIndex counts every call made so far; the clock moves on by exactly that, and by the
// pauses. Jitter comes from a fixed pseudo-random sequence so the figures repeat. The
// kernel's counters are scripted too: `wait(callIndex)` is the share of a call's time the
// effect's threads waited for a core, which the kernel reports at once or, with
// `lateWaits`, only after the next pause (it adds a wait once the thread gets its core,
// and until then the thread is runnable); `others` is the share of the cores other work
// holds.
struct ScriptedMachine {
    std::function<double(int build, int index, double jitter)> cost;
    std::function<double(int index)> wait = [](int) { return 0.0; };
    bool lateWaits = false;
    // B's cost is multiplied by this in the given pair of processes, for the whole of it.
    std::function<double(int process)> bInProcess = [](int) { return 1.0; };
    double others = 0;
    TimeValue clock = 0;
    int index = 0;
    uint64_t state = 7;
    int pauses = 0;
    int processes = 0;                                           // fresh processes started so far
    API::KernelCounters kernel{.machineTotal = 3600'000 * kMs};  // the machine has run an hour
    TimeValue waitToReport = 0;

    double Jitter() {  // uniform in [-1, 1)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 52) - 1;
    }

    void Pass(TimeValue t) {
        clock += t;
        kernel.machineTotal += 2 * t;
        kernel.machineBusy += TimeValue(std::llround(2 * others * double(t)));
    }

    API::SideBySide Measure(API::SideBySideSettings settings) {
        API::MeasureHooks hooks;
        hooks.now = [this] { return clock; };
        hooks.sleep = [this](std::chrono::microseconds pause) {
            ++pauses;
            Pass(pause.count() * kMs / 1000);
            kernel.waited += waitToReport;
            waitToReport = 0;
            kernel.runnable = 0;
        };
        hooks.counters = [this] { return kernel; };
        hooks.freshProcesses = [this] {
            ++processes;
            return true;
        };
        return API::MeasureSideBySide(
            settings,
            [this](int build) -> std::optional<TimeValue> {
                const double w = wait(index);
                const double factor = build == 1 ? bInProcess(processes) : 1.0;
                const auto t =
                    TimeValue(std::llround(factor * cost(build, index++, Jitter()) * kMs));
                waitToReport += TimeValue(std::llround(w * double(t)));
                if (!lateWaits) {
                    kernel.waited += waitToReport;
                    waitToReport = 0;
                }
                kernel.runnable = waitToReport > 0 ? 1 : 0;
                Pass(t);
                return t;
            },
            hooks);
    }
};

// 10 ms calls with 3 % jitter; B `factor` times A.
std::function<double(int, int, double)> Apart(double factor) {
    return [factor](int build, int, double jitter) {
        return 10 * (build == 1 ? factor : 1.0) * (1 + 0.03 * jitter);
    };
}

struct KnownCase {
    const char* name;
    std::function<double(int, int, double)> cost;
    Verdict verdict;
    double truth;      // the true ratio, which the interval must hold
    double low, high;  // the interval must lie within these
};

class KnownAnswers : public ::testing::TestWithParam<KnownCase> {};

TEST_P(KnownAnswers, VerdictAndInterval) {
    const KnownCase c = GetParam();
    ScriptedMachine machine{c.cost};
    const API::SideBySide m = machine.Measure({});
    EXPECT_FALSE(m.failed);
    EXPECT_FALSE(m.budgetSpent) << "the answer is clear long before the budget ends";
    EXPECT_EQ(m.figures.verdict, c.verdict) << API::VerdictWord(m.figures.verdict);
    ASSERT_TRUE(m.figures.interval);
    EXPECT_GE(m.figures.interval->low, c.low);
    EXPECT_LE(m.figures.interval->high, c.high);
    EXPECT_LE(m.figures.interval->low, m.figures.ratio);
    EXPECT_GE(m.figures.interval->high, m.figures.ratio);
    EXPECT_GE(m.figures.interval->coverage, 0.95);
    EXPECT_LE(m.figures.interval->low, c.truth);
    EXPECT_GE(m.figures.interval->high, c.truth);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, KnownAnswers,
    ::testing::Values(
        KnownCase{"equal", Apart(1.0), Verdict::kSame, 1.0, 0.98, 1.02},
        KnownCase{"b_5_percent_slower", Apart(1.05), Verdict::kSlower, 1.05, 1.0, 1.10},
        KnownCase{"b_5_percent_faster", Apart(1 / 1.05), Verdict::kFaster, 1 / 1.05, 0.90, 1.0},
        // The machine slows down by half over the first 400 calls, as when a neighbour
        // starts a build: each round compares neighbours, so the drift cancels.
        KnownCase{"drift",
                  [](int, int index, double jitter) {
                      return 10 * (1 + 0.5 * std::min(index, 400) / 400.0) * (1 + 0.02 * jitter);
                  },
                  Verdict::kSame, 1.0, 0.98, 1.02},
        // Calls 42 to 46 (the A block of the fifth round, after two warm-up calls and
        // eight blocks of five) find a core taken and take 60 % longer: that round's ratio
        // is far off, the median and its interval do not follow it.
        KnownCase{"one_contended_block",
                  [](int, int index, double jitter) {
                      const bool contended = index >= 42 && index <= 46;
                      return 10 * (contended ? 1.6 : 1.0) * (1 + 0.01 * jitter);
                  },
                  Verdict::kSame, 1.0, 0.98, 1.02}),
    [](const auto& info) { return std::string(info.param.name); });

// The order is balanced (A B, B A, ...), every block is paused before, and a fixed count
// gives each build exactly that many counted calls.
TEST(SideBySide, FixedCountInBalancedBlocks) {
    ScriptedMachine machine{Apart(1.0)};
    API::SideBySideSettings settings;
    settings.runs = 10;
    const API::SideBySide m = machine.Measure(settings);
    ASSERT_EQ(m.blocks.size(), 6u);
    const int order[] = {0, 1, 1, 0, 0, 1};
    int counted[2] = {0, 0};
    for (std::size_t i = 0; i < m.blocks.size(); ++i) {
        EXPECT_EQ(m.blocks[i].build, order[i]);
        EXPECT_EQ(m.blocks[i].round, int(i / 2));
        counted[m.blocks[i].build] += int(m.blocks[i].Counted().size());
        if (i > 0) {
            EXPECT_GT(m.blocks[i].start, m.blocks[i - 1].start);
        }
    }
    EXPECT_EQ(counted[0], 10);
    EXPECT_EQ(counted[1], 10);
    EXPECT_EQ(m.blocks.back().calls.size(), 3u) << "the last round holds what is left";
    EXPECT_EQ(machine.pauses, 2 + 1 + 6)
        << "before each warm-up call, after the warm-ups and after each block";
    EXPECT_EQ(m.figures.ratios.size(), 3u);
    EXPECT_FALSE(m.figures.interval) << "three rounds bound nothing";
    EXPECT_EQ(m.figures.verdict, Verdict::kUnclear);
}

// Builds 1 % apart with 20 % jitter stay unclear at a 2 % threshold; the measurement then
// stops for the budget without running past it.
TEST(SideBySide, UnclearEndsWithinTheBudget) {
    ScriptedMachine machine{[](int build, int, double jitter) {
        return 10 * (build == 1 ? 1.01 : 1.0) * (1 + 0.2 * jitter);
    }};
    API::SideBySideSettings settings;
    settings.budget = 3000 * kMs;
    const API::SideBySide m = machine.Measure(settings);
    EXPECT_TRUE(m.budgetSpent);
    EXPECT_LE(m.elapsed, settings.budget);
    EXPECT_GT(m.elapsed, settings.budget * 9 / 10);
    EXPECT_NE(m.figures.verdict, Verdict::kSlower);
    EXPECT_NE(m.figures.verdict, Verdict::kFaster);
}

// Under a gate the measurement goes on until the gate can tell, so that its answer and
// the verdict agree: a build 4 % slower, with calls noisy enough that the verdict alone
// settles on "slower" while the interval still reaches below the gate at 2 %.
TEST(SideBySide, GateSettlesItsOwnQuestion) {
    const auto noisy = [](double factor, double noise) {
        return [factor, noise](int build, int, double jitter) {
            return 10 * (build == 1 ? factor : 1.0) * (1 + noise * jitter);
        };
    };
    {
        ScriptedMachine alone{noisy(1.04, 0.06)};
        const API::SideBySide m = alone.Measure({});
        ASSERT_EQ(m.figures.verdict, Verdict::kSlower);
        ASSERT_LE(m.figures.interval->low, 1.02) << "the verdict alone stops short of the gate";
    }
    struct Case {
        const char* name;
        double factor, noise;
        std::optional<int> runs;
        Verdict verdict;
        API::GateAnswer answer;
    };
    const Case cases[] = {
        {"4_percent_slower", 1.04, 0.06, std::nullopt, Verdict::kSlower, API::GateAnswer::kFails},
        {"5_percent_slower", 1.05, 0.03, std::nullopt, Verdict::kSlower, API::GateAnswer::kFails},
        {"same", 1.0, 0.03, std::nullopt, Verdict::kSame, API::GateAnswer::kPasses},
        {"too_few_rounds", 1.05, 0.03, 16, Verdict::kUnclear, API::GateAnswer::kUndecided},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMachine machine{noisy(c.factor, c.noise)};
        API::SideBySideSettings settings;
        settings.gate = 1.02;
        settings.runs = c.runs;
        const API::SideBySide m = machine.Measure(settings);
        EXPECT_FALSE(m.budgetSpent);
        EXPECT_EQ(m.figures.verdict, c.verdict) << API::VerdictWord(m.figures.verdict);
        EXPECT_EQ(m.figures.gateAnswer, c.answer) << API::GateWord(m.figures.gateAnswer);
        if (c.answer == API::GateAnswer::kFails) {
            EXPECT_GT(m.figures.interval->low, 1.02);
        }
    }
}

// A block whose threads waited for a core is set aside and measured again, whether the
// wait was reported within the block or only once the threads had their core again; a
// short wait is not enough. Calls 42 to 46 are the A block of round 4 (two warm-up calls,
// then eight blocks of five); they take 60 % longer and wait for the share given.
TEST(SideBySide, BlocksThatWaitedForACoreAreMeasuredAgain) {
    struct Case {
        const char* name;
        double wait;
        bool late;
        bool dropped;
    };
    const Case cases[] = {
        {"long_wait", 0.4, false, true},
        {"long_wait_reported_late", 0.4, true, true},
        {"wait_just_over_the_limit", 0.04, false, true},
        {"short_wait", 0.01, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMachine machine{[](int, int index, double jitter) {
            const bool contended = index >= 42 && index <= 46;
            return 10 * (contended ? 1.6 : 1.0) * (1 + 0.01 * jitter);
        }};
        machine.wait = [&](int index) { return index >= 42 && index <= 46 ? c.wait : 0.0; };
        machine.lateWaits = c.late;
        API::SideBySideSettings settings;
        settings.runs = 40;  // ten rounds
        const API::SideBySide m = machine.Measure(settings);
        ASSERT_EQ(m.blocks.size(), c.dropped ? 21u : 20u);
        const API::TimedBlock& fifth = m.blocks[8];
        EXPECT_EQ(fifth.round, 4);
        EXPECT_EQ(fifth.interfered, c.dropped);
        EXPECT_GT(fifth.waited, 0);
        EXPECT_EQ(m.interfered, c.dropped ? 1 : 0);
        ASSERT_EQ(m.figures.ratios.size(), 10u);
        const auto [low, high] =
            std::minmax_element(m.figures.ratios.begin(), m.figures.ratios.end());
        if (c.dropped) {
            EXPECT_EQ(m.blocks[9].round, 4) << "the same block again";
            EXPECT_EQ(m.blocks[9].build, 0);
            EXPECT_FALSE(m.blocks[9].interfered);
            EXPECT_GT(*low, 0.95) << "no round holds the slow block";
            EXPECT_LT(*high, 1.05);
        } else {
            EXPECT_LT(*low, 0.7) << "the slow block counts";
        }
    }
}

// A machine whose other work keeps the effect's threads waiting throughout: every block
// is measured again until the budget ends, and the verdict is unclear for that reason.
TEST(SideBySide, BusyThroughoutIsUnclear) {
    ScriptedMachine machine{Apart(1.2)};
    machine.wait = [](int) { return 0.7; };
    machine.others = 0.5;
    API::SideBySideSettings settings;
    settings.budget = 2000 * kMs;
    const API::SideBySide m = machine.Measure(settings);
    EXPECT_TRUE(m.budgetSpent);
    EXPECT_LE(m.elapsed, settings.budget);
    EXPECT_EQ(m.interfered, int(m.blocks.size()));
    EXPECT_GT(m.interfered, 10);
    EXPECT_TRUE(m.figures.ratios.empty());
    EXPECT_EQ(m.figures.verdict, Verdict::kUnclear);
    EXPECT_TRUE(m.MachineBusy());
    EXPECT_NEAR(m.othersShare, 0.5, 0.01);

    // Builds that stay unclear on a quiet machine are not blamed on it.
    ScriptedMachine quiet{[](int build, int, double jitter) {
        return 10 * (build == 1 ? 1.01 : 1.0) * (1 + 0.2 * jitter);
    }};
    const API::SideBySide q = quiet.Measure(settings);
    EXPECT_TRUE(q.budgetSpent);
    EXPECT_FALSE(q.MachineBusy());
    EXPECT_NEAR(q.othersShare, 0, 0.01);
}

// A pair of processes in which B runs 12 % slower for its whole life fools an interval
// taken inside it; spread over fresh processes it is one of several, and the interval,
// taken over the processes, covers their spread. A real difference stays one.
TEST(SideBySide, RoundsSpreadOverFreshProcesses) {
    const auto firstOff = [](int process) { return process == 0 ? 1.12 : 1.0; };
    struct Case {
        const char* name;
        double factor;
        int roundsPerProcess;
        Verdict verdict;
    };
    const Case cases[] = {
        {"one_process_fooled", 1.0, 0, Verdict::kSlower},
        {"spread", 1.0, 2, Verdict::kSame},
        {"spread_5_percent_slower", 1.05, 2, Verdict::kSlower},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMachine machine{Apart(c.factor)};
        machine.bInProcess = firstOff;
        API::SideBySideSettings settings;
        settings.roundsPerProcess = c.roundsPerProcess;
        const API::SideBySide m = machine.Measure(settings);
        EXPECT_FALSE(m.failed);
        EXPECT_EQ(m.figures.verdict, c.verdict) << API::VerdictWord(m.figures.verdict);
        if (c.roundsPerProcess == 0) {
            EXPECT_EQ(machine.processes, 0);
            EXPECT_TRUE(m.figures.processRatios.empty());
            continue;
        }
        const int processes = machine.processes + 1;
        ASSERT_EQ(int(m.figures.processRatios.size()), processes);
        EXPECT_GE(processes, 8);
        EXPECT_NEAR(m.figures.processRatios[0], 1.12 * c.factor, 0.02);
        for (const API::TimedBlock& block : m.blocks)
            EXPECT_EQ(block.process, block.round / c.roundsPerProcess);
        // Two uncounted warm-up calls in every fresh pair of processes.
        EXPECT_EQ(machine.index, 2 * processes + 5 * int(m.blocks.size()));
        ASSERT_TRUE(m.figures.interval);
        EXPECT_LE(m.figures.interval->low, c.factor);
        EXPECT_GE(m.figures.interval->high, c.factor);
    }
}

TEST(SideBySide, AFailedCallStopsTheMeasurement) {
    int calls = 0;
    API::MeasureHooks hooks;
    hooks.now = [] { return TimeValue{0}; };
    hooks.sleep = [](std::chrono::microseconds) {};
    const API::SideBySide m = API::MeasureSideBySide(
        {},
        [&](int) -> std::optional<TimeValue> {
            if (++calls == 7) return std::nullopt;
            return 10 * kMs;
        },
        hooks);
    EXPECT_TRUE(m.failed);
    EXPECT_EQ(calls, 7);
    ASSERT_EQ(m.blocks.size(), 0u) << "the first block never finished";
}

// The order-statistic interval: which ranks it takes and what it covers, known from the
// binomial distribution.
TEST(MedianInterval, RanksAndCoverage) {
    std::vector<double> values;
    for (int i = 1; i <= 5; ++i) values.push_back(i);
    EXPECT_FALSE(API::MedianInterval(values)) << "five values cannot give 95 %";
    values.push_back(6);
    auto six = API::MedianInterval(values);
    ASSERT_TRUE(six);
    EXPECT_EQ(six->low, 1);
    EXPECT_EQ(six->high, 6);
    EXPECT_NEAR(six->coverage, 1 - 2.0 / 64, 1e-12);
    for (int i = 7; i <= 20; ++i) values.insert(values.begin(), i);  // order does not matter
    auto twenty = API::MedianInterval(values);
    ASSERT_TRUE(twenty);
    // P(X <= 5) = 21700 / 2^20 for X ~ Binomial(20, 1/2), below 2.5 %; P(X <= 6) is not.
    EXPECT_EQ(twenty->low, 6);
    EXPECT_EQ(twenty->high, 15);
    EXPECT_NEAR(twenty->coverage, 1 - 2 * 21700.0 / 1048576, 1e-12);
}

TEST(Decide, Table) {
    struct Row {
        double ratio, low, high;
        Verdict verdict;
    };
    const Row rows[] = {
        {1.05, 1.03, 1.07, Verdict::kSlower},  {1.05, 0.99, 1.07, Verdict::kUnclear},
        {1.015, 1.01, 1.02, Verdict::kSame},  // beyond 1 but within the noise
        {0.95, 0.93, 0.97, Verdict::kFaster},  {1.00, 0.985, 1.02, Verdict::kSame},
        {1.00, 0.97, 1.02, Verdict::kUnclear},
    };
    for (const Row& r : rows)
        EXPECT_EQ(API::Decide(r.ratio, API::Interval{r.low, r.high, 0.95}, 0.02), r.verdict)
            << r.ratio << " [" << r.low << ", " << r.high << "]";
    EXPECT_EQ(API::Decide(1.5, std::nullopt, 0.02), Verdict::kUnclear);
}

// Under a gate the verdict never contradicts it, whichever of gate and threshold is wider.
TEST(DecideUnderGate, Table) {
    struct Row {
        double ratio, low, high, gate;
        Verdict verdict;
        API::GateAnswer answer;
    };
    const Row rows[] = {
        {1.05, 1.03, 1.07, 1.02, Verdict::kSlower, API::GateAnswer::kFails},
        // Slower beyond the threshold, but the gate cannot tell yet.
        {1.03, 1.01, 1.05, 1.02, Verdict::kUnclear, API::GateAnswer::kUndecided},
        // Within the threshold, yet wholly above a narrower gate: slower, as the gate says.
        {1.015, 1.012, 1.018, 1.01, Verdict::kSlower, API::GateAnswer::kFails},
        // Slower beyond the threshold and within a wider gate.
        {1.05, 1.03, 1.07, 1.10, Verdict::kSlower, API::GateAnswer::kPasses},
        {1.0, 0.99, 1.01, 1.02, Verdict::kSame, API::GateAnswer::kPasses},
        {1.0, 0.97, 1.01, 1.02, Verdict::kUnclear, API::GateAnswer::kPasses},
        {0.95, 0.93, 0.97, 1.02, Verdict::kFaster, API::GateAnswer::kPasses},
    };
    for (const Row& r : rows) {
        const API::Interval interval{r.low, r.high, 0.95};
        EXPECT_EQ(API::DecideUnderGate(r.ratio, interval, 0.02, r.gate), r.verdict)
            << r.ratio << " [" << r.low << ", " << r.high << "] gate " << r.gate;
        EXPECT_EQ(API::AskGate(interval, r.gate), r.answer) << r.low << " " << r.gate;
    }
    EXPECT_EQ(API::DecideUnderGate(1.5, std::nullopt, 0.02, 1.02), Verdict::kUnclear);
}

TEST(Summary, GeometricMeanOfRatiosAndEnds) {
    API::SpeedFigures a, b;
    a.ratio = 1.10;
    a.interval = API::Interval{1.05, 1.20, 0.96};
    b.ratio = 1.0 / 1.10;
    b.interval = API::Interval{0.90, 0.95, 0.97};
    const API::Summary s = API::Summarise({a, b}, 0.02);
    EXPECT_EQ(s.cases, 2);
    EXPECT_NEAR(s.ratio, 1.0, 1e-12);
    ASSERT_TRUE(s.interval);
    EXPECT_NEAR(s.interval->low, std::sqrt(1.05 * 0.90), 1e-12);
    EXPECT_NEAR(s.interval->high, std::sqrt(1.20 * 0.95), 1e-12);
    EXPECT_NEAR(s.interval->coverage, 0.96 * 0.97, 1e-12);
    EXPECT_EQ(s.verdict, Verdict::kUnclear);
    b.interval.reset();
    EXPECT_FALSE(API::Summarise({a, b}, 0.02).interval);
    EXPECT_EQ(API::Summarise({}, 0.02).cases, 0);
}

}  // namespace
