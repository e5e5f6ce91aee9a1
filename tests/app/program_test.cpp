// The real program started as a child process: beside an effect library that is missing
// or wrong it reports what it looked for and where, and exits with status 1; its command
// line and a start without a display. And the command line's reading on its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include "commandline.h"
#include "programrun.h"

namespace {

// Environments without a window system to reach.
struct NoDisplayCase {
    const char* name;
    // These pairs are laid after WithoutDisplay(), and RunProgram applies pairs in order. So a
    // value here overrides the removal there, as DISPLAY=:9876 does, and a null QString removes
    // the variable.
    QList<std::pair<QString, QString>> set;
    // Compared whole with one newline added, so the program must write exactly this one line to
    // standard error.
    QString line;  // the whole of standard error
};

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// Starts the program with no arguments, which asks for the window. The failure to reach a window
// system is therefore what has to end it.
TEST_P(NoDisplay, OneClearLineAndStatus2) {
    const NoDisplayCase c = GetParam();
    QList<std::pair<QString, QString>> set = WithoutDisplay();
    set += c.set;
    const Outcome run = RunProgram({}, set);
    // Expects 2 rather than -1, because RunProgram reports a crash, or a run longer than its
    // minute, as -1.
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_EQ(run.err, c.line + QLatin1Char('\n'));
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

// The three ways a start finds no window system: DISPLAY removed; DISPLAY naming a display number
// that must have nothing serving it on the machine (:9876); and a QT_QPA_PLATFORM that names no
// platform. Each message names what was tried and points to tessorin-cli.
INSTANTIATE_TEST_SUITE_P(
    Program, NoDisplay,
    ::testing::Values(
        NoDisplayCase{"DisplayNotSet",
                      {},
                      "tessorin: no display found (DISPLAY is not set); set DISPLAY, or use "
                      "tessorin-cli for headless runs."},
        NoDisplayCase{"DisplayNotRunning",
                      {{QStringLiteral("DISPLAY"), QStringLiteral(":9876")}},
                      "tessorin: cannot connect to the display \":9876\"; set DISPLAY to a "
                      "running display, or use tessorin-cli for headless runs."},
        NoDisplayCase{"UnknownPlatform",
                      {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nosuchplatform")}},
                      "tessorin: cannot start the window system \"nosuchplatform\" named by "
                      "QT_QPA_PLATFORM; unset it, or use tessorin-cli for headless runs."}),
    [](const auto& info) { return std::string(info.param.name); });

// What the program answers on its command line without opening the window.
struct AnswerCase {
    const char* name;
    QStringList arguments;
    int status;
    QString out;  // the start of standard output; empty: nothing is written there
    QString err;  // a line of standard error; empty: nothing is written there
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// Unlike NoDisplay, standard output is matched only by its start, because the help goes on past
// its usage line. Standard error is matched by a substring.
TEST_P(Answers, PrintAndExit) {
    const AnswerCase c = GetParam();
    // All of them come before the display is looked for, Qt's own options known.
    const Outcome run = RunProgram(c.arguments, WithoutDisplay());
    // The table expects 0 for help and version, and 2 for every error.
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    EXPECT_TRUE(c.out.isEmpty() ? run.out.isEmpty() : run.out.startsWith(c.out))
        << run.out.toStdString();
    // Qt may add a warning of its own about the session's folders.
    EXPECT_TRUE(c.err.isEmpty() ? run.err.isEmpty() : run.err.contains(c.err))
        << run.err.toStdString();
}

// Help wins even after a picture has been named. Qt's own options and their values (-platform
// offscreen) are left out of the count of pictures, so two pictures still make an error. An
// unknown option is still reported among Qt options that take values, such as -qwindowtitle x.
INSTANTIATE_TEST_SUITE_P(
    Program, Answers,
    ::testing::Values(
        AnswerCase{
            "Help", {QStringLiteral("--help")}, 0, "Usage: tessorin [options] [PICTURE]\n", ""},
        AnswerCase{"HelpAfterAPicture",
                   {QStringLiteral("a.jpg"), QStringLiteral("-h")},
                   0,
                   "Usage: tessorin [options] [PICTURE]\n",
                   ""},
        AnswerCase{"Version", {QStringLiteral("--version")}, 0, "Tessorin 1.00\n", ""},
        AnswerCase{
            "UnknownOption",
            {QStringLiteral("--colour")},
            2,
            "",
            "tessorin: Unknown option 'colour'.\nTry 'tessorin --help' for more information.\n"},
        AnswerCase{"TwoPictures",
                   {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")},
                   2,
                   "",
                   "tessorin: Only one picture can be opened; 2 were named.\n"},
        AnswerCase{"QtOptionIsNotAPicture",
                   {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                    QStringLiteral("a.jpg"), QStringLiteral("b.jpg")},
                   2,
                   "",
                   "tessorin: Only one picture can be opened; 2 were named.\n"},
        AnswerCase{
            "QtOptionsBesideAnUnknownOne",
            {QStringLiteral("-style=fusion"), QStringLiteral("--reverse"),
             QStringLiteral("-qwindowtitle"), QStringLiteral("x"), QStringLiteral("--bogus")},
            2,
            "",
            "tessorin: Unknown option 'bogus'.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each part only has to occur somewhere in HelpText(), in any order. "B " and "D " carry a space,
// so a B or D with no space after it does not count.
TEST(Program, HelpNamesEveryOptionAndTheHeadlessRunner) {
    const QString help = HelpText();
    for (const char* part : {"-h, --help", "-v, --version", "--library PATH", "TESSORIN_LIBRARY",
                             "PICTURE", "tessorin-cli", "Ctrl+0", "Shift+F5", "Ctrl+Q",
                             "--compare OTHER", "B ", "D ", "--effect-timeout SECONDS"})
        EXPECT_TRUE(help.contains(QLatin1String(part))) << part;
}

// The command line read on its own: arguments (the program's name first) -> what to do.
struct ParseCase {
    const char* name;
    QStringList arguments;
    CommandLine::Action action;
    QString picture;
    // The fields after action default to empty or absent, so each case lists only what it expects
    // to be set. effectTimeout stays nullopt when the option is not given.
    QString library = {};
    QString compare = {};
    std::optional<API::TimeValue> effectTimeout = {};
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsTheAction) {
    const ParseCase c = GetParam();
    // ParseCommandLine takes the whole argument list with the program's name first, so every
    // case's arguments are prefixed with it.
    const CommandLine line =
        ParseCommandLine(QStringList{QStringLiteral("tessorin")} + c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.picture, c.picture);
    EXPECT_EQ(line.library, c.library);
    EXPECT_EQ(line.compare, c.compare);
    EXPECT_EQ(line.effectTimeout, c.effectTimeout);
    // An error text must be present exactly when the action is Error, and empty for Run, Help and
    // Version.
    EXPECT_EQ(line.error.isEmpty(), c.action != CommandLine::Action::Error)
        << line.error.toStdString();
}

using A = CommandLine::Action;
// Worked readings: "--" ends the options, so a following "--help" is a picture. Help wins over
// version in either order. 2.5 seconds become 2'500 ms in API time units. A zero timeout, a value
// with a unit ("1s"), an empty --library= or --compare=, and a --library with no value are errors.
// --compare and --library each keep their own path.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Parse,
    ::testing::Values(
        ParseCase{"Nothing", {}, A::Run, {}},
        ParseCase{"Picture",
                  {QStringLiteral("/photos/cup 1.jpg")},
                  A::Run,
                  QStringLiteral("/photos/cup 1.jpg")},
        ParseCase{"PictureNamedLikeAnOption",
                  {QStringLiteral("--"), QStringLiteral("--help")},
                  A::Run,
                  QStringLiteral("--help")},
        ParseCase{"ShortHelp", {QStringLiteral("-h")}, A::Help, {}},
        ParseCase{"SingleDashWord", {QStringLiteral("-help")}, A::Help, {}},
        ParseCase{"HelpBesideAnUnknownOption",
                  {QStringLiteral("-qwindowtitle"), QStringLiteral("x"), QStringLiteral("--help")},
                  A::Help,
                  {}},
        ParseCase{"HelpBeforeVersion",
                  {QStringLiteral("--version"), QStringLiteral("--help")},
                  A::Help,
                  {}},
        ParseCase{"ShortVersion", {QStringLiteral("-v")}, A::Version, {}},
        ParseCase{"Unknown", {QStringLiteral("--size=3")}, A::Error, {}},
        ParseCase{"TwoPictures", {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}, A::Error, {}},
        // Before the application has taken Qt's options out, their values are no pictures.
        ParseCase{
            "QtOptionValues",
            {QStringLiteral("-platform"), QStringLiteral("offscreen"),
             QStringLiteral("--style=fusion"), QStringLiteral("-reverse"), QStringLiteral("a.jpg")},
            A::Run,
            QStringLiteral("a.jpg")},
        ParseCase{"Library",
                  {QStringLiteral("--library"), QStringLiteral("/builds/new.so"),
                   QStringLiteral("a.jpg")},
                  A::Run,
                  QStringLiteral("a.jpg"),
                  QStringLiteral("/builds/new.so")},
        ParseCase{"LibraryWithoutValue", {QStringLiteral("--library")}, A::Error, {}},
        ParseCase{"LibraryEmpty", {QStringLiteral("--library=")}, A::Error, {}},
        ParseCase{"Compare",
                  {QStringLiteral("--compare"), QStringLiteral("/builds/old.so"),
                   QStringLiteral("--library"), QStringLiteral("/builds/new.so")},
                  A::Run,
                  {},
                  QStringLiteral("/builds/new.so"),
                  QStringLiteral("/builds/old.so")},
        ParseCase{"CompareEmpty", {QStringLiteral("--compare=")}, A::Error, {}},
        ParseCase{"EffectTimeout",
                  {QStringLiteral("--effect-timeout"), QStringLiteral("2.5")},
                  A::Run,
                  {},
                  {},
                  {},
                  2'500 * API::kTimeUnitsPerMs},
        ParseCase{"EffectTimeoutTooShort", {QStringLiteral("--effect-timeout=0")}, A::Error, {}},
        ParseCase{"EffectTimeoutNotANumber",
                  {QStringLiteral("--effect-timeout"), QStringLiteral("1s")},
                  A::Error,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One way the effect library can be missing or wrong, and the pieces its report must hold. The
// pieces are matched one by one, so their order in the report is free.
struct LibraryCase {
    const char* name;
    // Puts what stands for libcorvexa.so into the program's folder (or nothing).
    std::function<void(const QDir& folder)> prepare;
    QStringList reportParts;     // pieces of the error report; "{folder}" is the program's folder
    QStringList arguments = {};  // "{folder}" as above
    const char* environment = nullptr;  // TESSORIN_LIBRARY, when set
};

class WrongLibrary : public ::testing::TestWithParam<LibraryCase> {};

// The program is copied into a fresh temporary folder, so that folder is where it looks for
// libcorvexa.so and only what prepare puts there can be found. QTemporaryDir removes the folder
// when the case ends.
TEST_P(WrongLibrary, ReportsWhatWasLookedForAndExitsWithStatus1) {
    const LibraryCase c = GetParam();
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("tessorin"));
    // Stops the case here, since without the copied program there is nothing to run.
    ASSERT_TRUE(QFile::copy(kProgram, program));
    // The effect host is installed beside the program; the window runs every build in it.
    ASSERT_TRUE(
        QFile::copy(QFileInfo(kProgram).dir().filePath(QStringLiteral("tessorin-effect-host")),
                    folder.filePath(QStringLiteral("tessorin-effect-host"))));
    c.prepare(QDir(folder.path()));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window program start without a display. Dismissing messages
    // lets the error box close by itself, so the program reaches its exit.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESSORIN_DISMISS_MESSAGES"), QStringLiteral("1"));
    // An inherited TESSORIN_LIBRARY is dropped first, so only the case's own value can name a
    // library.
    env.remove(QStringLiteral("TESSORIN_LIBRARY"));
    if (c.environment)
        env.insert(QStringLiteral("TESSORIN_LIBRARY"), QString::fromUtf8(c.environment));
    // The C locale, with LANGUAGE, LC_ALL and LC_MESSAGES removed, makes the report English,
    // matching the expected parts.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    QStringList arguments;
    // Each argument is taken as a copy, so replacing {folder} in it leaves the case's own list
    // unchanged.
    for (QString a : c.arguments) arguments << a.replace(QStringLiteral("{folder}"), folder.path());
    process.start(program, arguments);
    // A run past 60 seconds fails the case here instead of being reported as status -1, as
    // RunProgram does.
    ASSERT_TRUE(process.waitForFinished(60'000)) << "the program did not end";
    // A crash ends with CrashExit, where the exit code means nothing, so the kind of exit is
    // checked before the code.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString report = QString::fromUtf8(process.readAllStandardError());
    for (QString part : c.reportParts) {
        // {folder} becomes this run's temporary folder, so the report must name the folder the
        // program was copied into.
        part.replace(QStringLiteral("{folder}"), folder.path());
        EXPECT_TRUE(report.contains(part)) << "missing \"" << part.toStdString() << "\" in:\n"
                                           << report.toStdString();
    }
}

// Writes the given bytes as libcorvexa.so in the folder; an empty array gives a zero-length file.
// The file is closed when the QFile goes out of scope.
void PutFile(const QDir& folder, const QByteArray& bytes) {
    QFile file(folder.filePath(QStringLiteral("libcorvexa.so")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Missing, garbage and empty files are reported by name, together with the folder searched. A real
// library without PencilDrawing is reported by its full path. A path given by --library or
// TESSORIN_LIBRARY is the one reported. With both set the option wins: the report names the
// missing other.so, not the environment's library.
INSTANTIATE_TEST_SUITE_P(
    Effect, WrongLibrary,
    ::testing::Values(
        LibraryCase{"missing", [](const QDir&) {}, {"libcorvexa.so", "was not found", "{folder}"}},
        LibraryCase{"not_a_library",
                    [](const QDir& f) { PutFile(f, "this is not a shared library\n"); },
                    {"libcorvexa.so", "could not be loaded", "{folder}"}},
        LibraryCase{"empty_file",
                    [](const QDir& f) { PutFile(f, {}); },
                    {"libcorvexa.so", "could not be loaded", "{folder}"}},
        LibraryCase{"library_without_the_entry_point",
                    [](const QDir& f) {
                        ASSERT_TRUE(QFile::copy(QStringLiteral(NO_ENTRY_DIR "/libcorvexa.so"),
                                                f.filePath(QStringLiteral("libcorvexa.so"))));
                    },
                    {"{folder}/libcorvexa.so", "does not export the entry point PencilDrawing"}},
        // A named file is used instead of the folders, and only it is tried.
        LibraryCase{
            "named_by_option",
            [](const QDir&) {},
            {NO_ENTRY_DIR "/libcorvexa.so", "does not export the entry point PencilDrawing"},
            {"--library", NO_ENTRY_DIR "/libcorvexa.so"}},
        LibraryCase{
            "named_by_environment",
            [](const QDir&) {},
            {NO_ENTRY_DIR "/libcorvexa.so", "does not export the entry point PencilDrawing"},
            {},
            NO_ENTRY_DIR "/libcorvexa.so"},
        LibraryCase{"option_over_environment",
                    [](const QDir&) {},
                    {"{folder}/other.so", "was not found"},
                    {"--library", "{folder}/other.so"},
                    NO_ENTRY_DIR "/libcorvexa.so"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
