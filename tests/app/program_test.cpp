// The real program started as a child process.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(Program, WithoutTheEffectLibraryReportsWhatWasMissingAndExitsWithStatus1) {
    // The program alone in a folder, without libcorvexa.so beside it.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("tessorin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSORIN_BIN_DIR "/tessorin"), program));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(60'000)) << "the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString report = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(report.contains(QStringLiteral("libcorvexa.so"))) << report.toStdString();
    EXPECT_TRUE(report.contains(folder.path())) << report.toStdString();
}

}  // namespace
