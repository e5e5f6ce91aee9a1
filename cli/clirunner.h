#pragma once
// The command-line runner: options, one picture, K timed runs of the effect, a summary and
// optionally the last result as PNG. Kept apart from main() so tests can run it.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace Cli {

// The program's exit statuses; their meanings are listed once, in the table --help prints.
enum Status : int {
    kOk = 0,
    kUsage = 2,
    kPictureNotOpened = 3,
    kLibraryNotLoadable = 4,
    kResultNotWritten = 5,
    kEffectFailed = 6,
    kSlower = 7,
    kLookChanged = 8,
    kContractBroken = 9,
};

// The help text printed for --help.
QString HelpText();

// Runs with `arguments` (without the program name); the effect library is looked for in
// `libraryFolders`, in order. Run lines and the summary go to `out`, reasons to `err`.
int Run(const QStringList& arguments, const QStringList& libraryFolders, QTextStream& out,
        QTextStream& err);

}  // namespace Cli
