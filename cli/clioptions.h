#pragma once
// The command-line program's arguments: the options it understands, how it reads them, its
// exit statuses and the help text that lists both. Kept apart from the runner, as the
// window's command line is kept apart from the window.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "precisetime.h"
#include "sidebyside.h"
#include "speedverdict.h"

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
    kEffectCrashed = 10,
};

inline constexpr int kDefaultLength = 8;
inline constexpr double kDefaultBudgetSeconds = API::kDefaultBudgetSeconds;

// What the arguments ask for.
struct Options {
    QList<int> lengths{kDefaultLength};
    std::optional<int> runs;  // none: 1, or adaptive under --compare
    double budgetSeconds = kDefaultBudgetSeconds;
    double threshold = API::kDefaultThreshold;  // a share, not percent
    std::optional<double> failIfSlower;         // percent
    bool failIfLookChanged = false;
    QString output;
    QString library;
    QString compare;
    QString diff;
    QString report;
    bool json = false;
    // --effect-timeout: a fixed limit per call; none for the host's default rule.
    std::optional<API::TimeValue> effectTimeout;
    QStringList pictures;
    bool help = false;
    bool check = false;
};

// Parses the arguments (without the program name); false with a message for anything it
// does not understand.
bool Parse(const QStringList& args, Options& options, QString& message);

// "usage: tessorin-cli [--length N] … PICTURE...", printed after a usage error.
QString UsageLine();

// The help text printed for --help.
QString HelpText();

}  // namespace Cli
