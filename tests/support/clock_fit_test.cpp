// The precise clock's arithmetic and sources, and the aspect-preserving fit.
#include <gtest/gtest.h>

#include <cstdint>

#include "fitrectangle.h"
#include "precisetime.h"

namespace {

struct FakeClock {
    int frequencyQueries = 0;
    int tickQueries = 0;
    int64_t frequency = 10'000'000;
    int64_t counter = 0;
    uint32_t ticks = 0;
    bool hasCounter = true;

    API::ClockSources Sources() {
        API::ClockSources s;
        s.queryFrequency = [this](int64_t* f) {
            ++frequencyQueries;
            *f = hasCounter ? frequency : 0;
            return hasCounter;
        };
        s.queryCounter = [this](int64_t* c) {
            *c = counter;
            return hasCounter;
        };
        s.tickCount = [this] {
            ++tickQueries;
            return ticks;
        };
        return s;
    }
};

class PreciseTime : public ::testing::Test {
protected:
    void TearDown() override { API::SetClockSources(API::SystemClockSources()); }
    FakeClock clock;
};

TEST_F(PreciseTime, TenMegahertzCounterGivesTenThousandthsOfAMillisecond) {
    API::SetClockSources(clock.Sources());
    clock.counter = 12'345'678;
    EXPECT_EQ(API::GetPreciseTime(), 12'345'678);  // 1234.5678 ms
    clock.counter = 22'345'678;
    EXPECT_EQ(API::GetPreciseTime(), 22'345'678);
    EXPECT_EQ(clock.frequencyQueries, 1);
    EXPECT_EQ(clock.tickQueries, 0);
}

struct CounterCase {
    int64_t frequency;
    int64_t counter;
    int64_t expected;  // in 0.0001 ms
};

class CounterArithmetic : public PreciseTime, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(CounterArithmetic, ExactAndRoundedHalfToEven) {
    const CounterCase c = GetParam();
    clock.frequency = c.frequency;
    clock.counter = c.counter;
    API::SetClockSources(clock.Sources());
    EXPECT_EQ(API::GetPreciseTime(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CounterArithmetic,
    ::testing::Values(
        // Nanosecond counter: 1234.56789 ms rounds to 1234.5679.
        CounterCase{1'000'000'000, 1'234'567'890, 12'345'679},
        // Exactly half a unit: ties go to the even neighbour.
        CounterCase{1'000'000'000, 1'234'550, 12'346},  // 12345.5 units -> 12346
        CounterCase{1'000'000'000, 1'234'450, 12'344},  // 12344.5 units -> 12344
        // After ~300 years of nanoseconds, where counts * 1000 no longer fits 64 bits.
        CounterCase{1'000'000'000, INT64_C(9'000'000'000'000'000'000),
                    INT64_C(90'000'000'000'000'000)},
        // A 3 GHz counter after 35 days, beyond the 64-bit product.
        CounterCase{3'000'000'000, INT64_C(9'223'372'036'854'775'000),
                    INT64_C(30'744'573'456'182'583)}));

TEST_F(PreciseTime, WithoutCounterEveryReadingIsTheTickCountAndFrequencyIsAskedOnce) {
    clock.hasCounter = false;
    API::SetClockSources(clock.Sources());
    clock.ticks = 16;
    EXPECT_EQ(API::GetPreciseTime(), 160'000);
    clock.ticks = 0xFFFFFFFFu;  // wrapped tick count reads as -1 ms
    EXPECT_EQ(API::GetPreciseTime(), -10'000);
    EXPECT_EQ(clock.frequencyQueries, 1);
    EXPECT_EQ(clock.tickQueries, 2);
}

TEST_F(PreciseTime, SystemClockAdvances) {
    const API::TimeValue a = API::GetPreciseTime();
    const API::TimeValue b = API::GetPreciseTime();
    EXPECT_GE(b, a);
}

struct FitCase {
    int32_t w, h, boxW, boxH;
    int32_t left, top, width, height;
};

class FitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTable, FitsCentresAndNeverEnlarges) {
    const FitCase c = GetParam();
    int32_t left = -7, top = -7, width = -7, height = -7;
    API::FitRectangle(c.w, c.h, c.boxW, c.boxH, left, top, width, height);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Box600, FitTable,
    ::testing::Values(
        FitCase{800, 600, 600, 600, 0, 75, 600, 450}, FitCase{600, 800, 600, 600, 75, 0, 450, 600},
        FitCase{1920, 1080, 600, 600, 0, 131, 600, 338},
        FitCase{1200, 1000, 600, 600, 0, 50, 600, 500},
        FitCase{1200, 1002, 600, 600, 0, 49, 600, 502},
        FitCase{1198, 1200, 600, 600, 0, 0, 600, 600}, FitCase{601, 600, 600, 600, 0, 0, 600, 600},
        FitCase{1200, 1200, 600, 600, 0, 0, 600, 600}, FitCase{600, 600, 600, 600, 0, 0, 600, 600},
        FitCase{400, 300, 600, 600, 100, 150, 400, 300},
        FitCase{401, 300, 600, 600, 99, 150, 401, 300},
        // Odd box: the rounding gives a side one pixel over the box.
        FitCase{1202, 1202, 601, 601, 0, 0, 602, 601}));

// A size of 0 or below, on either side of the picture or the box, gives the empty
// rectangle rather than a ratio of infinity or not-a-number converted to an integer.
INSTANTIATE_TEST_SUITE_P(
    EmptySizes, FitTable,
    ::testing::Values(FitCase{0, 600, 600, 600, 0, 0, 0, 0}, FitCase{800, 0, 600, 600, 0, 0, 0, 0},
                      FitCase{0, 0, 600, 600, 0, 0, 0, 0}, FitCase{-800, 600, 600, 600, 0, 0, 0, 0},
                      FitCase{800, 600, 0, 600, 0, 0, 0, 0}, FitCase{800, 600, 600, -1, 0, 0, 0, 0},
                      FitCase{400, 300, 0, 0, 0, 0, 0, 0}));

}  // namespace
