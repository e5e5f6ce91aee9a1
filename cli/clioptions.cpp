/*
 * Turns the command-line arguments of tessorin-cli into an Options value and builds the usage line
 * and help text for it. OptionSet holds every option once. Its All() list is registered with the
 * parser and also drives the usage line and the option table in the help, so these never disagree.
 * Parse checks --help and --check first. It then passes each value through small Read helpers that
 * leave the caller's default alone when an option is absent, and stop with a message on a bad
 * value. Checks that involve several options come last.
 */
#include "clioptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>

#include "corvexa.h"
#include "effectrunner.h"
#include "helptext.h"

namespace Cli {

namespace {

// The texts people read go through translation in the "CliOptions" context.
struct Texts {
    // Gives Texts a static tr() that translates in the "CliOptions" context, the same context the
    // QT_TRANSLATE_NOOP entries below use, so HelpText can translate those later with
    // QCoreApplication::translate.
    Q_DECLARE_TR_FUNCTIONS(CliOptions)
};

// Upper bound for every length --length accepts, taken from the effect's own longest line length.
constexpr int kMaxLength = CORVEXA_MAX_LINE_LENGTH;
constexpr int kMaxRuns = 100000;
// Upper bound of --budget in seconds; Parse sets the lower bound of 0.1.
constexpr double kMaxBudgetSeconds = 3600;

// Every exit status and what it means, in the order --help lists them.
struct StatusMeaning {
    Status status;
    // Only marked for translation here, so the array can stay constexpr; HelpText translates it at
    // print time.
    const char* meaning;
};
// Holds one entry for every status, each with its meaning.
constexpr StatusMeaning kStatusMeanings[] = {
    {kOk, QT_TRANSLATE_NOOP("CliOptions", "success")},
    {kUsage,
     QT_TRANSLATE_NOOP("CliOptions", "usage error (a message and the usage line on stderr)")},
    {kPictureNotOpened,
     QT_TRANSLATE_NOOP("CliOptions",
                       "a picture could not be opened (the reason is printed; the others ran)")},
    {kLibraryNotLoadable, QT_TRANSLATE_NOOP("CliOptions", "an effect library could not be loaded")},
    {kResultNotWritten,
     QT_TRANSLATE_NOOP("CliOptions", "the result or the difference picture could not be written")},
    {kEffectFailed,
     QT_TRANSLATE_NOOP("CliOptions", "the effect reported a failure (the reason is printed)")},
    {kSlower, QT_TRANSLATE_NOOP("CliOptions",
                                "--fail-if-slower: B is slower than A beyond PCT on some picture")},
    {kLookChanged,
     QT_TRANSLATE_NOOP("CliOptions",
                       "--fail-if-look-changed: the two builds' results differ in a pixel")},
    {kContractBroken,
     QT_TRANSLATE_NOOP("CliOptions", "--check: the library broke a promise of corvexa.h")},
    {kEffectCrashed,
     QT_TRANSLATE_NOOP("CliOptions",
                       "an effect build crashed, hung or ended its process (the failure is\n"
                       "      printed; the other pictures ran)")},
};

// The options the runner understands; the parser and the help text both read this list.
struct OptionSet {
    // %1 becomes the longest length and %2 the default; the value name N appears in the usage line
    // as "[--length N]".
    QCommandLineOption length{QStringLiteral("length"),
                              Texts::tr("line lengths for the effect, 1 to %1: one (8), a "
                                        "list (6,8,20)\nor a range (6..20) (default %2)")
                                  .arg(kMaxLength)
                                  .arg(kDefaultLength),
                              QStringLiteral("N")};
    QCommandLineOption runs{QStringLiteral("runs"),
                            Texts::tr("timed runs per picture and length (and per build), "
                                      "1 to %1\n(default 1; under --compare: until the "
                                      "verdict is clear)")
                                .arg(kMaxRuns),
                            QStringLiteral("K")};
    QCommandLineOption output{QStringLiteral("output"),
                              Texts::tr("write the last result as PNG under exactly this "
                                        "name\n(one picture only)"),
                              QStringLiteral("FILE")};
    QCommandLineOption library{QStringLiteral("library"),
                               Texts::tr("use this effect library file instead of the "
                                         "installed one"),
                               QStringLiteral("PATH")};
    QCommandLineOption compare{QStringLiteral("compare"),
                               Texts::tr("compare with this other build of the library "
                                         "(B; the first is A)"),
                               QStringLiteral("OTHER")};
    QCommandLineOption diff{QStringLiteral("diff"),
                            Texts::tr("with --compare: write the difference of the last "
                                      "results as PNG\n(one picture only)"),
                            QStringLiteral("FILE")};
    QCommandLineOption budget{QStringLiteral("budget"),
                              Texts::tr("with --compare: the most seconds per picture and "
                                        "length (default %1)")
                                  .arg(kDefaultBudgetSeconds),
                              QStringLiteral("SECONDS")};
    // The default is a fraction, so it is shown times 100 as a percent; Parse divides the given
    // percent by 100 again.
    QCommandLineOption threshold{QStringLiteral("threshold"),
                                 Texts::tr("with --compare: the noise threshold in percent "
                                           "(default %1)")
                                     .arg(100 * API::kDefaultThreshold),
                                 QStringLiteral("PCT")};
    // The status number in the text comes from kSlower itself, so the help follows the enum.
    QCommandLineOption failIfSlower{QStringLiteral("fail-if-slower"),
                                    Texts::tr("with --compare: exit with status %1 when B "
                                              "is slower than A\nbeyond PCT percent on "
                                              "any picture (measuring until\nthat is "
                                              "decided or the budget is spent)")
                                        .arg(int(kSlower)),
                                    QStringLiteral("PCT")};
    // No value name, so this is a plain switch and UsageLine prints it as
    // "[--fail-if-look-changed]".
    QCommandLineOption failIfLookChanged{
        QStringLiteral("fail-if-look-changed"),
        Texts::tr("with --compare: exit with status %1 when any pixel differs")
            .arg(int(kLookChanged))};
    QCommandLineOption report{QStringLiteral("report"),
                              Texts::tr("with --compare: write a self-contained HTML report "
                                        "(plots, pictures,\nthe machine, both libraries)"),
                              QStringLiteral("FILE.html")};
    QCommandLineOption effectTimeout = API::EffectTimeoutOption(false);
    QCommandLineOption json{QStringLiteral("json"),
                            Texts::tr("print one JSON document instead of the text lines")};
    QCommandLineOption check{QStringLiteral("check"),
                             Texts::tr("check the library against every promise of "
                                       "corvexa.h instead\n(one line per promise; no "
                                       "PICTURE)")};
    // Two names, short first: UsageLine reads the last name ("help") to leave this option out, and
    // error messages read the first.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            Texts::tr("show this text")};

    // The order here is the order of the usage line and of the option table in the help.
    QList<QCommandLineOption> All() const {
        return {length, runs,          output,    library,      compare,
                diff,   budget,        threshold, failIfSlower, failIfLookChanged,
                report, effectTimeout, json,      check,        help};
    }
};

// "usage: tessorin-cli [--length N] … PICTURE...": every option but --help, wrapped
// before the 90th column.
QString UsageLine(const QList<QCommandLineOption>& options) {
    const QString start = Texts::tr("usage: tessorin-cli");
    QStringList items;
    for (const QCommandLineOption& option : options) {
        // The last name is the long one for every option, including --help with its short alias.
        const QString name = option.names().constLast();
        if (name == QStringLiteral("help")) continue;
        // Options that take a value show their value name, e.g. "[--runs K]"; switches show only
        // the name.
        items << (option.valueName().isEmpty()
                      ? QStringLiteral("[--%1]").arg(name)
                      : QStringLiteral("[--%1 %2]").arg(name, option.valueName()));
    }
    items << Texts::tr("PICTURE...");
    // text collects the whole result, while line holds only the current line, so its size is the
    // column reached so far.
    QString text = start, line = start;
    for (const QString& item : items) {
        // Wraps when adding a space and the item would pass 89 characters. For example, a line of
        // 85 characters and "[--json]" (8) give 85+1+8 = 94 > 89, so the item moves to a new line
        // indented by the width of start, lining it up under the first option.
        if (line.size() + 1 + item.size() > 89) {
            text += QLatin1Char('\n') + QString(start.size(), QLatin1Char(' '));
            line = QString(start.size(), QLatin1Char(' '));
        }
        text += QLatin1Char(' ') + item;
        line += QLatin1Char(' ') + item;
    }
    return text;
}

// Reads `option` as a whole number from `low` to `high` into `number` when it was given;
// false with a message when its value is not one.
bool ReadNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int low,
                int high, int& number, QString& message) {
    // An absent option is no error and leaves number at the caller's default.
    if (!parser.isSet(option)) return true;
    const QString value = parser.value(option);
    bool ok = false;
    // toInt fails on text such as "3.5", "", or a number too large for an int, and ok then stays
    // false.
    const int read = value.toInt(&ok);
    if (ok && read >= low && read <= high) {
        number = read;
        return true;
    }
    // The option's first name is used, and the value given is quoted back as it was typed.
    message = Texts::tr("--%1 takes a whole number from %2 to %3, not \"%4\".")
                  .arg(option.names().constFirst())
                  .arg(low)
                  .arg(high)
                  .arg(value);
    return false;
}

// Reads `option` as a decimal number from `low` to `high` into `number` when it was given.
bool ReadDecimal(const QCommandLineParser& parser, const QCommandLineOption& option, double low,
                 double high, double& number, QString& message) {
    // Same contract as ReadNumber, for decimal values.
    if (!parser.isSet(option)) return true;
    const QString value = parser.value(option);
    bool ok = false;
    const double read = value.toDouble(&ok);
    // Only finite numbers inside the closed range [low, high] are accepted; anything else produces
    // the message below.
    if (ok && std::isfinite(read) && read >= low && read <= high) {
        number = read;
        return true;
    }
    message = Texts::tr("--%1 takes a number from %2 to %3, not \"%4\".")
                  .arg(option.names().constFirst())
                  .arg(low)
                  .arg(high)
                  .arg(value);
    return false;
}

// Reads --length: one length, a list "6,8,20" or a range "6..20", each from 1 to the
// longest; repeated lengths are run once, in the order first given.
bool ReadLengths(const QCommandLineParser& parser, const QCommandLineOption& option,
                 QList<int>& lengths, QString& message) {
    if (!parser.isSet(option)) return true;
    const QString value = parser.value(option);
    QList<int> read;
    // Trims each piece, so "6, 8" or "6 .. 8" are accepted, and limits each length to 1 through
    // kMaxLength.
    const auto number = [](const QString& text, int& n) {
        bool ok = false;
        n = text.trimmed().toInt(&ok);
        return ok && n >= 1 && n <= kMaxLength;
    };
    // An empty value, such as "--length=", fails at once.
    bool ok = !value.isEmpty();
    // "6..20" splits into two parts and "8" or "6,8,20" into one. "6..8..10" gives three parts and
    // falls into the error branch. "6.." gives "6" and "", and the empty part fails number().
    const QStringList range = value.split(QStringLiteral(".."));
    if (ok && range.size() == 2) {
        int first = 0, last = 0;
        // A falling range such as "20..6" is refused; "8..8" yields the single length 8.
        ok = number(range[0], first) && number(range[1], last) && first <= last;
        // Expands the range in rising order, e.g. "6..9" gives 6, 7, 8, 9; the ok guard adds
        // nothing when a bound was bad.
        for (int n = first; ok && n <= last; ++n) read << n;
    } else if (ok && range.size() == 1) {
        for (const QString& item : value.split(QLatin1Char(','))) {
            int n = 0;
            // Once one item fails, ok stays false for the rest of the list. An empty item, as in
            // "6,,8", fails because toInt reads nothing.
            ok = ok && number(item, n);
            // Keeps the first occurrence only, so "6,8,6" runs 6 and then 8.
            if (ok && !read.contains(n)) read << n;
        }
    } else {
        ok = false;
    }
    // lengths is replaced only on success, so a bad value never leaves a partial list behind.
    if (ok) {
        lengths = read;
        return true;
    }
    message = Texts::tr(
                  "--length takes lengths from 1 to %1: one (8), a list (6,8,20) or a "
                  "rising range (6..20), not \"%2\".")
                  .arg(kMaxLength)
                  .arg(value);
    return false;
}

// The value of a file option, when given; false with a message when it is empty.
bool ReadFile(const QCommandLineParser& parser, const QCommandLineOption& option, QString& file,
              QString& message) {
    if (!parser.isSet(option)) return true;
    file = parser.value(option);
    // An empty name, as from "--output=", is refused rather than taken to mean no file.
    if (!file.isEmpty()) return true;
    message = Texts::tr("--%1 needs a file name.").arg(option.names().constFirst());
    return false;
}

}  // namespace

// Parses the arguments; false with a message for anything it does not understand.
bool Parse(const QStringList& args, Options& options, QString& message) {
    // A fresh OptionSet each call, so the texts are translated with the translator installed at
    // that moment.
    const OptionSet set;
    QCommandLineParser parser;
    parser.addOptions(set.All());
    // The parser skips the first argument as the program's name.
    if (!parser.parse(QStringList{QStringLiteral("tessorin-cli")} + args)) {
        // Covers unknown options and an option that is missing its value; the parser writes the
        // text.
        message = parser.errorText();
        return false;
    }
    // --help ends parsing at once: other values are not checked and no picture is needed.
    if (parser.isSet(set.help)) {
        options.help = true;
        return true;
    }
    // --check reads only --library; other options and any pictures are not looked at.
    if (parser.isSet(set.check)) {
        options.check = true;
        return ReadFile(parser, set.library, options.library, message);
    }
    // runs is held apart and copied into options only when --runs was given, further down.
    int runs = 0;
    // Starts at the default in percent so the division below gives back the default fraction when
    // --threshold is absent.
    double thresholdPercent = 100 * API::kDefaultThreshold;
    double failIfSlower = 0;
    // The || chain stops at the first bad option, so message describes that one. Fields read
    // before it may already be written into options when false is returned.
    if (!ReadLengths(parser, set.length, options.lengths, message) ||
        !ReadNumber(parser, set.runs, 1, kMaxRuns, runs, message) ||
        !ReadDecimal(parser, set.budget, 0.1, kMaxBudgetSeconds, options.budgetSeconds, message) ||
        !ReadDecimal(parser, set.threshold, 0, 50, thresholdPercent, message) ||
        !ReadDecimal(parser, set.failIfSlower, 0, 1000, failIfSlower, message) ||
        !ReadFile(parser, set.output, options.output, message) ||
        !ReadFile(parser, set.library, options.library, message) ||
        !ReadFile(parser, set.compare, options.compare, message) ||
        !ReadFile(parser, set.diff, options.diff, message) ||
        !ReadFile(parser, set.report, options.report, message))
        return false;
    // The format and range of the limit belong to API::ReadEffectTimeout, which writes its own
    // message on failure.
    if (parser.isSet(set.effectTimeout)) {
        API::TimeValue limit = 0;
        if (!API::ReadEffectTimeout(parser.value(set.effectTimeout), &limit, &message))
            return false;
        options.effectTimeout = limit;
    }
    if (parser.isSet(set.runs)) options.runs = runs;
    // Always set, e.g. "--threshold 2.5" gives 0.025.
    options.threshold = thresholdPercent / 100;
    // Kept in percent, as given on the command line.
    if (parser.isSet(set.failIfSlower)) options.failIfSlower = failIfSlower;
    options.failIfLookChanged = parser.isSet(set.failIfLookChanged);
    options.json = parser.isSet(set.json);
    // Every argument that is not an option is taken as a picture.
    options.pictures = parser.positionalArguments();
    if (options.pictures.isEmpty()) {
        message = Texts::tr("No picture was given.");
        return false;
    }
    // Options that only make sense for two builds are refused without --compare, and the first one
    // set, in this order, is named in the message.
    if (options.compare.isEmpty()) {
        for (const QCommandLineOption* o :
             {&set.diff, &set.budget, &set.threshold, &set.failIfSlower, &set.failIfLookChanged}) {
            if (!parser.isSet(*o)) continue;
            message = Texts::tr("--%1 needs --compare: it is about two builds.")
                          .arg(o->names().constFirst());
            return false;
        }
    }
    // A single output file cannot hold the results of several pictures, so either option with two
    // or more pictures is an error.
    if ((!options.output.isEmpty() || !options.diff.isEmpty()) && options.pictures.size() > 1) {
        message = Texts::tr(
                      "--output and --diff write one file, so they take one picture, "
                      "not %1.")
                      .arg(options.pictures.size());
        return false;
    }
    return true;
}

// Builds a temporary OptionSet only to list its options.
QString UsageLine() { return UsageLine(OptionSet().All()); }

QString HelpText() {
    QString statuses;
    // One line per status: its number right-aligned in two columns, then its translated meaning.
    for (const StatusMeaning& s : kStatusMeanings)
        statuses += QStringLiteral("  %1  %2\n")
                        .arg(int(s.status), 2)
                        .arg(QCoreApplication::translate("CliOptions", s.meaning));
    // The same list feeds both the usage line and the option table, so they agree.
    const QList<QCommandLineOption> options = OptionSet().All();
    // The first arg() call fills %1 to %4 in one pass, so percent signs in the inserted texts are
    // not read as placeholders. The second call then fills %5, the lowest placeholder still left.
    return UsageLine(options) +
           Texts::tr(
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
               "picture side by side, each reading its own copy and writing a result of its own:\n"
               "one uncounted warm-up call each, then rounds of one A block and one B block in\n"
               "balanced order (A B, B A, A B, ...), each round in a fresh pair of effect hosts.\n"
               "A block is 5 back-to-back calls of one build of which the first is not counted,\n"
               "and is followed by a 2 ms pause in which its threads go to sleep. A block whose\n"
               "threads waited for a core (as the kernel counts it) longer than 3% of its time\n"
               "is not counted and is measured again;\n"
               "when the budget runs out with the verdict unclear after as many blocks measured\n"
               "again as counted, the verdict says the machine was busy, and how busy.\n"
               "Each round gives one ratio, B's median over A's; the ratio printed is the\n"
               "median of these, with a 95% interval from their order statistics (the sign\n"
               "test), which holds whatever the times' distribution.\n"
               "The verdict: slower (or faster) when the whole interval lies above (below) 1 and\n"
               "the ratio is beyond 1 +- the threshold; same when the whole interval lies within\n"
               "1 +- the threshold; unclear otherwise. Without --runs the rounds go on until the\n"
               "verdict is clear (looked at after 8, 12, 16, 24, 32, ... rounds) or the budget\n"
               "is spent; --runs K fixes the counted runs per build. With several pictures or\n"
               "lengths a last line gives the geometric mean of the ratios, its interval (from\n"
               "the geometric means of the ends) and its verdict. Also printed: how the last\n"
               "results differ: the largest pixel difference, the mean, the pixels that differ.\n"
               "--diff draws that difference: black where the results agree, else a grey rising\n"
               "with the difference, from 88 for one level to 255. --report writes one HTML page\n"
               "that needs no network: per picture and length every call of both builds on one\n"
               "time axis, the ratio with its interval against the threshold band, the verdict;\n"
               "the source, both results and their difference, with a 1:1 crop where they\n"
               "differ most when any pixel does; the machine and both library files.\n"
               "\n"
               "For scripts: with --fail-if-slower PCT the rounds go on until the interval\n"
               "lies wholly above 1 + PCT/100 (the gate fails: exit status 7, and the verdict\n"
               "says slower beyond PCT) or wholly below it (the gate passes) as well as the\n"
               "verdict is clear, or the budget is spent; a gate that could not decide leaves\n"
               "the verdict unclear and does not fail (a larger --budget may decide it).\n"
               "--fail-if-look-changed exits with status 8 when any pixel differs.\n"
               "\n"
               "--json prints one JSON document instead of the text (schemaVersion 2): per\n"
               "picture and length its name, size, line length, every counted run's time in ms,\n"
               "min, median and max, and under --compare the other build's figures, the ratio,\n"
               "its interval, the verdict, every block in run order, the ratio of each round\n"
               "and the difference; the threshold and, for several, the summary.\n"
               "\n"
               "%1"
               "\n"
               "The effect library libcorvexa.so is loaded from the program's folder or, when it\n"
               "is not there, from %2 relative to it (the library folder of an installation);\n"
               "--library, or else the environment variable %3, names another file.\n"
               "Each build runs in a process of its own, tessorin-effect-host, which loads a\n"
               "private copy of the file (taken at its first run; a file copied over the\n"
               "library later changes nothing) and times each call there, around the effect\n"
               "alone. A build that crashes, or whose call takes longer than the limit\n"
               "(--effect-timeout, by default the larger of 10 s and 20 times its longest call\n"
               "so far), is reported for that picture as a failure line naming the signal or\n"
               "the limit and the line length; its host is ended and the next picture runs in\n"
               "a new one. The exit status is then %5.\n"
               "\n"
               "Exit statuses (of the first failure when several pictures fail):\n"
               "%4"
               "\n"
               "Examples:\n"
               "  tessorin-cli --runs 50 photo.jpg scan.png\n"
               "  tessorin-cli --library old/libcorvexa.so --compare new/libcorvexa.so \\\n"
               "               --length 6,8,20 --fail-if-slower 3 --diff difference.png "
               "sample.jpg\n"
               "  tessorin-cli --json --runs 20 --length 12 *.jpg > times.json\n")
               .arg(API::OptionTable(options), API::EffectLibrary::InstalledFolderFromProgram(),
                    QLatin1String(API::EffectLibrary::kEnvironmentVariable), statuses)
               .arg(int(kEffectCrashed));
}

}  // namespace Cli
