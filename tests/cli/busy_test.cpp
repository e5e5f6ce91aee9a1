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

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standin.h"

namespace {

const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);

// A child process that spins on one core at the given niceness until destroyed.
class Spinner {
public:
    Spinner(int cpu, int niceness) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        ::setpriority(PRIO_PROCESS, 0, niceness);
        for (;;) asm volatile("" ::: "memory");  // spins without giving the core away
    }
    ~Spinner() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The first core this process may run on; -1 when it may run on fewer than two.
int FirstOfTwoCores() {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return -1;
}

QJsonObject CompareWithTheSlowerBuild(const QStringList& extra) {
    QProcess cli;
    cli.start(kBin + QStringLiteral("/tessorin-cli"),
              QStringList{QStringLiteral("--json"), QStringLiteral("--compare"),
                          kStandInSpin20Dir + QStringLiteral("/libcorvexa.so")} +
                  extra + QStringList{kSample});
    EXPECT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QJsonDocument document = QJsonDocument::fromJson(cli.readAllStandardOutput());
    return document[QStringLiteral("pictures")].toArray()[0].toObject();
}

TEST(CompareOnABusyMachine, TwentyPercentSlowerIsStillSlower) {
    const int cpu = FirstOfTwoCores();
    if (cpu < 0) GTEST_SKIP() << "needs two cores";
    {
        const Spinner background(cpu, 19);
        ASSERT_TRUE(background.Running());
        const QJsonObject p = CompareWithTheSlowerBuild({});
        EXPECT_EQ(p[QStringLiteral("verdict")].toString(), QStringLiteral("slower"))
            << p[QStringLiteral("verdictText")].toString().toStdString();
        const double ratio = p[QStringLiteral("ratio")].toDouble();
        EXPECT_GT(ratio, 1.1);
        EXPECT_LT(ratio, 1.3);
    }
    {
        const Spinner rival(cpu, 0);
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
