// How far the verdicts of `tessorin-cli --compare` can be trusted: runs the same comparison
// many times, one after another, optionally with another process keeping one core busy,
// and counts the verdicts, the gate's exits and the ratios of the clear ones.
//
//   bench_compare_verdicts [--times N] [--busy | --busy-nice] OTHER [-- CLI-OPTIONS...]
//
// OTHER is B (A is the built library). Options after "--" go to every run of the runner
// (for instance --length 8,20 or --fail-if-slower 2); the picture is the sample unless
// they name one. Run it under the machine lock: the figures are only as quiet as the box.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <memory>

#include "busycore.h"

namespace {

const QString kSample = QStringLiteral(TESSORIN_SOURCE_DIR "/resources/sample.jpg");
const QString kBin = QStringLiteral(TESSORIN_BIN_DIR);

int Usage(QTextStream& err) {
    err << "usage: bench_compare_verdicts [--times N] [--busy | --busy-nice] OTHER "
           "[-- CLI-OPTIONS...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList args = app.arguments().mid(1);
    int times = 20;
    int niceness = -1;  // no busy core
    QString other;
    QStringList extra;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QStringLiteral("--")) {
            extra = args;
            break;
        }
        if (a == QStringLiteral("--times") && !args.isEmpty()) times = args.takeFirst().toInt();
        else if (a == QStringLiteral("--busy")) niceness = 0;
        else if (a == QStringLiteral("--busy-nice")) niceness = 19;
        else if (other.isEmpty() && !a.startsWith(QLatin1Char('-'))) other = a;
        else return Usage(err);
    }
    if (other.isEmpty() || times < 1) return Usage(err);
    const bool namesPicture = std::any_of(extra.begin(), extra.end(), [](const QString& e) {
        return !e.startsWith(QLatin1Char('-')) && e.contains(QLatin1Char('.'));
    });

    std::unique_ptr<BusyCore> busy;
    if (niceness >= 0) {
        const int cpu = BusyCore::FirstOfTwoCores();
        if (cpu < 0) {
            err << "--busy needs two cores\n";
            return 2;
        }
        busy = std::make_unique<BusyCore>(cpu, niceness);
    }

    std::map<QString, int> verdicts;
    int gateFailed = 0, cases = 0;
    double lowest = 1e9, highest = 0, longest = 0;
    for (int i = 0; i < times; ++i) {
        QProcess cli;
        QElapsedTimer wall;
        wall.start();
        cli.start(kBin + QStringLiteral("/tessorin-cli"),
                  QStringList{QStringLiteral("--json"), QStringLiteral("--compare"), other} +
                      extra + (namesPicture ? QStringList{} : QStringList{kSample}));
        if (!cli.waitForFinished(600000)) {
            err << "the runner did not finish\n";
            return 1;
        }
        const double seconds = wall.elapsed() / 1000.0;
        longest = std::max(longest, seconds);
        gateFailed += cli.exitCode() == 7;
        const QJsonArray pictures =
            QJsonDocument::fromJson(cli.readAllStandardOutput())[QStringLiteral("pictures")]
                .toArray();
        for (const QJsonValue& value : pictures) {
            const QJsonObject p = value.toObject();
            const QString verdict = p[QStringLiteral("verdict")].toString();
            const double ratio = p[QStringLiteral("ratio")].toDouble();
            const QJsonArray interval = p[QStringLiteral("interval")].toArray();
            ++verdicts[verdict];
            ++cases;
            if (verdict != QStringLiteral("unclear")) {
                lowest = std::min(lowest, ratio);
                highest = std::max(highest, ratio);
            }
            out << QStringLiteral(
                       "%1 length %2: %3 ratio %4 [%5, %6], %7 blocks measured "
                       "again, others %8 %, exit %9, %10 s: %11\n")
                       .arg(i, 2)
                       .arg(p[QStringLiteral("lineLength")].toInt())
                       .arg(verdict, -7)
                       .arg(ratio, 0, 'f', 4)
                       .arg(interval.isEmpty() ? 0.0 : interval[0].toDouble(), 0, 'f', 4)
                       .arg(interval.isEmpty() ? 0.0 : interval[1].toDouble(), 0, 'f', 4)
                       .arg(p[QStringLiteral("interfered")].toInt())
                       .arg(100 * p[QStringLiteral("othersShare")].toDouble(), 0, 'f', 0)
                       .arg(cli.exitCode())
                       .arg(seconds, 0, 'f', 1)
                       .arg(p[QStringLiteral("verdictText")].toString());
            out.flush();
        }
    }
    out << "cases " << cases << ":";
    for (const auto& [verdict, count] : verdicts) out << " " << verdict << " " << count;
    out << "; exit 7 in " << gateFailed << " of " << times << " runs";
    if (highest > 0)
        out << "; clear ratios " << QString::number(lowest, 'f', 4) << " to "
            << QString::number(highest, 'f', 4);
    out << "; longest run " << QString::number(longest, 'f', 1) << " s\n";
    return 0;
}
