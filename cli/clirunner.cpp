#include "clirunner.h"

#include <algorithm>
#include <vector>

#include "cimage.h"
#include "effectrunner.h"

namespace Cli {

namespace {

constexpr int kDefaultLength = 8;
constexpr int kMaxRuns = 100000;

struct Options {
    int length = kDefaultLength;
    int runs = 1;
    QString output;
    QString picture;
    bool help = false;
};

// Parses the arguments; false with a message for anything it does not understand.
bool Parse(const QStringList& args, Options& options, QString& message) {
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString name = a, value;
        bool hasValue = false;
        if (a.startsWith(QStringLiteral("--")) && a.contains(QLatin1Char('='))) {
            name = a.section(QLatin1Char('='), 0, 0);
            value = a.section(QLatin1Char('='), 1);
            hasValue = true;
        }
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            options.help = true;
            continue;
        }
        if (name == QStringLiteral("--length") || name == QStringLiteral("--runs") ||
            name == QStringLiteral("--output")) {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    message = QStringLiteral("%1 needs a value.").arg(name);
                    return false;
                }
                value = args[++i];
            }
            if (name == QStringLiteral("--output")) {
                if (value.isEmpty()) {
                    message = QStringLiteral("--output needs a file name.");
                    return false;
                }
                options.output = value;
                continue;
            }
            bool ok = false;
            const int number = value.toInt(&ok);
            const bool length = name == QStringLiteral("--length");
            const int low = 1, high = length ? 256 : kMaxRuns;
            if (!ok || number < low || number > high) {
                message = QStringLiteral("%1 takes a whole number from %2 to %3, not \"%4\".")
                              .arg(name)
                              .arg(low)
                              .arg(high)
                              .arg(value);
                return false;
            }
            (length ? options.length : options.runs) = number;
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1 && a != QStringLiteral("--")) {
            message = QStringLiteral("Unknown option %1.").arg(a);
            return false;
        }
        if (a == QStringLiteral("--")) {
            positional += args.mid(i + 1);
            break;
        }
        positional << a;
    }
    if (options.help) return true;
    if (positional.size() != 1) {
        message = positional.isEmpty() ? QStringLiteral("No picture was given.")
                                       : QStringLiteral("Only one picture can be given.");
        return false;
    }
    options.picture = positional.first();
    return true;
}

const QString kUsageLine =
    QStringLiteral("usage: tessorin-cli [--length N] [--runs K] [--output FILE] PICTURE");

}  // namespace

QString HelpText() {
    return kUsageLine + QStringLiteral(
        "\n\n"
        "Opens PICTURE (any format the program reads, decided by content), runs the pencil-\n"
        "drawing effect over it K times and prints each run's time as the window's caption\n"
        "text, then one summary line: runs=K min=... median=... max=... ms\n"
        "\n"
        "  --length N     line length for the effect, 1 to 256 (default 8)\n"
        "  --runs K       number of runs, 1 to 100000 (default 1)\n"
        "  --output FILE  write the last result as PNG under exactly this name\n"
        "  --help         show this text\n"
        "\n"
        "The effect library libcorvexa.so is loaded from the program's folder or, when it\n"
        "is not there, from %1 relative to it (the library folder of an installation).\n"
        "\n"
        "Exit statuses:\n"
        "  0  success\n"
        "  2  usage error\n"
        "  3  the picture could not be opened (the reason is printed)\n"
        "  4  the effect library could not be loaded\n"
        "  5  the result could not be written\n"
        "  6  the effect reported a failure\n")
                          .arg(API::EffectLibrary::InstalledFolderFromProgram());
}

int Run(const QStringList& arguments, const QStringList& libraryFolders, QTextStream& out,
        QTextStream& err) {
    Options options;
    QString message;
    if (!Parse(arguments, options, message)) {
        err << "tessorin-cli: " << message << "\n" << kUsageLine << "\n";
        return kUsage;
    }
    if (options.help) {
        out << HelpText();
        return kOk;
    }

    Cimage src;
    QString reason;
    if (!src.LoadPictureFromFile(options.picture, &reason)) {
        err << "tessorin-cli: " << options.picture << " was not opened: " << reason << "\n";
        return kPictureNotOpened;
    }
    const std::shared_ptr<Cimage> dst = src.Clone();
    if (dst->Pointer() == nullptr) {
        err << "tessorin-cli: there is not enough memory for the result.\n";
        return kPictureNotOpened;
    }

    API::EffectLibrary library(libraryFolders);
    std::vector<API::TimeValue> times;
    times.reserve(static_cast<std::size_t>(options.runs));
    const QString point = QStringLiteral(".");
    try {
        for (int k = 0; k < options.runs; ++k) {
            const API::EffectRun run = API::RunEffect(library, src, *dst, options.length);
            if (run.status != CORVEXA_OK) {
                err << "tessorin-cli: the effect failed with status " << run.status << ".\n";
                return kEffectFailed;
            }
            times.push_back(run.elapsed);
            out << API::ElapsedCaption(run.elapsed, point) << "\n";
            out.flush();
        }
    } catch (const API::EffectLibraryError& e) {
        err << "tessorin-cli: " << QString::fromStdString(e.what()) << "\n";
        return kLibraryNotLoadable;
    }

    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    // The median of an even count is the mean of the middle two, to 0.0001 ms.
    const API::TimeValue median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    out << "runs=" << n << " min=" << API::FormatElapsed(times.front(), point)
        << " median=" << API::FormatElapsed(median, point)
        << " max=" << API::FormatElapsed(times.back(), point) << " ms\n";
    out.flush();

    if (!options.output.isEmpty() && !dst->SavePictureToFile(options.output, &reason)) {
        err << "tessorin-cli: " << options.output << " was not written: " << reason << "\n";
        return kResultNotWritten;
    }
    return kOk;
}

}  // namespace Cli
