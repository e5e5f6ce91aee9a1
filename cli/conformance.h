#pragma once
// The conformance check behind `tessorin-cli --check`: runs the promises corvexa.h makes
// against any build of the effect library and prints one line per promise, "held" or what
// was seen. Each promise is checked in a child process of its own that loads the library
// there, so a build that crashes or hangs is reported as such and cannot take the check
// with it.

#include <QString>
#include <QTextStream>

namespace Cli {

// How long one promise's child may take before it is reported as hanging.
inline constexpr int kCheckTimeoutMs = 30'000;

// Checks the library file `libraryPath`; prints one line per promise to `out`, then a
// summary line. True when every promise held.
bool RunConformance(const QString& libraryPath, int timeoutMs, QTextStream& out);

}  // namespace Cli
