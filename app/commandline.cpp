/*
 * Reads the program's arguments into a CommandLine that says whether to open the window, show
 * help, show the version or report an error, and answers the cases other than a run on the
 * console. AnswerWithoutDisplay does this before any window exists: it creates a core application
 * so the texts can be translated, parses, and returns an exit status or nothing for a run. The
 * parser knows the program's options and Qt's own, hidden ones, so a Qt switch is not reported as
 * unknown. The help text and the parser take their options from the same Options list, so the help
 * names what the parser accepts.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#include "effectrunner.h"
#include "helptext.h"
#include "language.h"

namespace {

// The program's options, their descriptions in the user's language.
struct Options {
    // The descriptions are translated when an Options object is constructed, so it must be made
    // after the user's language is installed, as ParseCommandLine and HelpText do.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QCoreApplication::translate("CommandLine", "Show this help and exit.")};
    QCommandLineOption version{
        {QStringLiteral("v"), QStringLiteral("version")},
        QCoreApplication::translate("CommandLine", "Show the version and exit.")};
    QCommandLineOption library{
        QStringLiteral("library"),
        QCoreApplication::translate("CommandLine",
                                    "Run this effect library file instead of the installed one."),
        QStringLiteral("PATH")};
    QCommandLineOption compare{
        QStringLiteral("compare"),
        QCoreApplication::translate("CommandLine",
                                    "Also run this effect library file on every run and compare "
                                    "its results and times."),
        QStringLiteral("OTHER")};
    QCommandLineOption effectTimeout = API::EffectTimeoutOption(true);
    QCommandLineOption noWatch{
        QStringLiteral("no-watch"),
        QCoreApplication::translate("CommandLine",
                                    "Do not watch the library files named for a new build; R "
                                    "still loads one by hand.")};

    // Every option, in the order the help lists them.
    QList<QCommandLineOption> All() const {
        // The parser and HelpText both use this list, so an option added here is both accepted and
        // listed in the help.
        return {help, version, library, compare, effectTimeout, noWatch};
    }
};

// The options Qt's application takes for itself (the window system's, the style's, the
// session's), hidden from the help. They are known before the application exists, so an
// unknown option is reported without a display, and a Qt option is not taken for one.
QList<QCommandLineOption> QtOptions() {
    QList<QCommandLineOption> options;
    // These options take a value, so in "-display :1" the ":1" is read as the option's value and
    // not as the picture.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "geometry", "title", "icon", "session", "style",
          "stylesheet", "display", "name", "visual", "qmljsdebugger"})
        options << QCommandLineOption(QString::fromLatin1(name), QString(),
                                      QStringLiteral("value"));
    for (const char* name : {"reverse", "testability", "widgetcount", "nograb", "dograb"})
        options << QCommandLineOption(QString::fromLatin1(name));
    for (QCommandLineOption& option : options) option.setFlags(QCommandLineOption::HiddenFromHelp);
    return options;
}

}  // namespace

QStringList ArgumentList(int argc, char** argv) {
    QStringList arguments;
    // Each argument is decoded from the locale's encoding, as the system passes it.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    // "-help" and "-version" are read as the long options; no bundled single letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options.All());
    parser.addOptions(QtOptions());
    // parse, unlike process, neither prints nor exits on an unknown option; the error is kept and
    // reported below, after help and version.
    const bool parsed = parser.parse(arguments);
    std::optional<API::TimeValue> timeout;
    QString timeoutError;
    // The limit is set only when the option was given and its value could be read; a value that
    // cannot be read leaves timeout empty and fills timeoutError, which is reported only if no
    // earlier check failed.
    if (API::TimeValue limit = 0;
        parser.isSet(options.effectTimeout) &&
        API::ReadEffectTimeout(parser.value(options.effectTimeout), &limit, &timeoutError))
        timeout = limit;

    CommandLine result;
    // Help and version come before the parse result, so "tessorin --help --bogus" still shows the
    // help with exit status 0.
    if (parser.isSet(options.help)) {
        result.action = CommandLine::Action::Help;
    } else if (parser.isSet(options.version)) {
        result.action = CommandLine::Action::Version;
    } else if (!parsed) {
        result.action = CommandLine::Action::Error;
        result.error = parser.errorText();
    } else if (parser.positionalArguments().size() > 1) {
        result.action = CommandLine::Action::Error;
        result.error = QCoreApplication::translate("CommandLine",
                                                   "Only one picture can be opened; %1 were named.")
                           .arg(parser.positionalArguments().size());
    } else if (parser.isSet(options.library) && parser.value(options.library).isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = QCoreApplication::translate("CommandLine",
                                                   "--library needs the name of a library file.");
    } else if (parser.isSet(options.compare) && parser.value(options.compare).isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = QCoreApplication::translate("CommandLine",
                                                   "--compare needs the name of a library file.");
    } else if (!timeoutError.isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = timeoutError;
    } else {
        result.effectTimeout = timeout;
        // value(0) is empty when no picture was named, and the empty name stands for the built-in
        // sample.
        result.picture = parser.positionalArguments().value(0);
        result.library = parser.value(options.library);
        result.compare = parser.value(options.compare);
        // Watching is on unless --no-watch was given.
        result.watch = !parser.isSet(options.noWatch);
    }
    return result;
}

QString HelpText() {
    const QString text =
        QCoreApplication::translate(
            "CommandLine",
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
            "Esc stops a run. R loads the library file again; a named file is watched and its\n"
            "new build loaded by itself, the build before it kept as B (previous build). Under\n"
            "two builds Shift+F5 measures both side by side for the speed verdict, P plots it.\n"
            "\n"
            "Options:\n")
            .arg(QLatin1String(API::EffectLibrary::kEnvironmentVariable));
    // QtOptions is not part of this list, so Qt's options stay out of the table.
    return text + API::OptionTable(Options().All());
}

QString VersionText() { return QStringLiteral("Tessorin " TESSORIN_VERSION "\n"); }

// Help and version go to standard output with status 0; an error goes to standard error with a
// pointer to --help and status 2.
int Answer(const CommandLine& commandLine) {
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::fputs(qUtf8Printable(HelpText()), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(qUtf8Printable(VersionText()), stdout);
            return 0;
        case CommandLine::Action::Error:
            std::fprintf(stderr, "tessorin: %s\n%s\n", qUtf8Printable(commandLine.error),
                         qUtf8Printable(QCoreApplication::translate(
                             "CommandLine", "Try 'tessorin --help' for more information.")));
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    // Only Action::Run reaches this line, and AnswerWithoutDisplay returns before calling Answer
    // for it.
    return 0;
}

std::optional<int> AnswerWithoutDisplay(int& argc, char** argv) {
    // A core application is enough to read the texts in the user's language, and needs no
    // display.
    QCoreApplication core(argc, argv);
    // The core application lives only for this call, so it is gone before the window's
    // application, which Qt allows only one of at a time, is created.
    UseLanguage(core, LocaleLanguage());
    const CommandLine commandLine = ParseCommandLine(ArgumentList(argc, argv));
    // For a run, nothing is printed and the caller goes on to open the window.
    if (commandLine.action == CommandLine::Action::Run) return std::nullopt;
    return Answer(commandLine);
}
