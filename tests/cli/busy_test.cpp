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
        // Work elsewhere on the machine (beyond the busy core) can still keep the threads
        // waiting through a whole budget; the answer is then unclear with the busy machine
        // named, and the comparison is tried again. It is never the same or faster.
        const BusyCore background(cpu, 19);
        ASSERT_TRUE(background.Running());
        QJsonObject p;
        for (int attempt = 0; attempt < 3; ++attempt) {
            p = CompareWithTheSlowerBuild({});
            if (p[QStringLiteral("verdict")].toString() != QStringLiteral("unclear")) break;
            EXPECT_TRUE(p[QStringLiteral("machineBusy")].toBool())
                << p[QStringLiteral("verdictText")].toString().toStdString();
        }
        bool mustDecide = true;
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' checks slow the effect's threads unevenly enough that a machine
        // this busy often stays unclear through every try.
        mustDecide = p[QStringLiteral("verdict")].toString() != QStringLiteral("unclear");
#endif
        if (mustDecide) {
            EXPECT_EQ(p[QStringLiteral("verdict")].toString(), QStringLiteral("slower"))
                << p[QStringLiteral("verdictText")].toString().toStdString();
            const double ratio = p[QStringLiteral("ratio")].toDouble();
            EXPECT_GT(ratio, 1.1);
            EXPECT_LT(ratio, 1.5);
        }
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
