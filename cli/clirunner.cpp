#include "clirunner.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "cimage.h"
#include "comparison.h"
#include "conformance.h"
#include "effectrunner.h"

namespace Cli {

namespace {

constexpr int kDefaultLength = 8;
constexpr int kMaxLength = CORVEXA_MAX_LINE_LENGTH;
constexpr int kMaxRuns = 100000;
// Runs per build under --compare when --runs is not given: enough pairs for an interval.
constexpr int kDefaultCompareRuns = 20;

// Every exit status and what it means, in the order --help lists them.
struct StatusMeaning {
    Status status;
    const char* meaning;
};
constexpr StatusMeaning kStatusMeanings[] = {
    {kOk, "success"},
    {kUsage, "usage error (a message and the usage line on stderr)"},
    {kPictureNotOpened, "a picture could not be opened (the reason is printed; the others ran)"},
    {kLibraryNotLoadable, "an effect library could not be loaded"},
    {kResultNotWritten, "the result or the difference picture could not be written"},
    {kEffectFailed, "the effect reported a failure (the reason is printed)"},
    {kContractBroken, "--check: the library broke a promise of corvexa.h"},
};

// The options the runner understands; the parser and the help text both read this list.
struct OptionSet {
    QCommandLineOption length{QStringLiteral("length"),
                              QStringLiteral("line length for the effect, 1 to %1 (default %2)")
                                  .arg(kMaxLength)
                                  .arg(kDefaultLength),
                              QStringLiteral("N")};
    QCommandLineOption runs{QStringLiteral("runs"),
                            QStringLiteral("timed runs per picture (and per build), 1 to %1\n"
                                           "(default 1, or %2 with --compare)")
                                .arg(kMaxRuns)
                                .arg(kDefaultCompareRuns),
                            QStringLiteral("K")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("write the last result as PNG under exactly this "
                                             "name\n(one picture only)"),
                              QStringLiteral("FILE")};
    QCommandLineOption library{QStringLiteral("library"),
                               QStringLiteral("use this effect library file instead of the "
                                              "installed one"),
                               QStringLiteral("PATH")};
    QCommandLineOption compare{QStringLiteral("compare"),
                               QStringLiteral("compare with this other build of the library "
                                              "(B; the first is A)"),
                               QStringLiteral("OTHER")};
    QCommandLineOption diff{QStringLiteral("diff"),
                            QStringLiteral("with --compare: write the difference of the last "
                                           "results as PNG\n(one picture only)"),
                            QStringLiteral("FILE")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("print one JSON document instead of the text lines")};
    QCommandLineOption check{QStringLiteral("check"),
                             QStringLiteral("check the library against every promise of "
                                            "corvexa.h instead\n(one line per promise; no "
                                            "PICTURE)")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("show this text")};

    QList<QCommandLineOption> All() const {
        return {length, runs, output, library, compare, diff, json, check, help};
    }
};

// "usage: tessorin-cli [--length N] … PICTURE...": every option but --help, wrapped
// before the 90th column.
QString UsageLine(const QList<QCommandLineOption>& options) {
    const QString start = QStringLiteral("usage: tessorin-cli");
    QStringList items;
    for (const QCommandLineOption& option : options) {
        const QString name = option.names().constLast();
        if (name == QStringLiteral("help")) continue;
        items << (option.valueName().isEmpty()
                      ? QStringLiteral("[--%1]").arg(name)
                      : QStringLiteral("[--%1 %2]").arg(name, option.valueName()));
    }
    items << QStringLiteral("PICTURE...");
    QString text = start, line = start;
    for (const QString& item : items) {
        if (line.size() + 1 + item.size() > 89) {
            text += QLatin1Char('\n') + QString(start.size(), QLatin1Char(' '));
            line = QString(start.size(), QLatin1Char(' '));
        }
        text += QLatin1Char(' ') + item;
        line += QLatin1Char(' ') + item;
    }
    return text;
}

// One entry per option: its names and its value's name, then its description in a column.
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
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QStringList lines = options[i].description().split(QLatin1Char('\n'));
        for (qsizetype k = 0; k < lines.size(); ++k)
            text += QStringLiteral("  %1  %2\n")
                        .arg(k == 0 ? left[i] : QString(), -int(column))
                        .arg(lines[k]);
    }
    return text;
}

struct Options {
    int length = kDefaultLength;
    int runs = 1;
    QString output;
    QString library;
    QString compare;
    QString diff;
    bool json = false;
    QStringList pictures;
    bool help = false;
    bool check = false;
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

// The value of a file option, when given; false with a message when it is empty.
bool ReadFile(const QCommandLineParser& parser, const QCommandLineOption& option, QString& file,
              QString& message) {
    if (!parser.isSet(option)) return true;
    file = parser.value(option);
    if (!file.isEmpty()) return true;
    message = QStringLiteral("--%1 needs a file name.").arg(option.names().constFirst());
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
    if (parser.isSet(set.check)) {
        options.check = true;
        return ReadFile(parser, set.library, options.library, message);
    }
    if (parser.isSet(set.compare)) options.runs = kDefaultCompareRuns;
    if (!ReadNumber(parser, set.length, 1, kMaxLength, options.length, message) ||
        !ReadNumber(parser, set.runs, 1, kMaxRuns, options.runs, message) ||
        !ReadFile(parser, set.output, options.output, message) ||
        !ReadFile(parser, set.library, options.library, message) ||
        !ReadFile(parser, set.compare, options.compare, message) ||
        !ReadFile(parser, set.diff, options.diff, message))
        return false;
    options.json = parser.isSet(set.json);
    options.pictures = parser.positionalArguments();
    if (options.pictures.isEmpty()) {
        message = QStringLiteral("No picture was given.");
        return false;
    }
    if (!options.diff.isEmpty() && options.compare.isEmpty()) {
        message =
            QStringLiteral("--diff needs --compare: it shows how two builds' results differ.");
        return false;
    }
    if ((!options.output.isEmpty() || !options.diff.isEmpty()) && options.pictures.size() > 1) {
        message = QStringLiteral(
                      "--output and --diff write one file, so they take one picture, "
                      "not %1.")
                      .arg(options.pictures.size());
        return false;
    }
    return true;
}

// What the runs on one picture gave.
struct PictureReport {
    QString name;
    int32_t width = 0;
    int32_t height = 0;
    QString error;                       // why the picture was skipped or its runs stopped
    std::vector<API::TimeValue> a;       // every counted run of the build, in order
    std::vector<API::TimeValue> b;       // the same for the other build under --compare
    std::optional<LookDifference> look;  // under --compare, of the last results
};

// One build: its library and the buffers it works in, so neither build's result can reach
// the other's input.
struct Build {
    API::EffectLibrary* library;
    std::shared_ptr<Cimage> src;
    std::shared_ptr<Cimage> dst;
};

// One run of `build`; false with the reason in `report` when the effect failed.
bool RunOnce(Build& build, int32_t length, const QString& which, PictureReport& report,
             std::vector<API::TimeValue>* times) {
    const API::EffectRun run = API::RunEffect(*build.library, *build.src, *build.dst, length);
    if (run.status != CORVEXA_OK) {
        report.error = QStringLiteral("the effect failed%1: %2")
                           .arg(which, API::EffectStatusReason(run.status));
        return false;
    }
    if (times) times->push_back(run.elapsed);
    return true;
}

double Ms(API::TimeValue t) { return double(t) / double(API::kTimeUnitsPerMs); }

QJsonArray MsArray(const std::vector<API::TimeValue>& times) {
    QJsonArray array;
    for (API::TimeValue t : times) array.append(Ms(t));
    return array;
}

// The figures of one build's runs; `times` must not be empty.
struct Figures {
    API::TimeValue min, median, max;
};
Figures Summarise(const std::vector<API::TimeValue>& times) {
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    return {*low, Median(times), *high};
}

// Times, min, median and max of one build, for the JSON document.
QJsonObject TimesObject(const std::vector<API::TimeValue>& times) {
    QJsonObject o;
    o[QStringLiteral("times")] = MsArray(times);
    if (!times.empty()) {
        const Figures f = Summarise(times);
        o[QStringLiteral("min")] = Ms(f.min);
        o[QStringLiteral("median")] = Ms(f.median);
        o[QStringLiteral("max")] = Ms(f.max);
    }
    return o;
}

QString Number(double value) { return QString::number(value, 'f', 4); }

// The runner itself: the parsed options, the output streams and the exit status so far.
class Runner {
public:
    Runner(const Options& options, const QStringList& libraryFolders, QTextStream& out,
           QTextStream& err)
        : options_(options),
          a_(API::EffectLibrary::ForProgram(options.library, libraryFolders)),
          b_(API::EffectLibrary::File(options.compare)),
          out_(out),
          err_(err) {
        b_.KeepApartFrom(a_);
    }

    int Run() {
        QJsonArray pictures;
        try {
            for (const QString& name : options_.pictures) {
                PictureReport report;
                report.name = name;
                RunPicture(report);
                if (!report.error.isEmpty()) Report(name + QStringLiteral(": ") + report.error);
                if (options_.json) pictures.append(Json(report));
                else PrintSummary(report);
            }
        } catch (const API::EffectLibraryError& e) {
            Report(QString::fromStdString(e.what()));
            return kLibraryNotLoadable;
        }
        if (options_.json) {
            QJsonObject document;
            document[QStringLiteral("library")] = a_.FilePath();
            if (Comparing()) document[QStringLiteral("other")] = b_.FilePath();
            document[QStringLiteral("lineLength")] = options_.length;
            document[QStringLiteral("runs")] = options_.runs;
            document[QStringLiteral("pictures")] = pictures;
            out_ << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
        }
        out_.flush();
        return status_;
    }

private:
    bool Comparing() const { return !options_.compare.isEmpty(); }

    // A reason on stderr, at once, so it stands between the lines of the pictures around it.
    void Report(const QString& message) {
        out_.flush();
        err_ << "tessorin-cli: " << message << "\n";
        err_.flush();
    }

    // The exit status is that of the first failure.
    void Failed(int status) {
        if (status_ == kOk) status_ = status;
    }

    void RunPicture(PictureReport& report) {
        auto src = std::make_shared<Cimage>();
        QString reason;
        if (!src->LoadPictureFromFile(report.name, &reason)) {
            report.error = QStringLiteral("the picture was not opened: %1").arg(reason);
            Failed(kPictureNotOpened);
            return;
        }
        report.width = src->Width();
        report.height = src->Height();
        if (Comparing()) return ComparePicture(std::move(src), report);

        // The destination starts as a copy of the source, as the window gives it.
        Build build{&a_, src, src->Clone()};
        if (build.dst->Pointer() == nullptr) return NoMemory(report);
        for (int k = 0; k < options_.runs; ++k) {
            if (!RunOnce(build, options_.length, {}, report, &report.a)) {
                Failed(kEffectFailed);
                return;
            }
            if (!options_.json) {
                out_ << API::ElapsedCaption(report.a.back(), kPoint) << "\n";
                out_.flush();
            }
        }
        WriteOutput(*build.dst);
    }

    // A and B on the same picture: a warm-up call each, then A B A B … `runs` times each.
    void ComparePicture(std::shared_ptr<Cimage> src, PictureReport& report) {
        // Each build reads its own copy of the same bytes, made the same way for both, and
        // writes a fresh buffer of its own.
        Build a{&a_, src->Clone(), std::make_shared<Cimage>()};
        Build b{&b_, src->Clone(), std::make_shared<Cimage>()};
        src.reset();
        for (Build* build : {&a, &b}) {
            if (build->src->Pointer() == nullptr ||
                !build->dst->CreateNewImage(report.width, report.height))
                return NoMemory(report);
        }
        const QString inA = QStringLiteral(" in A (%1)").arg(a_.FilePath());
        const QString inB = QStringLiteral(" in B (%1)").arg(b_.FilePath());
        if (!RunOnce(a, options_.length, inA, report, nullptr) ||
            !RunOnce(b, options_.length, inB, report, nullptr))
            return Failed(kEffectFailed);
        for (int k = 0; k < options_.runs; ++k) {
            if (!RunOnce(a, options_.length, inA, report, &report.a) ||
                !RunOnce(b, options_.length, inB, report, &report.b))
                return Failed(kEffectFailed);
        }
        report.look = CompareLooks(*a.dst, *b.dst);
        QString reason;
        if (!options_.diff.isEmpty() &&
            !WriteDifferencePicture(*a.dst, *b.dst, options_.diff, &reason)) {
            Report(options_.diff + QStringLiteral(" was not written: ") + reason);
            Failed(kResultNotWritten);
        }
        WriteOutput(*a.dst);
    }

    void NoMemory(PictureReport& report) {
        report.error = QStringLiteral("there is not enough memory for the results.");
        Failed(kPictureNotOpened);
    }

    void WriteOutput(const Cimage& result) {
        QString reason;
        if (!options_.output.isEmpty() && !result.SavePictureToFile(options_.output, &reason)) {
            Report(options_.output + QStringLiteral(" was not written: ") + reason);
            Failed(kResultNotWritten);
        }
    }

    void PrintSummary(const PictureReport& r) {
        if (!r.error.isEmpty()) return;
        const QString size = QStringLiteral("%1x%2").arg(r.width).arg(r.height);
        if (!Comparing()) {
            // The line kept from the one-picture runner, with the picture added at the end.
            const Figures f = Summarise(r.a);
            out_ << "runs=" << r.a.size() << " min=" << API::FormatElapsed(f.min, kPoint)
                 << " median=" << API::FormatElapsed(f.median, kPoint)
                 << " max=" << API::FormatElapsed(f.max, kPoint) << " ms size=" << size
                 << " picture=" << r.name << "\n";
            return;
        }
        out_ << r.name << " " << size << ", line length " << options_.length << ", " << r.a.size()
             << " runs each (A B A B ..., after one warm-up each)\n";
        const std::tuple<const char*, const std::vector<API::TimeValue>&, const API::EffectLibrary&>
            builds[] = {{"A", r.a, a_}, {"B", r.b, b_}};
        for (const auto& [label, times, library] : builds) {
            const Figures f = Summarise(times);
            out_ << "  " << label << ": min " << API::FormatElapsed(f.min, kPoint) << " ms, median "
                 << API::FormatElapsed(f.median, kPoint) << " ms  " << library.FilePath() << "\n";
        }
        const MedianRatio ratio = CompareMedians(r.a, r.b);
        out_ << "  B/A median ratio "
             << (ratio.ratio ? Number(*ratio.ratio) : QStringLiteral("n/a"));
        if (ratio.interval)
            out_ << ", 95% interval " << Number(ratio.interval->first) << " to "
                 << Number(ratio.interval->second);
        else if (r.a.size() < kFewestPairsForInterval)
            out_ << " (an interval needs " << kFewestPairsForInterval << " runs or more)";
        out_ << "\n";
        const LookDifference& look = *r.look;
        out_ << "  look: largest difference " << look.largest << ", mean " << Number(look.mean)
             << ", " << look.differing << " of " << look.pixels << " pixels differ ("
             << Number(100 * look.Share()) << "%)\n";
    }

    QJsonObject Json(const PictureReport& r) const {
        QJsonObject o = TimesObject(r.a);
        o[QStringLiteral("name")] = r.name;
        if (!r.error.isEmpty()) o[QStringLiteral("error")] = r.error;
        if (r.width > 0) {
            o[QStringLiteral("width")] = r.width;
            o[QStringLiteral("height")] = r.height;
            o[QStringLiteral("lineLength")] = options_.length;
        }
        if (Comparing() && r.look) {
            o[QStringLiteral("other")] = TimesObject(r.b);
            const MedianRatio ratio = CompareMedians(r.a, r.b);
            o[QStringLiteral("ratio")] = ratio.ratio ? QJsonValue(*ratio.ratio) : QJsonValue();
            o[QStringLiteral("interval")] =
                ratio.interval
                    ? QJsonValue(QJsonArray{ratio.interval->first, ratio.interval->second})
                    : QJsonValue();
            QJsonObject look;
            look[QStringLiteral("largest")] = r.look->largest;
            look[QStringLiteral("mean")] = r.look->mean;
            look[QStringLiteral("differing")] = qint64(r.look->differing);
            look[QStringLiteral("pixels")] = qint64(r.look->pixels);
            look[QStringLiteral("share")] = r.look->Share();
            o[QStringLiteral("difference")] = look;
        }
        return o;
    }

    inline static const QString kPoint = QStringLiteral(".");

    const Options& options_;
    API::EffectLibrary a_;
    API::EffectLibrary b_;
    QTextStream& out_;
    QTextStream& err_;
    int status_ = kOk;
};

}  // namespace

QString HelpText() {
    QString statuses;
    for (const StatusMeaning& s : kStatusMeanings)
        statuses += QStringLiteral("  %1  %2\n").arg(int(s.status)).arg(QLatin1String(s.meaning));
    const QList<QCommandLineOption> options = OptionSet().All();
    return UsageLine(options) +
           QStringLiteral(
               "\n\n"
               "Opens each PICTURE in turn (any format the program reads, decided by content), "
               "runs\n"
               "the pencil-drawing effect over it K times and prints each run's time as the "
               "window's\n"
               "caption text, then one summary line per picture:\n"
               "  runs=K min=... median=... max=... ms size=WxH picture=NAME\n"
               "A picture that cannot be opened is reported and skipped.\n"
               "\n"
               "With --compare OTHER the library (A) and the other build (B) run on the same\n"
               "picture: one uncounted warm-up call each, then A B A B ... K times each, each "
               "build\n"
               "reading its own copy of the picture and writing a fresh result of its own. "
               "Printed\n"
               "per picture: each build's min and median, the ratio of the medians B/A (above 1: "
               "B\n"
               "is slower) with a 95% interval from a bootstrap of the pairs, and how the last\n"
               "results differ: the largest pixel difference, the mean, the pixels that differ.\n"
               "--diff draws that difference: black where the results agree, else a grey rising\n"
               "with the difference, from 88 for one level to 255.\n"
               "\n"
               "--json prints one JSON document instead of the text: per picture its name, size,\n"
               "line length, every run's time in ms, min, median and max, and under --compare the\n"
               "other build's figures, the ratio, its interval and the difference.\n"
               "\n"
               "%1"
               "\n"
               "The effect library libcorvexa.so is loaded from the program's folder or, when it\n"
               "is not there, from %2 relative to it (the library folder of an installation);\n"
               "--library, or else the environment variable %3, names another file.\n"
               "\n"
               "Exit statuses (of the first failure when several pictures fail):\n"
               "%4"
               "\n"
               "Examples:\n"
               "  tessorin-cli --runs 50 photo.jpg scan.png\n"
               "  tessorin-cli --library old/libcorvexa.so --compare new/libcorvexa.so --runs 200 "
               "\\\n"
               "               --diff difference.png sample.jpg\n"
               "  tessorin-cli --json --runs 20 --length 12 *.jpg > times.json\n")
               .arg(OptionLines(options), API::EffectLibrary::InstalledFolderFromProgram(),
                    QLatin1String(API::EffectLibrary::kEnvironmentVariable), statuses);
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
    if (options.check) {
        const QString file =
            API::EffectLibrary::ForProgram(options.library, libraryFolders).FilePath();
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            err << "tessorin-cli: no effect library to check at "
                << (file.isEmpty() ? libraryFolders.join(QStringLiteral(", ")) : file) << "\n";
            return kLibraryNotLoadable;
        }
        return RunConformance(file, kCheckTimeoutMs, out) ? kOk : kContractBroken;
    }
    return Runner(options, libraryFolders, out, err).Run();
}

}  // namespace Cli
