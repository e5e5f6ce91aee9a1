#pragma once
// The command-line runner: each picture in turn, K timed runs of the effect (or two builds
// side by side under --compare), the lines and the summary, and the files asked for. Kept
// apart from main() so tests can run it.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "clioptions.h"

namespace Cli {

// Where the runner finds what it runs.
struct Places {
    // The folders the effect library is looked for in, in order.
    QStringList libraryFolders;
    // The effect host program (tessorin-effect-host) that runs each build in a process of
    // its own. Empty: the builds run in this process, for tests whose scripted clock a
    // host cannot read.
    QString hostProgram;
};

// Runs with `arguments` (without the program name). Run lines and the summary go to
// `out`, reasons to `err`.
int Run(const QStringList& arguments, const Places& places, QTextStream& out, QTextStream& err);

}  // namespace Cli
