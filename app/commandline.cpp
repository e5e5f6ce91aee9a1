#include "commandline.h"

#include <QCommandLineParser>

#include <cstdio>

#include "effectrunner.h"
#include "helptext.h"

namespace {

const QCommandLineOption kHelp({QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Show this help and exit."));
const QCommandLineOption kVersion({QStringLiteral("v"), QStringLiteral("version")},
                                  QStringLiteral("Show the version and exit."));
const QCommandLineOption kLibrary(QStringLiteral("library"),
                                  QStringLiteral("Run this effect library file instead of the "
                                                 "installed one."),
                                  QStringLiteral("PATH"));

const QCommandLineOption kCompare(QStringLiteral("compare"),
                                  QStringLiteral("Also run this effect library file on every run "
                                                 "and compare its results and times."),
                                  QStringLiteral("OTHER"));

const QCommandLineOption kEffectTimeout = API::EffectTimeoutOption(true);

// Every option, in the order the help lists them.
QList<QCommandLineOption> Options() {
    return {kHelp, kVersion, kLibrary, kCompare, kEffectTimeout};
}

}  // namespace

QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-help" and "-version" are read as the long options; no bundled single letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(Options());
    const bool parsed = parser.parse(arguments);
    std::optional<API::TimeValue> timeout;
    QString timeoutError;
    if (API::TimeValue limit = 0;
        parser.isSet(kEffectTimeout) &&
        API::ReadEffectTimeout(parser.value(kEffectTimeout), &limit, &timeoutError))
        timeout = limit;

    CommandLine result;
    if (parser.isSet(kHelp)) {
        result.action = CommandLine::Action::Help;
    } else if (parser.isSet(kVersion)) {
        result.action = CommandLine::Action::Version;
    } else if (!parsed) {
        result.action = CommandLine::Action::Error;
        result.error = parser.errorText();
    } else if (parser.positionalArguments().size() > 1) {
        result.action = CommandLine::Action::Error;
        result.error = QStringLiteral("Only one picture can be opened; %1 were named.")
                           .arg(parser.positionalArguments().size());
    } else if (parser.isSet(kLibrary) && parser.value(kLibrary).isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = QStringLiteral("--library needs the name of a library file.");
    } else if (parser.isSet(kCompare) && parser.value(kCompare).isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = QStringLiteral("--compare needs the name of a library file.");
    } else if (!timeoutError.isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = timeoutError;
    } else {
        result.effectTimeout = timeout;
        result.picture = parser.positionalArguments().value(0);
        result.library = parser.value(kLibrary);
        result.compare = parser.value(kCompare);
    }
    return result;
}

QString HelpText() {
    QString text =
        QStringLiteral(
            "Usage: tessorin [options] [PICTURE]\n"
            "\n"
            "Shows PICTURE, or the built-in sample when none is named, beside its pencil drawing,\n"
            "and times each run of the effect. A picture that cannot be opened is reported and\n"
            "the sample is shown instead. Needs a display; for headless runs use tessorin-cli.\n"
            "\n"
            "The effect library libcorvexa.so is looked for beside the program, then in ../lib;\n"
            "--library, or else the environment variable %1, names another file.\n"
            "\n"
            "Keys: Ctrl+O open, Ctrl+S save, F5 run again, Shift+F5 run 21 times (median),\n"
            "Ctrl+wheel, Ctrl++ and Ctrl+- zoom the 1:1 view, Ctrl+0 back to 1:1, F flip the\n"
            "result frame between result and source, Ctrl+W or Ctrl+Q close. With --compare:\n"
            "B shows B's result or A's again, D the difference of both results or A's again.\n"
            "\n"
            "Options:\n")
            .arg(QLatin1String(API::EffectLibrary::kEnvironmentVariable));
    return text + API::OptionTable(Options());
}

QString VersionText() { return QStringLiteral("Tessorin " TESSORIN_VERSION "\n"); }

int Answer(const CommandLine& commandLine) {
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::fputs(qUtf8Printable(HelpText()), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(qUtf8Printable(VersionText()), stdout);
            return 0;
        case CommandLine::Action::Error:
            std::fprintf(stderr, "tessorin: %s\nTry 'tessorin --help' for more information.\n",
                         qUtf8Printable(commandLine.error));
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    return 0;
}
