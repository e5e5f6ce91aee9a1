// The real runner with one core kept busy by another process. Work that gives way to the
// effect's threads spoils a few blocks, which are measured again, and a build 20 % slower
// is still called slower; work that holds its core as firmly as the effect's threads hold
// theirs keeps them waiting throughout, and the answer is then slower or unclear with the
// busy machine named, never the same or faster.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "busycore.h"
#include "clichild.h"
#include "standin.h"

namespace {

const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);

QJsonObject CompareWithTheSlowerBuild(const QStringList& extra) {
    QProcess cli;
    StartCli(cli, QStringList{QStringLiteral("--json"), QStringLiteral("--compare"),
                              kStandInSpin20Dir + QStringLiteral("/libcorvexa.so")} +
                      extra + QStringList{kSample});
    EXPECT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QJsonDocument document = QJsonDocument::fromJson(cli.readAllStandardOutput());
    return document[QStringLiteral("pictures")].toArray()[0].toObject();
}

TEST(CompareOnABusyMachine, TwentyPercentSlowerIsStillSlower) {
    const int cpu = BusyCore::FirstOfTwoCores();
    if (cpu < 0) GTEST_SKIP() << "needs two cores";
    {
        const BusyCore background(cpu, 19);
        ASSERT_TRUE(background.Running());
        const QJsonObject p = CompareWithTheSlowerBuild({});
        EXPECT_EQ(p[QStringLiteral("verdict")].toString(), QStringLiteral("slower"))
            << p[QStringLiteral("verdictText")].toString().toStdString();
        const double ratio = p[QStringLiteral("ratio")].toDouble();
        EXPECT_GT(ratio, 1.1);
        EXPECT_LT(ratio, 1.5);
    }
    {
        const BusyCore rival(cpu, 0);
        ASSERT_TRUE(rival.Running());
        const QJsonObject p =
            CompareWithTheSlowerBuild({QStringLiteral("--budget"), QStringLiteral("2")});
        const QString verdict = p[QStringLiteral("verdict")].toString();
        const std::string text = p[QStringLiteral("verdictText")].toString().toStdString();
        EXPECT_TRUE(verdict == QStringLiteral("slower") || verdict == QStringLiteral("unclear"))
            << text;
        if (verdict == QStringLiteral("unclear")) {
            EXPECT_TRUE(p[QStringLiteral("machineBusy")].toBool()) << text;
        }
    }
}

}  // namespace
