#pragma once
// The window program's command line: `tessorin [options] [PICTURE]`.

#include <QString>
#include <QStringList>

#include <optional>

#include "precisetime.h"

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The picture to open at start-up instead of the built-in sample; empty for the sample.
    QString picture;
    // The effect library file named by --library; empty for the usual lookup.
    QString library;
    // A second effect library file (--compare), run beside the first on every run; empty
    // for none.
    QString compare;
    // --effect-timeout: a fixed watchdog limit for a call of a build run in a host; none
    // for the default rule.
    std::optional<API::TimeValue> effectTimeout;
    // Watch the named library files for new builds (not with --no-watch).
    bool watch = true;
    // For Action::Error: what is wrong, in one line.
    QString error;
};

// Reads the arguments, the program's name first. --help wins over --version, and both over
// errors, so they answer even beside options only Qt knows (which the application removes
// from its arguments once it has started).
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments main() received, as text.
QStringList ArgumentList(int argc, char** argv);

// What the program prints for --help (in the user's language) and --version.
QString HelpText();
QString VersionText();

// Prints the answer to a command line that does not start the window (help and version on
// standard output, an error with a hint on standard error) and returns the exit status:
// 0 for help and version, 2 for an error.
int Answer(const CommandLine& commandLine);

// Reads main()'s arguments before the display is looked for, with Qt's own options known,
// and answers help, version and errors in the locale's language: their exit status, or
// nothing when the command line starts the window.
std::optional<int> AnswerWithoutDisplay(int& argc, char** argv);
