// The conformance check: the real library keeps every promise, and each stand-in that
// breaks one promise is named by the check for exactly that promise. Two faults show in
// more than one check, as they should: results that change from call to call fail every
// comparison of results, and a write into row padding is also a write outside the row
// where the row ends at a guard page.
#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include "clichild.h"
#include "clirunner.h"
#include "conformance.h"

namespace {

const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);
const QString kBreakers = QStringLiteral(STANDIN_DIR "/promises/");

// Kept in the order the report prints its held lines, because the keeps-all test compares the two
// joined lists as strings; the 11 entries match the summary's count.
const QStringList kAllChecks = {"loads",
                                "source-untouched",
                                "padding-untouched",
                                "stays-in-rows",
                                "errors-write-nothing",
                                "deterministic",
                                "threads",
                                "in-place",
                                "tiny-sizes",
                                "odd-strides",
                                "unaligned-pointers"};

// broken maps each check name to the rest of its line, while held keeps output order so it can be
// compared with kAllChecks.
struct Report {
    bool allHeld = false;
    QString text;
    QMap<QString, QString> broken;  // check name → what was seen
    QStringList held;
};

// Runs the conformance check on the library, collects its whole report in text, and then sorts
// each result line into held or broken.
Report Check(const QString& library, int timeoutMs = 5'000) {
    Report report;
    QTextStream out(&report.text);
    report.allHeld = Cli::RunConformance(library, timeoutMs, out);
    // QTextStream buffers, so without this flush the last lines would be missing from report.text
    // when it is parsed.
    out.flush();
    // For example, "BROKEN in-place in place gave another result" yields BROKEN, the check name
    // in-place, and the rest as what was seen. Summary lines do not match and are skipped.
    static const QRegularExpression line(QStringLiteral("^(held|BROKEN) +(\\S+) +(.*)$"));
    for (const QString& l : report.text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch()) continue;
        if (m.captured(1) == QStringLiteral("held")) report.held << m.captured(2);
        else report.broken[m.captured(2)] = m.captured(3);
    }
    return report;
}

TEST(Conformance, StandInKeepingEveryPromisePasses) {
    const Report r = Check(kBreakers + QStringLiteral("keeps-all/libpromise_breaker.so"));
    EXPECT_TRUE(r.allHeld) << r.text.toStdString();
    EXPECT_EQ(r.held.join(' ').toStdString(), kAllChecks.join(' ').toStdString());
    EXPECT_TRUE(r.text.contains(QStringLiteral("All 11 promises held."))) << r.text.toStdString();
}

struct BreakerCase {
    const char* variant;
    const char* check;     // the promise the stand-in breaks
    const char* seenPart;  // a piece of what the check reports
    // Checks that fail as a side effect of the same fault, on top of check.
    QStringList alsoBroken;
};

class Breakers : public ::testing::TestWithParam<BreakerCase> {};

TEST_P(Breakers, NamedByTheCheck) {
    const BreakerCase c = GetParam();
    // The 3,000 ms limit is what the hangs-on-1x1 case expects to read back as "no answer within
    // 3000 ms".
    const Report r =
        Check(kBreakers + QString::fromLatin1(c.variant) + QStringLiteral("/libpromise_breaker.so"),
              3'000);
    EXPECT_FALSE(r.allHeld);
    const QString check = QString::fromLatin1(c.check);
    // ASSERT stops here, so the lookup below only runs for a check that is present.
    ASSERT_TRUE(r.broken.contains(check)) << r.text.toStdString();
    EXPECT_TRUE(r.broken[check].contains(QString::fromUtf8(c.seenPart))) << r.text.toStdString();
    // Both lists are sorted before joining, so the comparison ignores order and demands exactly
    // the expected set, no more and no fewer.
    QStringList expected = c.alsoBroken;
    expected << check;
    expected.sort();
    QStringList broken = r.broken.keys();
    broken.sort();
    EXPECT_EQ(broken.join(' ').toStdString(), expected.join(' ').toStdString())
        << r.text.toStdString();
    // Every check must appear exactly once, either held or broken.
    EXPECT_EQ(r.held.size() + r.broken.size(), kAllChecks.size()) << r.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    OnePromiseEach, Breakers,
    ::testing::Values(
        BreakerCase{"breaks-source", "source-untouched", "1 byte of the source changed", {}},
        BreakerCase{"breaks-padding",
                    "padding-untouched",
                    "padding byte 0",
                    {"stays-in-rows", "odd-strides"}},
        BreakerCase{"reads-before-row", "stays-in-rows", "read memory just before the pixels", {}},
        BreakerCase{"wrong-status", "errors-write-nothing", "expected CORVEXA_ERR_CHANNELS", {}},
        BreakerCase{"writes-on-error",
                    "errors-write-nothing",
                    "with lineLength 0: 1 byte of the destination changed",
                    {}},
        BreakerCase{"nondeterministic",
                    "deterministic",
                    "call 2 gave another result",
                    {"threads", "in-place", "odd-strides", "unaligned-pointers"}},
        BreakerCase{"thread-unsafe", "threads", "than the same picture run alone", {}},
        BreakerCase{"in-place-unsafe", "in-place", "in place gave another result", {}},
        BreakerCase{"hangs-on-1x1", "tiny-sizes", "no answer within 3000 ms", {}},
        BreakerCase{"crashes-on-Nx1", "tiny-sizes", "crashed: signal 11 (SIGSEGV", {}},
        BreakerCase{"odd-stride-slip", "odd-strides", "source Stride 115", {}},
        BreakerCase{
            "unaligned-slip", "unaligned-pointers", "another result than with aligned", {}}),
    [](const ::testing::TestParamInfo<BreakerCase>& info) {
        // Turns a variant such as hangs-on-1x1 into hangs_on_1x1, because test names allow only
        // letters, digits and underscores.
        return QString::fromLatin1(info.param.variant)
            .replace(QLatin1Char('-'), QLatin1Char('_'))
            .toStdString();
    });

// The program itself on the real library, on a stand-in that breaks a promise, and on a
// file that is not there.
TEST(Conformance, ProgramExitStatuses) {
    struct Case {
        QStringList args;
        int status;
        const char* outPart;
    };
    // in-place-unsafe breaks exactly one promise, so the summary must read 1 of 11.
    const QString broken = kBreakers + QStringLiteral("in-place-unsafe/libpromise_breaker.so");
    // The first run has no --library and is expected to hold all promises. The last run's empty
    // outPart always matches, so only its exit status is checked.
    for (const Case& c :
         {Case{{"--check"}, Cli::kOk, "All 11 promises held."},
          Case{{"--check", "--library", broken}, Cli::kContractBroken, "1 of 11 promises broken."},
          Case{{"--check", "--library", "/nonexistent/libx.so"}, Cli::kLibraryNotLoadable, ""}}) {
        QProcess cli;
        // Runs under C.UTF-8, so the output text is the English these fragments are written in.
        StartCli(cli, c.args);
        // Allows up to 300,000 ms, five minutes, for a full conformance run in a child process.
        ASSERT_TRUE(cli.waitForFinished(300'000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        EXPECT_EQ(cli.exitCode(), c.status) << c.args.join(' ').toStdString() << "\n"
                                            << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.outPart))) << out.toStdString();
    }
}

}  // namespace
