#include "clirunner.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <vector>

#include "cimage.h"
#include "effectrunner.h"

namespace Cli {

namespace {

constexpr int kDefaultLength = 8;
constexpr int kMaxLength = 256;
constexpr int kMaxRuns = 100000;

// Every exit status and what it means, in the order --help lists them.
struct StatusMeaning {
    Status status;
    const char* meaning;
};
constexpr StatusMeaning kStatusMeanings[] = {
    {kOk, "success"},
    {kUsage, "usage error (a message and the usage line on stderr)"},
    {kPictureNotOpened, "the picture could not be opened (the reason is printed)"},
    {kLibraryNotLoadable, "the effect library could not be loaded"},
    {kResultNotWritten, "the result could not be written"},
    {kEffectFailed, "the effect reported a failure"},
};

// The options the runner understands; the parser and the help text both read this list.
struct OptionSet {
    QCommandLineOption length{QStringLiteral("length"),
                              QStringLiteral("line length for the effect, 1 to %1 (default %2)")
                                  .arg(kMaxLength)
                                  .arg(kDefaultLength),
                              QStringLiteral("N")};
    QCommandLineOption runs{QStringLiteral("runs"),
                            QStringLiteral("number of runs, 1 to %1 (default 1)").arg(kMaxRuns),
                            QStringLiteral("K")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("write the last result as PNG under exactly this "
                                             "name"),
                              QStringLiteral("FILE")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("show this text")};

    QList<QCommandLineOption> All() const { return {length, runs, output, help}; }
};

// "usage: tessorin-cli [--length N] … PICTURE": every option that takes a value.
QString UsageLine(const QList<QCommandLineOption>& options) {
    QString line = QStringLiteral("usage: tessorin-cli");
    for (const QCommandLineOption& option : options)
        if (!option.valueName().isEmpty())
            line += QStringLiteral(" [--%1 %2]").arg(option.names().constLast(), option.valueName());
    return line + QStringLiteral(" PICTURE");
}

// One line per option: its names, its value's name, then its description in a column.
QString OptionLines(const QList<QCommandLineOption>& options) {
    QStringList left;
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString entry = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty()) entry += QLatin1Char(' ') + option.valueName();
        left << entry;
    }
    qsizetype column = 0;
    for (const QString& entry : left) column = std::max(column, entry.size());
    QString text;
    for (qsizetype i = 0; i < options.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(left[i], -int(column)).arg(options[i].description());
    return text;
}

struct Options {
    int length = kDefaultLength;
    int runs = 1;
    QString output;
    QString picture;
    bool help = false;
};

// Reads `option` as a whole number from `low` to `high` into `number` when it was given;
// false with a message when its value is not one.
bool ReadNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int low,
                int high, int& number, QString& message) {
    if (!parser.isSet(option)) return true;
    const QString value = parser.value(option);
    bool ok = false;
    const int read = value.toInt(&ok);
    if (ok && read >= low && read <= high) {
        number = read;
        return true;
    }
    message = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\".")
                  .arg(option.names().constFirst())
                  .arg(low)
                  .arg(high)
                  .arg(value);
    return false;
}

// Parses the arguments; false with a message for anything it does not understand.
bool Parse(const QStringList& args, Options& options, QString& message) {
    const OptionSet set;
    QCommandLineParser parser;
    parser.addOptions(set.All());
    // The parser skips the first argument as the program's name.
    if (!parser.parse(QStringList{QStringLiteral("tessorin-cli")} + args)) {
        message = parser.errorText();
        return false;
    }
    if (parser.isSet(set.help)) {
        options.help = true;
        return true;
    }
    if (!ReadNumber(parser, set.length, 1, kMaxLength, options.length, message) ||
        !ReadNumber(parser, set.runs, 1, kMaxRuns, options.runs, message))
        return false;
    if (parser.isSet(set.output)) {
        options.output = parser.value(set.output);
        if (options.output.isEmpty()) {
            message = QStringLiteral("--output needs a file name.");
            return false;
        }
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        message = positional.isEmpty() ? QStringLiteral("No picture was given.")
                                       : QStringLiteral("Only one picture can be given.");
        return false;
    }
    options.picture = positional.first();
    return true;
}

}  // namespace

QString HelpText() {
    QString statuses;
    for (const StatusMeaning& s : kStatusMeanings)
        statuses += QStringLiteral("  %1  %2\n").arg(int(s.status)).arg(QLatin1String(s.meaning));
    const QList<QCommandLineOption> options = OptionSet().All();
    return UsageLine(options) + QStringLiteral(
        "\n\n"
        "Opens PICTURE (any format the program reads, decided by content), runs the pencil-\n"
        "drawing effect over it K times and prints each run's time as the window's caption\n"
        "text, then one summary line: runs=K min=... median=... max=... ms\n"
        "\n"
        "%1"
        "\n"
        "The effect library libcorvexa.so is loaded from the program's folder or, when it\n"
        "is not there, from %2 relative to it (the library folder of an installation).\n"
        "\n"
        "Exit statuses:\n"
        "%3")
                          .arg(OptionLines(options),
                               API::EffectLibrary::InstalledFolderFromProgram(), statuses);
}

int Run(const QStringList& arguments, const QStringList& libraryFolders, QTextStream& out,
        QTextStream& err) {
    Options options;
    QString message;
    if (!Parse(arguments, options, message)) {
        err << "tessorin-cli: " << message << "\n" << UsageLine(OptionSet().All()) << "\n";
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
                err << "tessorin-cli: the effect failed: " << API::EffectStatusReason(run.status)
                    << "\n";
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
