// The status text made from the window's facts: each kind of fact in its words, in its
// place, with the user's decimal point; the values under the pointer on a line of their own.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <string>

#include "corvexa.h"
#include "statustext.h"

namespace {

using Facts = StatusFacts;

struct StatusCase {
    const char* name;
    Facts facts;
    // Passed to StatusText as the decimal separator. Every number with a fraction uses it, as the
    // comma rows show.
    const char* decimalPoint;
    const char* text;
};

// Only the zoom is set. A factor of 1 reads as "zoom 100 %", and 1.25³ = 1.953125 reads as "zoom
// 195.3 %", to a tenth of a percent.
Facts Zoomed(double factor) {
    Facts f;
    f.zoom = factor;
    return f;
}

// Work in progress, a saved file and a zoom together. The "%" in the file name is printed as it
// is, and 1.25² = 1.5625 reads as 156.3 %.
Facts Busy() {
    Facts f;
    f.work = Facts::Work::Opening;
    f.workFile = QStringLiteral("photo 100%.jpg");
    f.saved = QStringLiteral("old-pencil.png");
    f.right = Facts::Right::Source;
    f.zoom = 1.25 * 1.25;
    return f;
}

// runs reads as last, median, minimum and count. 351'234 shows as 35.1234 ms, so these times count
// ten-thousandths of a millisecond. A count of 1 prints "1 run", and otherLength 8 adds "result:
// length 8".
Facts Preview() {
    Facts f;
    f.work = Facts::Work::Running;
    f.otherLength = 8;
    f.runs = {351'234, 351'234, 351'234, 1};
    return f;
}

// 160'000, 125'000 and 100'625 read as 16, 12,5 and 10,0625 ms with a comma, with trailing zeros
// dropped. The series of 21 runs with median 125'000 follows as a part of its own.
Facts Runs() {
    Facts f;
    f.right = Facts::Right::ResultA;
    f.zoom = 1;
    f.runs = {160'000, 125'000, 100'625, 3};
    f.seriesRuns = 21;
    f.seriesMedian = 125'000;
    return f;
}

// 200'000 reads as "A 20 ms" and 100'000 as "B 10 ms", and their ratio B/A as 0.50. A share of
// 1/480'000 ≈ 2.08e-6 reads as "0.000208 % differ".
Facts BesideB() {
    Facts f;
    f.right = Facts::Right::ResultB;
    f.other = Facts::Other{200'000, true, 100'000, 1.0 / 480'000, 0};
    return f;
}

// With B marked as not succeeding, times and ratio give way to "B failed:" and the reason for its
// error status.
Facts BFailed() {
    Facts f;
    f.work = Facts::Work::Saving;
    f.workFile = QStringLiteral("a.png");
    f.right = Facts::Right::Difference;
    f.other = Facts::Other{200'000, false, 0, 0, CORVEXA_ERR_OUT_OF_MEMORY};
    return f;
}

// A stoppable run that has gone on for a while, after a crash of the build before.
Facts LongRunAfterCrash() {
    Facts f;
    f.work = Facts::Work::Running;
    // 12'345 ms shows as "12,3 s": one decimal, with the comma that is passed in.
    f.workMs = 12'345;
    f.stoppable = true;
    Facts::Failure crash;
    crash.who = Facts::Who::A;
    crash.kind = Facts::Failure::Kind::Crash;
    crash.signal = 11;
    crash.signalName = QStringLiteral("SIGSEGV");
    crash.lineLength = 13;
    f.failure = crash;
    return f;
}

// Every field a failure can use is filled, so each row shows which fields its kind prints. Exit
// prints the exit status 3, Hang the 2.5 s limit, and NotLoaded the reason without a line length.
// Failed prints both line length and reason, and Stopped only the line length.
Facts Failed(Facts::Who who, Facts::Failure::Kind kind) {
    Facts f;
    Facts::Failure failure;
    failure.who = who;
    failure.file = QStringLiteral("libfx.so");
    failure.kind = kind;
    failure.exitStatus = 3;
    failure.limitSeconds = 2.5;
    failure.lineLength = 8;
    failure.reason = QStringLiteral("file too short");
    f.failure = failure;
    return f;
}

// After a rebuild: the previous build in the result frame beside the new one, and the
// verdict of a measurement.
Facts Rebuilt(API::Verdict verdict, bool interval) {
    Facts f;
    f.work = Facts::Work::Loading;
    f.workFile = QStringLiteral("libfx.so");
    f.reloaded = QStringLiteral("libfx.so");
    f.reloadedAt = QStringLiteral("12:03:05");
    f.right = Facts::Right::Previous;
    // 100'000 and 200'000 read as "new 10 ms" and "previous 20 ms", with 0.50 as their ratio, and
    // a share of 0.5 reads as "50 % differ". With previous set, the builds are called new and
    // previous instead of A and B.
    Facts::Other other{100'000, true, 200'000, 0.5, 0};
    other.previous = true;
    f.other = other;
    Facts::Speed speed;
    speed.verdict = verdict;
    speed.ratio = 0.5;
    // Without an interval, the row prints "too few rounds for an interval" in place of the bounds.
    if (interval) speed.interval = API::Interval{0.4871, 0.5129, 0.96};
    speed.previous = true;
    f.speed = speed;
    return f;
}

// The ratio 1.05 shows with three decimals as 1.050, and the bounds 1.04 and 1.0631 as 1.040 and
// 1.063. Without previous set, the builds are called A and B.
Facts Measured(API::Verdict verdict) {
    Facts f;
    f.work = Facts::Work::Measuring;
    f.workMs = 1'000;
    f.right = Facts::Right::New;
    Facts::Speed speed;
    speed.verdict = verdict;
    speed.ratio = 1.05;
    speed.interval = API::Interval{1.04, 1.0631, 0.96};
    f.speed = speed;
    return f;
}

// An unclear verdict and its reason: a busy machine (other work's share of the cores, -1
// when unknown) or a budget that ran out.
Facts Unclear(bool busy, int othersPercent, bool budgetSpent) {
    Facts f = Measured(API::Verdict::kUnclear);
    // In the table, a busy machine is named in place of the spent budget, which both busy rows
    // also set. A known share prints as "35 % of the cores"; with -1, the text falls back to
    // waited of blocks, "7 of 12".
    f.speed->machineBusy = busy;
    f.speed->othersPercent = othersPercent;
    f.speed->waited = 7;
    f.speed->blocks = 12;
    f.speed->budgetSpent = budgetSpent;
    f.speed->budgetSeconds = 9.5;
    return f;
}

// grey and greyB are set only with results. A greyB of 0 still prints as "B grey 0"; without
// results, the text ends after the RGB values.
Facts Inspected(bool results) {
    Facts f;
    f.work = Facts::Work::Drawing;
    f.seriesRuns = 5;
    f.seriesMedian = 10'000;
    Facts::Inspected i;
    i.pixel = {799, 0};
    i.rgb = {255, 0, 17};
    if (results) {
        i.grey = 200;
        i.greyB = 0;
    }
    f.inspected = i;
    return f;
}

class StatusTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTable, SaysEachFactInItsPlace) {
    const StatusCase& c = GetParam();
    const QString point = QString::fromUtf8(c.decimalPoint);
    EXPECT_EQ(StatusText::Text(c.facts, point).toStdString(), std::string(c.text));
    // Only the values under the pointer stand on a line of their own, and they come last.
    const std::vector<StatusPart> parts = StatusText::Parts(c.facts, point);
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(parts[i].ownLine, c.facts.inspected && i + 1 == parts.size()) << i;
}

// Default facts give only "right: result", so unset facts print nothing. Parts are joined by " ·
// ", and work in progress ends with " …".
INSTANTIATE_TEST_SUITE_P(
    Facts, StatusTable,
    ::testing::Values(
        StatusCase{"Nothing", {}, ".", "right: result"},
        StatusCase{"AtOneToOne", Zoomed(1), ".", "right: result · zoom 100 %"},
        StatusCase{"ZoomInTenthsOfAPercent", Zoomed(1.25 * 1.25 * 1.25), ".",
                   "right: result · zoom 195.3 %"},
        StatusCase{"BusySavedFlipped", Busy(), ".",
                   "opening photo 100%.jpg … · saved old-pencil.png · right: source · zoom "
                   "156.3 %"},
        StatusCase{"OneRunOfAnotherLengthInThePreview", Preview(), ".",
                   "running the effect … · right: result · result: length 8 · last 35.1234 · "
                   "median 35.1234 · min 35.1234 ms (1 run)"},
        StatusCase{"RunsAndSeriesWithADecimalComma", Runs(), ",",
                   "right: result A · zoom 100 % · last 16 · median 12,5 · min 10,0625 ms (3 "
                   "runs) · 21 runs: median 12,5 ms"},
        StatusCase{"BesideB", BesideB(), ".",
                   "right: result B · A 20 ms · B 10 ms · B/A 0.50 · 0.000208 % differ"},
        StatusCase{"BFailed", BFailed(), ".",
                   "saving a.png … · right: difference · B failed: scratch memory could not be "
                   "obtained (status -10)"},
        StatusCase{"LongRunAfterACrashWithADecimalComma", LongRunAfterCrash(), ",",
                   "running the effect … 12,3 s · Esc stops · A crashed with signal 11 (SIGSEGV) "
                   "at line length 13; the pictures are kept, F5 runs it again · right: result"},
        StatusCase{"OneBuildExited", Failed(Facts::Who::Effect, Facts::Failure::Kind::Exit), ".",
                   "the effect ended its process with exit status 3 at line length 8; the "
                   "pictures are kept, F5 runs it again · right: result"},
        StatusCase{"BHungUntilTheWatchdog", Failed(Facts::Who::B, Facts::Failure::Kind::Hang), ".",
                   "B did not finish within 2.5 s at line length 8 and was ended; the pictures "
                   "are kept, F5 runs it again · right: result"},
        StatusCase{"PreviousBuildStopped",
                   Failed(Facts::Who::Previous, Facts::Failure::Kind::Stopped), ".",
                   "the previous build was stopped at line length 8; the pictures are kept, F5 "
                   "runs it again · right: result"},
        StatusCase{"NewBuildDidNotLoad",
                   Failed(Facts::Who::Candidate, Facts::Failure::Kind::NotLoaded), ".",
                   "the new build of libfx.so did not load: file too short; the last good "
                   "build stays · right: result"},
        StatusCase{"NewBuildFailed", Failed(Facts::Who::Candidate, Facts::Failure::Kind::Failed),
                   ".",
                   "the new build of libfx.so failed at line length 8: file too short; the last "
                   "good build stays · right: result"},
        StatusCase{"RebuiltAndFasterThanThePrevious", Rebuilt(API::Verdict::kFaster, true), ".",
                   "loading the new build of libfx.so … · new build of libfx.so loaded at "
                   "12:03:05 · right: previous build · new 10 ms · previous 20 ms · "
                   "new/previous 0.50 · 50 % differ · speed: the new build faster than the "
                   "previous build · new/previous 0.500 (95 % interval 0.487 to 0.513) · P "
                   "shows the plots"},
        StatusCase{"UnclearWithoutAnInterval", Rebuilt(API::Verdict::kUnclear, false), ",",
                   "loading the new build of libfx.so … · new build of libfx.so loaded at "
                   "12:03:05 · right: previous build · new 10 ms · previous 20 ms · "
                   "new/previous 0,50 · 50 % differ · speed: unclear whether the new build is "
                   "slower or faster than the previous build · new/previous 0,500 (too few "
                   "rounds for an interval) · P shows the plots"},
        StatusCase{"BSlowerThanA", Measured(API::Verdict::kSlower), ".",
                   "measuring the speed of both builds … 1.0 s · right: new build · speed: B "
                   "slower than A · B/A 1.050 (95 % interval 1.040 to 1.063) · P shows the "
                   "plots"},
        StatusCase{"BAsFastAsA", Measured(API::Verdict::kSame), ".",
                   "measuring the speed of both builds … 1.0 s · right: new build · speed: B as "
                   "fast as A · B/A 1.050 (95 % interval 1.040 to 1.063) · P shows the plots"},
        StatusCase{"UnclearOnABusyMachine", Unclear(true, 35, true), ".",
                   "measuring the speed of both builds … 1.0 s · right: new build · speed: "
                   "unclear whether B is slower or faster than A · the machine was busy: other "
                   "work held 35 % of the cores · B/A 1.050 (95 % interval 1.040 to 1.063) · P "
                   "shows the plots"},
        StatusCase{"UnclearAfterBlocksWaitedForACore", Unclear(true, -1, true), ".",
                   "measuring the speed of both builds … 1.0 s · right: new build · speed: "
                   "unclear whether B is slower or faster than A · the machine was busy: 7 of 12 "
                   "blocks waited for a core · B/A 1.050 (95 % interval 1.040 to 1.063) · P "
                   "shows the plots"},
        StatusCase{"UnclearWhenTheBudgetRanOut", Unclear(false, 4, true), ",",
                   "measuring the speed of both builds … 1,0 s · right: new build · speed: "
                   "unclear whether B is slower or faster than A · the budget of 9,5 s ran out "
                   "· B/A 1,050 (95 % interval 1,040 to 1,063) · P shows the plots"},
        StatusCase{"UnderThePointer", Inspected(true), ".",
                   "drawing … · right: result · 5 runs: median 1 ms · x 799 y 0 · RGB 255 0 17 "
                   "· grey 200 · B grey 0"},
        StatusCase{"UnderThePointerWithoutResult", Inspected(false), ".",
                   "drawing … · right: result · 5 runs: median 1 ms · x 799 y 0 · RGB 255 0 "
                   "17"}),
    [](const auto& info) { return std::string(info.param.name); });

// A part wider than the room (a failure's explanation) runs on between its words onto the
// lines left, instead of being cut off while a line stays empty; the values under the
// pointer keep the last line.
TEST(StatusLines, ALongPartRunsOnBetweenItsWords) {
    // A named font at a fixed size, so the measured widths stay the same from run to run on one
    // machine.
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString failure = QStringLiteral(
        "the effect crashed with signal 11 (SIGSEGV) at line length 13; the pictures are kept, "
        "F5 runs it again");
    const std::vector<StatusPart> parts{{failure, false},
                                        {QStringLiteral("right: result"), false},
                                        {QStringLiteral("RGB 1 2 3"), true}};
    // Two thirds of the failure's width: too narrow for the failure on one line, wide enough for
    // it on two once it is broken between words.
    const int width = metrics.horizontalAdvance(failure) * 2 / 3;
    // Three lines for three parts. The failure takes two of them, so the second line must also
    // hold the short part that follows it.
    const QStringList lines = StatusText::Lines(parts, metrics, width, 3);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines) {
        // U+2026 is the ellipsis that a cut-off part would end with. None may appear, since the
        // long part has to be broken, not shortened.
        EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    }
    // Joined with a space, the first two lines give back the failure and then " · right: result".
    // So the break fell at a space, and the short part went on after the failure's end.
    EXPECT_EQ((lines[0] + QLatin1Char(' ') + lines[1]).toStdString(),
              (failure + QStringLiteral(" · right: result")).toStdString());
    // The part marked for its own line keeps the last line to itself.
    EXPECT_EQ(lines[2], QStringLiteral("RGB 1 2 3"));
}

}  // namespace
