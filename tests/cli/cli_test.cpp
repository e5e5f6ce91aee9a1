// The command-line runner: its exit statuses, many pictures, two builds compared, the JSON
// document, a failing effect, and one real run of the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

#include "clichild.h"
#include "clirunner.h"
#include "corvexa.h"
#include "machineload.h"
#include "precisetime.h"
#include "standin.h"

namespace {

// The sample picture used throughout; the summaries and JSON entries below expect it to open at
// 800x600, which makes 480000 pixels in the difference counts.
const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);
// Passed by default as the host to Cli::Run, so each build runs in a separate process started from
// this executable; RunHere passes an empty string instead, which runs the builds in the test
// process.
const QString kHost = kBin + QStringLiteral("/tessorin-effect-host");

// Sets an environment variable for the life of the object; the effect hosts started
// meanwhile inherit it.
class ScopedEnvironment {
public:
    // Only the pointer is kept, so `name` must outlive the object; every use here passes a string
    // literal.
    ScopedEnvironment(const char* name, const QByteArray& value) : name_(name) {
        qputenv(name, value);
    }
    // Unsets the variable rather than restoring it, so any value it had before the object was made
    // is lost when it is destroyed.
    ~ScopedEnvironment() { qunsetenv(name_); }

private:
    const char* name_;
};

// One row of the exit-status table; the row's name becomes the test's name, so it must be unique
// and a valid identifier.
struct StatusCase {
    const char* name;
    QStringList args;  // "{tmp}" stands for a scratch folder
    // When false, the runner is told to look for the library only in the empty scratch folder, so
    // no libcorvexa.so is found there.
    bool libraryPresent;
    // Compared with the value Cli::Run returns, one of the Cli::k constants.
    int status;
    const char* errPart;  // a piece of the error output, empty for none expected
};

class StatusTable : public ::testing::TestWithParam<StatusCase> {};

// Runs Cli::Run in this process with text streams over strings, so both the status and the exact
// error text can be checked without starting a program.
TEST_P(StatusTable, ExitStatusAndMessage) {
    const StatusCase c = GetParam();
    // The scratch folder is removed when the test ends, so every "{tmp}" path in the arguments
    // points into a folder that exists only for this case.
    QTemporaryDir dir;
    QStringList args;
    // `a` is taken by value so that replace() changes a copy and the parameter's own list keeps
    // its "{tmp}" marker.
    for (QString a : c.args) args << a.replace(QStringLiteral("{tmp}"), dir.path());
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The brace pair gives the folders searched for the library and the host; a missing library is
    // produced by searching only the empty scratch folder.
    const int status = Cli::Run(args, {{c.libraryPresent ? kBin : dir.path()}, kHost}, out, err);
    // QTextStream buffers its writes, so both streams are flushed before outText and errText are
    // read; without this the strings could be empty or cut short.
    out.flush();
    err.flush();
    EXPECT_EQ(status, c.status) << errText.toStdString();
    // An empty errPart means the case expects no error output at all, so the else branch asserts
    // that errText is empty rather than merely skipping the check.
    if (*c.errPart)
        EXPECT_TRUE(errText.contains(QString::fromUtf8(c.errPart))) << errText.toStdString();
    else EXPECT_TRUE(errText.isEmpty()) << errText.toStdString();
}

// Every case runs with the sample picture unless noted; for example, "--" makes the runner treat
// "-none.jpg" as a picture name, not an option, so the case ends with kPictureNotOpened instead of
// a usage error.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTable,
    ::testing::Values(
        StatusCase{"help", {"--help"}, true, Cli::kOk, ""},
        StatusCase{"two_runs", {"--runs", "2", "--length=4", kSample}, true, Cli::kOk, ""},
        StatusCase{"no_picture", {}, true, Cli::kUsage, "usage:"},
        StatusCase{"output_with_two_pictures",
                   {"--output", "{tmp}/x.png", kSample, kSample},
                   true,
                   Cli::kUsage,
                   "one picture"},
        StatusCase{"diff_without_compare",
                   {"--diff", "{tmp}/d.png", kSample},
                   true,
                   Cli::kUsage,
                   "--diff needs --compare"},
        StatusCase{"runs_zero", {"--runs", "0", kSample}, true, Cli::kUsage, "--runs"},
        StatusCase{"length_list", {"--length", "4,2,4", kSample}, true, Cli::kOk, ""},
        StatusCase{"length_range", {"--length", "3..5", kSample}, true, Cli::kOk, ""},
        StatusCase{
            "length_range_falling", {"--length", "8..6", kSample}, true, Cli::kUsage, "6..20"},
        StatusCase{
            "length_list_with_zero", {"--length", "8,0", kSample}, true, Cli::kUsage, "6,8,20"},
        StatusCase{
            "length_list_empty_item", {"--length", "8,,9", kSample}, true, Cli::kUsage, "--length"},
        StatusCase{"budget_without_compare",
                   {"--budget", "3", kSample},
                   true,
                   Cli::kUsage,
                   "--budget needs --compare"},
        StatusCase{"gate_without_compare",
                   {"--fail-if-slower", "3", kSample},
                   true,
                   Cli::kUsage,
                   "--fail-if-slower needs --compare"},
        StatusCase{"threshold_not_a_number",
                   {"--compare", "{tmp}/x.so", "--threshold", "two", kSample},
                   true,
                   Cli::kUsage,
                   "--threshold takes a number"},
        StatusCase{"budget_zero",
                   {"--compare", "{tmp}/x.so", "--budget", "0", kSample},
                   true,
                   Cli::kUsage,
                   "--budget takes a number from 0.1"},
        StatusCase{
            "length_not_a_number", {"--length", "abc", kSample}, true, Cli::kUsage, "--length"},
        StatusCase{"length_too_long", {"--length", "257", kSample}, true, Cli::kUsage, "--length"},
        StatusCase{
            "option_without_value", {kSample, "--output"}, true, Cli::kUsage, "Missing value"},
        StatusCase{"unknown_option", {"--fast", kSample}, true, Cli::kUsage, "Unknown option"},
        StatusCase{"dash_dash_ends_the_options",
                   {"--", "-none.jpg"},
                   true,
                   Cli::kPictureNotOpened,
                   "-none.jpg"},
        StatusCase{
            "picture_missing", {"{tmp}/none.jpg"}, true, Cli::kPictureNotOpened, "does not exist"},
        StatusCase{"picture_not_a_picture",
                   {TESSORIN_SOURCE_DIR "/README.md"},
                   true,
                   Cli::kPictureNotOpened,
                   "not opened"},
        StatusCase{"library_missing", {kSample}, false, Cli::kLibraryNotLoadable, "libcorvexa.so"},
        StatusCase{"library_option_not_a_library",
                   {"--library", TESSORIN_SOURCE_DIR "/README.md", kSample},
                   true,
                   Cli::kLibraryNotLoadable,
                   "README.md could not be loaded"},
        StatusCase{"compared_build_missing",
                   {"--compare", "{tmp}/other.so", kSample},
                   true,
                   Cli::kLibraryNotLoadable,
                   "other.so was not found"},
        StatusCase{"output_folder_missing",
                   {"--output", "{tmp}/no/x.png", kSample},
                   true,
                   Cli::kResultNotWritten,
                   "not written"}),
    [](const auto& info) { return std::string(info.param.name); });

// The runner's output and status for `args`, with the effect library looked for in
// `folders` and each build run by `host` (none: in this process).
struct Outcome {
    // The value Cli::Run returned, compared against the Cli::k constants.
    int status;
    // Everything written to the output stream, flushed before RunCli returns.
    QString out;
    QString err;
};

// With the defaults the library is looked for in the build folder and each build runs in a
// separate host; an empty `host` runs it in this process, which is what the scripted-clock tests
// need.
Outcome RunCli(const QStringList& args, const QStringList& folders = {kBin},
               const QString& host = kHost) {
    Outcome o;
    QTextStream out(&o.out), err(&o.err);
    o.status = Cli::Run(args, {folders, host}, out, err);
    // The flushes must come before returning, or text still held in the streams' buffers would be
    // missing from the Outcome.
    out.flush();
    err.flush();
    return o;
}

// On a parse error this records a non-fatal failure with Qt's message and still returns the
// document's object, which is empty for a null document, so later lookups read nothing instead of
// crashing.
QJsonObject ParseJson(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// The variable is set before the run, so the effect host started by the runner inherits it; the
// library in kStandInCopyDir is then expected to return the out-of-memory status on every call.
TEST(CliRun, FailedEffectPrintsNoTimeAndNamesTheReason) {
    const ScopedEnvironment failing("STANDIN_STATUS",
                                    QByteArray::number(CORVEXA_ERR_OUT_OF_MEMORY));
    // kStandInCopyDir is the only folder searched, so this library is the one loaded, not the real
    // build.
    const Outcome o =
        RunCli({QStringLiteral("--runs"), QStringLiteral("3"), kSample}, {kStandInCopyDir});
    EXPECT_EQ(o.status, Cli::kEffectFailed);
    // A failed run must print nothing on standard output, not even a time or a summary.
    EXPECT_EQ(o.out.toStdString(), "") << "no time for a failed run";
    // The exact line: program name, picture path, the reason in words and the numeric status in
    // parentheses, ending with a newline.
    EXPECT_EQ(o.err.toStdString(), ("tessorin-cli: " + kSample +
                                    ": the effect failed: scratch memory "
                                    "could not be obtained (status -10)\n")
                                       .toStdString());
}

// A picture that cannot be opened is reported and skipped; the others run, in text and in
// JSON, and the status says that one failed.
TEST(CliRun, ManyPicturesWithAnUnreadableOneInTheMiddle) {
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.png"));
    // Only the size of this picture matters to the checks below, so its pixel contents are left as
    // QImage made them.
    ASSERT_TRUE(QImage(QSize(37, 21), QImage::Format_RGB888).save(small));
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    // The unreadable picture sits between two good ones, showing that a failure does not stop the
    // pictures after it.
    const QStringList pictures{kSample, missing, small};

    const Outcome text =
        RunCli(QStringList{QStringLiteral("--runs"), QStringLiteral("2")} + pictures);
    // The status reports the one failure even though two of the three pictures ran.
    EXPECT_EQ(text.status, Cli::kPictureNotOpened);
    EXPECT_TRUE(text.err.contains(missing + QStringLiteral(": the picture was not opened")))
        << text.err.toStdString();
    // Per-run lines carry no "runs=", so filtering on it keeps one summary per picture that ran:
    // two here, in input order.
    const QStringList summaries = text.out.split(QLatin1Char('\n')).filter(QStringLiteral("runs="));
    ASSERT_EQ(summaries.size(), 2) << text.out.toStdString();
    EXPECT_TRUE(summaries[0].endsWith(QStringLiteral(" ms size=800x600 picture=") + kSample));
    EXPECT_TRUE(summaries[1].endsWith(QStringLiteral(" ms size=37x21 picture=") + small));

    // "--runs=2" uses the equals form, while the text run above used a separate value, so both
    // spellings are exercised.
    const Outcome json = RunCli(QStringList{QStringLiteral("--json"), QStringLiteral("--runs=2"),
                                            QStringLiteral("--length"), QStringLiteral("12")} +
                                pictures);
    EXPECT_EQ(json.status, Cli::kPictureNotOpened);
    const QJsonObject document = ParseJson(json.out);
    // The library path is reported as found, the build folder joined with libcorvexa.so.
    EXPECT_EQ(document[QStringLiteral("library")].toString(),
              kBin + QStringLiteral("/libcorvexa.so"));
    EXPECT_EQ(document[QStringLiteral("runs")].toInt(), 2);
    const QJsonArray entries = document[QStringLiteral("pictures")].toArray();
    // The skipped picture still has its own entry, so three pictures give three entries in input
    // order.
    ASSERT_EQ(entries.size(), 3);
    // Entries 0 and 2 are the pictures that opened; entry 1 is checked separately below.
    for (int i : {0, 2}) {
        const QJsonObject p = entries[i].toObject();
        EXPECT_EQ(p[QStringLiteral("name")].toString(), pictures[i]);
        EXPECT_EQ(p[QStringLiteral("width")].toInt(), i == 0 ? 800 : 37);
        EXPECT_EQ(p[QStringLiteral("height")].toInt(), i == 0 ? 600 : 21);
        EXPECT_EQ(p[QStringLiteral("lineLength")].toInt(), 12);
        const QJsonArray times = p[QStringLiteral("times")].toArray();
        ASSERT_EQ(times.size(), 2);
        // With two times the minimum is the smaller one and the median is their mean; for example,
        // times of 4.0 and 5.0 must give min 4.0 and median 4.5.
        const double low = std::min(times[0].toDouble(), times[1].toDouble());
        EXPECT_EQ(p[QStringLiteral("min")].toDouble(), low);
        EXPECT_NEAR(p[QStringLiteral("median")].toDouble(),
                    (times[0].toDouble() + times[1].toDouble()) / 2, 0.0001);
        EXPECT_FALSE(p.contains(QStringLiteral("error")));
    }
    // A skipped picture keeps its name, carries the reason as "error" and has an empty times array
    // instead of no key.
    const QJsonObject skipped = entries[1].toObject();
    EXPECT_EQ(skipped[QStringLiteral("name")].toString(), missing);
    EXPECT_TRUE(
        skipped[QStringLiteral("error")].toString().contains(QStringLiteral("does not exist")));
    EXPECT_TRUE(skipped[QStringLiteral("times")].toArray().isEmpty());
}

// A clock whose every reading moves on by a step from a fixed pseudo-random sequence, so
// both builds draw their times from one distribution and the figures repeat exactly; a
// call of the 20 % slower stand-in between two readings adds a fifth of the mean step.
// The kernel's counters are scripted with it: a quiet machine, or with busy_ one on which
// other work holds half the cores and keeps the effect's threads waiting. The builds run in
// this process (RunHere): a host would time its calls with a clock of its own.
class ScriptedClock : public ::testing::Test {
protected:
    // Both sources are replaced before any test body runs, so every clock reading and counter
    // query made by the runner in this process comes from here.
    void SetUp() override {
        // Each query adds 20 ms of machine time (two cores times 10 ms); when busy_ is set it also
        // adds 10 ms of busy time and 10 ms of waiting, so other work holds 10 / 20 = 50 % of the
        // cores, the share the busy-machine test expects.
        API::SetKernelCountersSource([this](const std::vector<pid_t>&) {
            kernel_.machineTotal += 2 * 10 * API::kTimeUnitsPerMs;
            if (busy_) {
                kernel_.machineBusy += 10 * API::kTimeUnitsPerMs;
                kernel_.waited += 10 * API::kTimeUnitsPerMs;
            }
            return kernel_;
        });
        // QLibrary does not unload the library when the object is destroyed, so the resolved
        // function stays callable after `spin` goes out of scope.
        QLibrary spin(kStandInSpin20Dir + QStringLiteral("/libcorvexa.so"));
        spinCalls_ = reinterpret_cast<int64_t (*)()>(spin.resolve("StandInCalls"));
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_NE(spinCalls_, nullptr) << spin.errorString().toStdString();
        API::ClockSources sources;
        // 10,000,000 counts per second makes 10,000 counts one millisecond, so the step of 9,000
        // to 10,999 counts is 0.9 to 1.1 ms.
        sources.queryFrequency = [](int64_t* f) {
            *f = 10'000'000;
            return true;
        };
        sources.queryCounter = [this](int64_t* c) {
            // A 64-bit linear congruential step; unsigned arithmetic wraps modulo 2^64, so the
            // sequence is fully determined by the starting state of 1 and repeats from run to run.
            state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
            // Only the high bits are used, since the low bits of such a generator repeat with
            // short periods.
            counter_ += 9'000 + static_cast<int64_t>((state_ >> 33) % 2'000);  // 0.9 to 1.1 ms
            const int64_t calls = spinCalls_();
            // Each call counted since the previous reading adds 2,000 counts (0.2 ms), a fifth of
            // the mean step of about 10,000 counts, so a reading spanning one call of the slower
            // build moves on about 20 % further.
            counter_ += 2'000 * (calls - seen_);
            seen_ = calls;
            *c = counter_;
            return true;
        };
        // The tick count always reads zero, so nothing that depends on it advances during these
        // tests.
        sources.tickCount = [] { return uint32_t{0}; };
        API::SetClockSources(sources);
    }
    // Restores the system clock and clears the counter source, so later tests in this process see
    // real time again.
    void TearDown() override {
        API::SetClockSources(API::SystemClockSources());
        API::SetKernelCountersSource(nullptr);
    }

    // Set by a test before it runs the builds; the counter lambda reads it on every query.
    bool busy_ = false;

    // An empty host keeps the builds in this process, the only place where the scripted clock and
    // counters apply.
    static Outcome RunHere(const QStringList& args) { return RunCli(args, {kBin}, QString()); }

private:
    // Accumulates across queries and runs within one test, starting from all zero; the lambda
    // returns it by value.
    API::KernelCounters kernel_{};
    int64_t (*spinCalls_)() = nullptr;
    // The call count at the last reading, so only calls made since then add time.
    int64_t seen_ = 0;
    uint64_t state_ = 1;
    int64_t counter_ = 0;
};

// Two copies of the built library: with --runs and without it (on a budget), at two
// lengths, never slower or faster, and the JSON document holds every block.
TEST_F(ScriptedClock, TwoCopiesOfTheBuiltLibraryAreNeverSlowerOrFaster) {
    // A copy under another name gives two distinct files built from the same code, so any verdict
    // other than same or unclear would come from measurement alone.
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("copy.so"));
    ASSERT_TRUE(QFile::copy(kBin + QStringLiteral("/libcorvexa.so"), other));
    // The comparison runs once with a fixed number of runs and once limited by a budget, and the
    // checks below must hold for both.
    for (const QStringList& count :
         {QStringList{QStringLiteral("--runs"), QStringLiteral("30")},
          QStringList{QStringLiteral("--budget"), QStringLiteral("1")}}) {
        const Outcome o =
            RunHere(QStringList{QStringLiteral("--json"), QStringLiteral("--compare"), other,
                                QStringLiteral("--length"), QStringLiteral("4,8"), kSample} +
                    count);
        ASSERT_EQ(o.status, Cli::kOk) << o.err.toStdString();
        const QJsonObject document = ParseJson(o.out);
        EXPECT_EQ(document[QStringLiteral("schemaVersion")].toInt(), 2);
        EXPECT_EQ(document[QStringLiteral("other")].toString(), other);
        // No --threshold is given, so this is the runner's default of 2 %, the same figure the
        // gate messages quote as "beyond 2%".
        EXPECT_EQ(document[QStringLiteral("threshold")].toDouble(), 0.02);
        const QJsonArray entries = document[QStringLiteral("pictures")].toArray();
        // Lengths 4 and 8 on one picture give two entries, in the order the lengths were listed.
        ASSERT_EQ(entries.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject p = entries[i].toObject();
            EXPECT_EQ(p[QStringLiteral("lineLength")].toInt(), i == 0 ? 4 : 8);
            const QString verdict = p[QStringLiteral("verdict")].toString();
            // Identical code draws its times from one distribution, so the verdict may be same or
            // unclear but never slower or faster.
            EXPECT_TRUE(verdict == QStringLiteral("same") || verdict == QStringLiteral("unclear"))
                << verdict.toStdString();
            const QJsonArray blocks = p[QStringLiteral("blocks")].toArray();
            ASSERT_GE(blocks.size(), 16);
            int counted = 0;
            // Each block holds one time more than it counts; summed over all blocks, the counted
            // times must equal those of A and B together, so 16 blocks of three times each would
            // account for 32 runs.
            for (const QJsonValue& b : blocks)
                counted += int(b.toObject()[QStringLiteral("times")].toArray().size()) - 1;
            EXPECT_EQ(counted,
                      p[QStringLiteral("times")].toArray().size() +
                          p[QStringLiteral("other")][QStringLiteral("times")].toArray().size());
            if (count[0] == QStringLiteral("--runs")) {
                // With --runs the count is exact; under a budget the number of runs is left to the
                // runner.
                EXPECT_EQ(p[QStringLiteral("times")].toArray().size(), 30);
            }
            const double ratio = p[QStringLiteral("ratio")].toDouble();
            const QJsonArray interval = p[QStringLiteral("interval")].toArray();
            ASSERT_EQ(interval.size(), 2);
            // The reported ratio must lie inside its own interval.
            EXPECT_LE(interval[0].toDouble(), ratio);
            EXPECT_GE(interval[1].toDouble(), ratio);
            const QJsonObject look = p[QStringLiteral("difference")].toObject();
            // The results of the two copies agree everywhere: no pixel differs among the 800 x 600
            // compared.
            EXPECT_EQ(look[QStringLiteral("differing")].toInt(), 0);
            EXPECT_EQ(look[QStringLiteral("pixels")].toInt(), 800 * 600);
        }
        const QJsonObject summary = document[QStringLiteral("summary")].toObject();
        // Two cases: one picture times two lengths.
        EXPECT_EQ(summary[QStringLiteral("cases")].toInt(), 2);
        EXPECT_NE(summary[QStringLiteral("verdict")].toString(), QStringLiteral("slower"));
        EXPECT_NE(summary[QStringLiteral("verdict")].toString(), QStringLiteral("faster"));
    }
}

// A build 20 % slower is called slower and fails the gate at 10 %, not at 30 %; too few
// rounds leave the gate undecided, which does not fail.
TEST_F(ScriptedClock, TwentyPercentSlowerFailsTheGate) {
    const QString slow = kStandInSpin20Dir + QStringLiteral("/libcorvexa.so");
    const Outcome failed =
        RunHere({QStringLiteral("--compare"), slow, QStringLiteral("--fail-if-slower"),
                 QStringLiteral("10"), QStringLiteral("--fail-if-look-changed"), kSample});
    // The 20 % slower build exceeds the 10 % gate, so the status is kSlower; the output line and
    // the error text both name the gate.
    EXPECT_EQ(failed.status, Cli::kSlower) << failed.err.toStdString();
    EXPECT_TRUE(failed.out.contains(QStringLiteral(": slower (beyond 10%: the gate fails)")))
        << failed.out.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("slower than A by more than 10%")))
        << failed.err.toStdString();

    const Outcome passed =
        RunHere({QStringLiteral("--compare"), slow, QStringLiteral("--fail-if-slower"),
                 QStringLiteral("30"), kSample});
    // The same slowdown is under a 30 % gate: still called slower against the default 2 %
    // threshold, but the status is kOk.
    EXPECT_EQ(passed.status, Cli::kOk) << passed.err.toStdString();
    EXPECT_TRUE(passed.out.contains(QStringLiteral(": slower (beyond 2%; the gate at 30% passes)")))
        << passed.out.toStdString();

    // Two rounds decide nothing: unclear, and the gate says so instead of failing.
    const Outcome undecided =
        RunHere({QStringLiteral("--compare"), slow, QStringLiteral("--runs"), QStringLiteral("8"),
                 QStringLiteral("--fail-if-slower"), QStringLiteral("10"), kSample});
    // An undecided gate leaves the status kOk and explains itself in both the output and the error
    // text.
    EXPECT_EQ(undecided.status, Cli::kOk) << undecided.err.toStdString();
    EXPECT_TRUE(
        undecided.out.contains(QStringLiteral(": unclear (the gate at 10% could not decide")))
        << undecided.out.toStdString();
    EXPECT_TRUE(undecided.err.contains(QStringLiteral("the gate at 10% could not decide on ")))
        << undecided.err.toStdString();
}

// On a machine that keeps the effect's threads waiting, every block is measured again
// until the budget ends; the verdict is unclear and names the busy machine in the text
// and the JSON document (the report shows the same words), and the gate does not fail.
TEST_F(ScriptedClock, ABusyMachineIsNamedAsTheReason) {
    // Set before running, so every counter query from here on reports the machine as half busy and
    // the effect's threads as waiting.
    busy_ = true;
    const QStringList compare{QStringLiteral("--compare"),
                              kStandInSpin20Dir + QStringLiteral("/libcorvexa.so"),
                              QStringLiteral("--budget"),
                              QStringLiteral("0.5"),
                              QStringLiteral("--fail-if-slower"),
                              QStringLiteral("5"),
                              kSample};
    // The 50 % follows from the counter script: 10 ms busy out of each 20 ms of machine time.
    const QString reason =
        QStringLiteral("the machine was busy: other work held 50 % of the cores");
    const Outcome text = RunHere(compare);
    EXPECT_EQ(text.status, Cli::kOk) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("unclear (the gate at 5% could not decide: ") +
                                  reason + QStringLiteral(")")))
        << text.out.toStdString();
    // Every block was spoiled and measured again until the budget ended, so A is left with no
    // counted run.
    EXPECT_TRUE(text.out.contains(QStringLiteral("A: no counted run"))) << text.out.toStdString();

    // The clock state is not reset between the two runs, so the JSON run draws later steps of the
    // same sequence and still sees the machine as busy throughout.
    const Outcome json = RunHere(QStringList{QStringLiteral("--json")} + compare);
    EXPECT_EQ(json.status, Cli::kOk) << json.err.toStdString();
    const QJsonObject p = ParseJson(json.out)[QStringLiteral("pictures")].toArray()[0].toObject();
    EXPECT_EQ(p[QStringLiteral("verdict")].toString(), QStringLiteral("unclear"));
    EXPECT_TRUE(p[QStringLiteral("machineBusy")].toBool());
    // The share is 10 / 20 = 0.5 from the counter script, allowed to differ by 0.01.
    EXPECT_NEAR(p[QStringLiteral("othersShare")].toDouble(), 0.5, 0.01);
    EXPECT_TRUE(p[QStringLiteral("verdictText")].toString().contains(reason));
    const QJsonArray blocks = p[QStringLiteral("blocks")].toArray();
    ASSERT_FALSE(blocks.isEmpty());
    // Every block is flagged, and the count of interfered blocks equals the number of blocks.
    EXPECT_EQ(p[QStringLiteral("interfered")].toInt(), blocks.size());
    for (const QJsonValue& b : blocks)
        EXPECT_TRUE(b.toObject()[QStringLiteral("interfered")].toBool());
}

TEST(CliCompare, OneInvertedPixelIsCountedDrawnAndFailsTheGate) {
    QTemporaryDir dir;
    const QString diff = dir.filePath(QStringLiteral("diff.png"));
    // A is the library from kStandInCopyDir and B the one from kStandInInvertOneDir, so the
    // builds' results differ in one pixel.
    const QStringList builds{
        QStringLiteral("--runs"),    QStringLiteral("8"),
        QStringLiteral("--library"), kStandInCopyDir + QStringLiteral("/libcorvexa.so"),
        QStringLiteral("--compare"), kStandInInvertOneDir + QStringLiteral("/libcorvexa.so")};
    const Outcome o = RunCli(builds + QStringList{QStringLiteral("--diff"), diff, kSample});
    ASSERT_EQ(o.status, Cli::kOk) << o.err.toStdString();
    // 1 of 800 x 600 = 480,000 pixels is 0.000208 %, printed to four decimal places as 0.0002%.
    EXPECT_TRUE(o.out.contains(QStringLiteral(", 1 of 480000 pixels differ (0.0002%)")))
        << o.out.toStdString();

    const QImage picture(diff);
    ASSERT_EQ(picture.size(), QSize(800, 600));
    int lit = 0;
    // Counts every pixel of the difference picture that is not black; only the one differing pixel
    // may be lit.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) lit += picture.pixelColor(x, y) != Qt::black;
    EXPECT_EQ(lit, 1);
    // The check reads pixel (0,0), so that is where the differing pixel is expected; it must reach
    // grey level 88 or more however small the difference is.
    EXPECT_GE(qGray(picture.pixel(0, 0)), 88) << "even a difference of one level stands out";

    const Outcome gated =
        RunCli(builds + QStringList{QStringLiteral("--fail-if-look-changed"), kSample});
    // The same builds with the look gate give kLookChanged; with no --length the message names
    // line length 8.
    EXPECT_EQ(gated.status, Cli::kLookChanged);
    EXPECT_TRUE(gated.err.contains(QStringLiteral("the look changed on ") + kSample +
                                   QStringLiteral(" at line length 8: 1 of 480000 pixels differ")))
        << gated.err.toStdString();
}

TEST(CliCompare, AFailingBuildStopsThatPicturesComparison) {
    // A is the real library, which does not read the stand-ins' variable.
    const ScopedEnvironment failing("STANDIN_STATUS", QByteArray::number(CORVEXA_ERR_LINE_LENGTH));
    const Outcome o =
        RunCli({QStringLiteral("--compare"),
                kStandInInvertOneDir + QStringLiteral("/libcorvexa.so"), kSample, kSample});
    EXPECT_EQ(o.status, Cli::kEffectFailed);
    EXPECT_EQ(o.out.toStdString(), "");
    // The sample is given twice and each copy gets its own failure line naming B, so a failure
    // stops only that picture's comparison and the next picture is still tried.
    EXPECT_EQ(o.err.count(QStringLiteral(": the effect failed in B (")), 2) << o.err.toStdString();
    // The reason appears in words together with the numeric status, -8.
    EXPECT_TRUE(o.err.contains(QStringLiteral("the line length was not accepted (status -8)")));
}

// A build that crashes or hangs at line length 13, run at lengths 8 and 13 over two
// pictures: each picture gets a failure line naming the signal or the limit and the length,
// in text and in JSON, the exit status says so, and the second picture still runs (in a
// new host) after the first one's failure.
struct HardFailureCase {
    // Used as the test's name suffix, so it must be unique and a valid identifier.
    const char* name;
    QString library;
    // Arguments appended after the pictures, such as the time limit for the hanging build.
    QStringList extra;
    // The words expected after "the effect" in each failure line.
    const char* words;
    // The value expected in the failure object's "kind" field, "crash" or "hang".
    const char* kind;
};

class HardFailure : public ::testing::TestWithParam<HardFailureCase> {};

TEST_P(HardFailure, IsReportedPerPictureAndTheRunGoesOn) {
    const HardFailureCase c = GetParam();
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(QImage(QSize(37, 21), QImage::Format_RGB888).save(small));
    // Lengths 8 and 13 over both pictures: length 8 runs normally, and length 13 is where the
    // build crashes or hangs.
    const QStringList args =
        QStringList{QStringLiteral("--library"), c.library, QStringLiteral("--length"),
                    QStringLiteral("8,13"),      kSample,   small} +
        c.extra;
    // The failure text shared by the error lines and the JSON errors; its leading ": " is dropped
    // where the JSON form is compared.
    const QString line =
        QStringLiteral(": the effect %1 at line length 13").arg(QLatin1String(c.words));

    const Outcome text = RunCli(args);
    // A crash and a hang both end with kEffectCrashed.
    EXPECT_EQ(text.status, Cli::kEffectCrashed) << text.err.toStdString();
    // Exactly two error lines, one per picture in input order, so the second picture did run after
    // the first one failed.
    EXPECT_EQ(text.err.toStdString(),
              ("tessorin-cli: " + kSample + line + "\n" + "tessorin-cli: " + small + line + "\n")
                  .toStdString());
    // One run per length by default, so each picture prints a single time line for length 8 and
    // none for length 13.
    EXPECT_EQ(text.out.count(QStringLiteral("算法用时 ")), 2) << "length 8 ran on both pictures";

    const Outcome json = RunCli(QStringList{QStringLiteral("--json")} + args);
    EXPECT_EQ(json.status, Cli::kEffectCrashed);
    const QJsonArray entries = ParseJson(json.out)[QStringLiteral("pictures")].toArray();
    // Two lengths for each of two pictures make four entries.
    ASSERT_EQ(entries.size(), 4) << "two lengths of two pictures";
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        // The test expects the failure object, naming length 13, on every entry of a picture,
        // including its length-8 entry that ran.
        const QJsonObject failure = entry[QStringLiteral("failure")].toObject();
        EXPECT_EQ(failure[QStringLiteral("kind")].toString(), QLatin1String(c.kind));
        EXPECT_EQ(failure[QStringLiteral("lineLength")].toInt(), 13);
        EXPECT_TRUE(entry[QStringLiteral("error")].toString().endsWith(line.mid(2)));
        const int length = entry[QStringLiteral("lineLength")].toInt();
        // Length 8 keeps its one time and length 13 has none.
        EXPECT_EQ(entry[QStringLiteral("times")].toArray().size(), length == 8 ? 1 : 0);
        // A crash carries the signal's name; a hang carries the time limit, 0.5 here, the value
        // given to --effect-timeout.
        if (failure[QStringLiteral("kind")] == QStringLiteral("crash"))
            EXPECT_EQ(failure[QStringLiteral("signalName")].toString(), QStringLiteral("SIGSEGV"));
        else EXPECT_EQ(failure[QStringLiteral("limit")].toDouble(), 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, HardFailure,
    ::testing::Values(HardFailureCase{"crash",
                                      kStandInCrashDir + QStringLiteral("/libcorvexa.so"),
                                      {},
                                      "crashed with signal 11 (SIGSEGV, Segmentation fault)",
                                      "crash"},
                      HardFailureCase{"hang",
                                      kStandInHangDir + QStringLiteral("/libcorvexa.so"),
                                      {QStringLiteral("--effect-timeout"), QStringLiteral("0.5")},
                                      "did not finish within 0.5 s",
                                      "hang"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under --compare a crash of B names B; the report shows the failure.
TEST(CliCompare, ACrashOfBIsNamedInTheLinesAndTheReport) {
    // The report is written into the scratch folder and read back to check that it shows the same
    // failure words as the error text.
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.html"));
    const QString crash = kStandInCrashDir + QStringLiteral("/libcorvexa.so");
    // Length 13 is given so that B crashes; with eight runs the failure comes before any
    // comparison can finish.
    const Outcome o = RunCli({QStringLiteral("--compare"), crash, QStringLiteral("--length"),
                              QStringLiteral("13"), QStringLiteral("--runs"), QStringLiteral("8"),
                              QStringLiteral("--report"), report, kSample});
    EXPECT_EQ(o.status, Cli::kEffectCrashed);
    // The error text names B and the path of its library.
    const QString words = QStringLiteral("the effect in B (%1) crashed with signal 11").arg(crash);
    EXPECT_TRUE(o.err.contains(words)) << o.err.toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll())
                    .contains(QStringLiteral("<p class=\"failure\">") + words));
}

// Runs the built program as a child process, with a non-ASCII output file name, and checks its
// printed lines and the written PNG.
TEST(CliProgram, RealRunPrintsTimesAndWritesThePng) {
    QTemporaryDir dir;
    const QString output = dir.filePath("结果.png");
    QProcess cli;
    StartCli(cli, {QStringLiteral("--runs"), QStringLiteral("3"), QStringLiteral("--output"),
                   output, kSample});
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three runs give three time lines plus one summary line; empty lines are skipped by the
    // split.
    ASSERT_EQ(lines.size(), 4);
    // A time line is the caption, a number with up to four decimals and "ms", and nothing else.
    const QRegularExpression caption(QStringLiteral("^算法用时 \\d+(\\.\\d{1,4})? ms$"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(caption.match(lines[i]).hasMatch()) << lines[i].toStdString();
    const QRegularExpression summary(
        QStringLiteral("^runs=3 min=([\\d.]+) median=([\\d.]+) max=([\\d.]+) ms size=800x600 "
                       "picture=.*sample.jpg$"));
    const auto m = summary.match(lines[3]);
    ASSERT_TRUE(m.hasMatch()) << lines[3].toStdString();
    // The summary's figures must be in order: min <= median <= max.
    EXPECT_LE(m.captured(1).toDouble(), m.captured(2).toDouble());
    EXPECT_LE(m.captured(2).toDouble(), m.captured(3).toDouble());

    // Reads the file's header, so the file is checked to be PNG data at the picture's full 800x600
    // size.
    QImageReader written(output);
    EXPECT_EQ(written.format(), "png");
    EXPECT_EQ(written.size(), QSize(800, 600));
}

// The HTML report of a real comparison, opened in a real browser: it draws something, no
// script complains, and it names nothing outside the file (its content policy would
// refuse any load, and the browser would say so in its console).
TEST(CliProgram, ReportRendersInABrowser) {
    // Fails instead of skipping when the browser is missing, since the test is meant to run
    // wherever setup was done.
    const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(browser.isEmpty()) << "chromium is installed by scripts/setup.sh";
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.html"));
    QProcess cli;
    StartCli(cli,
             {QStringLiteral("--library"), kStandInCopyDir + QStringLiteral("/libcorvexa.so"),
              QStringLiteral("--compare"), kStandInInvertOneDir + QStringLiteral("/libcorvexa.so"),
              QStringLiteral("--runs"), QStringLiteral("24"), QStringLiteral("--length"),
              QStringLiteral("6,8"), QStringLiteral("--report"), report, kSample});
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // Two lengths with two plots each give four SVG elements.
    EXPECT_EQ(html.count(QStringLiteral("<svg")), 4) << "two plots for each of two lengths";
    EXPECT_GE(html.count(QStringLiteral("src=\"data:image/png;base64,")), 7);
    // Matches any src or href whose value starts with something other than "data:" or "#", that
    // is, any reference outside the file.
    const QRegularExpression outside(QStringLiteral("(src|href)\\s*=\\s*\"(?!data:|#)"));
    EXPECT_FALSE(outside.match(html).hasMatch()) << outside.match(html).captured(0).toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));

    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    QProcess chromium;
    chromium.setProcessChannelMode(QProcess::MergedChannels);
    // Headless with a profile inside the scratch folder, so no existing profile is read or
    // changed; console messages go to stderr, merged with stdout for reading below.
    chromium.start(
        browser, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                  QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                  QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                  QStringLiteral("--window-size=1200,1600"),
                  QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"),
                  QStringLiteral("--screenshot=") + shot, QUrl::fromLocalFile(report).toString()});
    ASSERT_TRUE(chromium.waitForFinished(120000));
    const QString log = QString::fromUtf8(chromium.readAll());
    // Any console line at all counts as a complaint from the page.
    const QRegularExpression console(QStringLiteral("CONSOLE[^\\n]*"));
    EXPECT_FALSE(console.match(log).hasMatch()) << console.match(log).captured(0).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Refused to"))) << log.toStdString();

    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull()) << log.toStdString();
    QSet<QRgb> colours;
    int inked = 0;
    // Every second pixel in both directions, a quarter of the picture; for example, a 1200x1600
    // shot gives 480,000 samples, and at least 9,600 of them must be darker than grey 200.
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb p = picture.pixel(x, y);
            colours.insert(p);
            inked += qGray(p) < 200;
        }
    EXPECT_GT(colours.size(), 100) << "text, plots and pictures, not a blank page";
    EXPECT_GT(inked, picture.width() * picture.height() / 4 / 50);

    // Results that agree in every pixel: no crops of where they differ most, but words.
    StartCli(cli, {QStringLiteral("--library"), kStandInCopyDir + QStringLiteral("/libcorvexa.so"),
                   QStringLiteral("--compare"), kStandInCopyDir + QStringLiteral("/libcorvexa.so"),
                   QStringLiteral("--runs"), QStringLiteral("8"), QStringLiteral("--report"),
                   report, kSample});
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QFile same(report);
    ASSERT_TRUE(same.open(QIODevice::ReadOnly));
    const QString agreeing = QString::fromUtf8(same.readAll());
    EXPECT_TRUE(agreeing.contains(QStringLiteral("No pixel differs"))) << agreeing.toStdString();
    // With no differing pixel there are no crops, leaving exactly four embedded pictures.
    EXPECT_EQ(agreeing.count(QStringLiteral("src=\"data:image/png;base64,")), 4)
        << "the source, both results and their difference";
}

}  // namespace

namespace {

// ---- The locale's language ----

bool HasChinese(const QString& text) {
    // Counts only the CJK Unified Ideographs block, U+4E00 to U+9FFF; full-width punctuation alone
    // does not count as Chinese.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

struct LanguageCase {
    const char* name;
    QStringList args;
    // Whether the expected text is read from standard error instead of standard output.
    bool standardError;
    // Compared as UTF-8 with the captured text.
    const char* chinese;  // a piece of the output under zh_CN
    const char* english;  // the same piece under C
};

// Each case is paired with a flag for the locale: true runs under zh_CN.UTF-8, false under C.
class CliLanguage : public ::testing::TestWithParam<std::tuple<LanguageCase, bool>> {};

// Under zh_CN what the program prints for people is Chinese, under C there is no Chinese.
TEST_P(CliLanguage, ChineseUnderAChineseLocaleEnglishOtherwise) {
    const auto& [c, chinese] = GetParam();
    QProcess cli;
    // The third argument sets the child's locale; the program chooses its language from it.
    StartCli(cli, c.args, chinese ? QStringLiteral("zh_CN.UTF-8") : QStringLiteral("C"));
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString shown = QString::fromUtf8(c.standardError ? cli.readAllStandardError()
                                                            : cli.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QString::fromUtf8(chinese ? c.chinese : c.english)))
        << shown.toStdString();
    // Under C there must be no Chinese at all, and under zh_CN at least some, whichever piece the
    // case checks.
    EXPECT_EQ(HasChinese(shown), chinese) << shown.toStdString();
}

// Combine runs each of the five cases under both locales, ten tests in all.
INSTANTIATE_TEST_SUITE_P(
    Texts, CliLanguage,
    ::testing::Combine(
        ::testing::Values(
            LanguageCase{"Help", {"--help"}, false, "用法：tessorin-cli", "usage: tessorin-cli"},
            LanguageCase{"HelpOptions", {"--help"}, false, "显示此说明", "show this text"},
            LanguageCase{"BadNumber",
                         {"--runs", "many", kSample},
                         true,
                         "--runs 需要 1 到 100000 之间的整数，而不是“many”。",
                         "--runs takes a whole number from 1 to 100000, not \"many\"."},
            // Qt's own parser error, from Qt's translations.
            LanguageCase{"UnknownOption", {"--bogus"}, true, "未知选项", "Unknown option"},
            LanguageCase{"MissingPicture",
                         {kSample + QStringLiteral(".missing")},
                         true,
                         "文件不存在。",
                         "The file does not exist."}),
        ::testing::Bool()),
    [](const auto& info) {
        // The case's name with a locale suffix keeps the ten test names distinct.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_zh_CN" : "_C");
    });

}  // namespace
