// The command-line runner: its exit statuses, and one real run of the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "clirunner.h"
#include "corvexa.h"
#include "standin.h"

namespace {

const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);

struct StatusCase {
    const char* name;
    QStringList args;  // "{tmp}" stands for a scratch folder
    bool libraryPresent;
    int status;
    const char* errPart;  // a piece of the error output, empty for none expected
};

class StatusTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTable, ExitStatusAndMessage) {
    const StatusCase c = GetParam();
    QTemporaryDir dir;
    QStringList args;
    for (QString a : c.args) args << a.replace(QStringLiteral("{tmp}"), dir.path());
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const int status = Cli::Run(args, {c.libraryPresent ? kBin : dir.path()}, out, err);
    out.flush();
    err.flush();
    EXPECT_EQ(status, c.status) << errText.toStdString();
    if (*c.errPart) EXPECT_TRUE(errText.contains(QString::fromUtf8(c.errPart))) << errText.toStdString();
    else EXPECT_TRUE(errText.isEmpty()) << errText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTable,
    ::testing::Values(
        StatusCase{"help", {"--help"}, true, Cli::kOk, ""},
        StatusCase{"two_runs", {"--runs", "2", "--length=4", kSample}, true, Cli::kOk, ""},
        StatusCase{"no_picture", {}, true, Cli::kUsage, "usage:"},
        StatusCase{"two_pictures", {kSample, kSample}, true, Cli::kUsage, "Only one"},
        StatusCase{"runs_zero", {"--runs", "0", kSample}, true, Cli::kUsage, "--runs"},
        StatusCase{"length_not_a_number", {"--length", "abc", kSample}, true, Cli::kUsage, "--length"},
        StatusCase{"length_too_long", {"--length", "257", kSample}, true, Cli::kUsage, "--length"},
        StatusCase{"option_without_value", {kSample, "--output"}, true, Cli::kUsage, "Missing value"},
        StatusCase{"unknown_option", {"--fast", kSample}, true, Cli::kUsage, "Unknown option"},
        StatusCase{"dash_dash_ends_the_options", {"--", "-none.jpg"}, true, Cli::kPictureNotOpened, "-none.jpg"},
        StatusCase{"picture_missing", {"{tmp}/none.jpg"}, true, Cli::kPictureNotOpened, "No such file"},
        StatusCase{"picture_not_a_picture", {TESSORIN_SOURCE_DIR "/README.md"}, true, Cli::kPictureNotOpened, "not opened"},
        StatusCase{"library_missing", {kSample}, false, Cli::kLibraryNotLoadable, "libcorvexa.so"},
        StatusCase{"output_folder_missing", {"--output", "{tmp}/no/x.png", kSample}, true, Cli::kResultNotWritten, "not written"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliRun, FailedEffectPrintsNoTimeAndNamesTheReason) {
    ASSERT_TRUE(SetStandInStatus(kStandInCopyDir, CORVEXA_ERR_OUT_OF_MEMORY));
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const int status = Cli::Run({QStringLiteral("--runs"), QStringLiteral("3"), kSample},
                                {kStandInCopyDir}, out, err);
    SetStandInStatus(kStandInCopyDir, CORVEXA_OK);
    out.flush();
    err.flush();
    EXPECT_EQ(status, Cli::kEffectFailed);
    EXPECT_EQ(outText, QString()) << "no time for a failed run";
    EXPECT_EQ(errText, QStringLiteral("tessorin-cli: the effect failed: scratch memory could not "
                                      "be obtained (status -10)\n"));
}

TEST(CliProgram, RealRunPrintsTimesAndWritesThePng) {
    QTemporaryDir dir;
    const QString output = dir.filePath("结果.png");
    QProcess cli;
    cli.start(kBin + QStringLiteral("/tessorin-cli"),
              {QStringLiteral("--runs"), QStringLiteral("3"), QStringLiteral("--output"), output, kSample});
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QRegularExpression caption(QStringLiteral("^算法用时 \\d+(\\.\\d{1,4})? ms$"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(caption.match(lines[i]).hasMatch()) << lines[i].toStdString();
    const QRegularExpression summary(
        QStringLiteral("^runs=3 min=([\\d.]+) median=([\\d.]+) max=([\\d.]+) ms$"));
    const auto m = summary.match(lines[3]);
    ASSERT_TRUE(m.hasMatch()) << lines[3].toStdString();
    EXPECT_LE(m.captured(1).toDouble(), m.captured(2).toDouble());
    EXPECT_LE(m.captured(2).toDouble(), m.captured(3).toDouble());

    QImageReader written(output);
    EXPECT_EQ(written.format(), "png");
    EXPECT_EQ(written.size(), QSize(800, 600));
}

}  // namespace
