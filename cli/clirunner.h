#pragma once
// The command-line runner: each picture in turn, K timed runs of the effect (or two builds
// side by side under --compare), the lines and the summary, and the files asked for. Kept
// apart from main() so tests can run it.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "clioptions.h"

namespace Cli {

// Runs with `arguments` (without the program name); the effect library is looked for in
// `libraryFolders`, in order. Run lines and the summary go to `out`, reasons to `err`.
int Run(const QStringList& arguments, const QStringList& libraryFolders, QTextStream& out,
        QTextStream& err);

}  // namespace Cli
