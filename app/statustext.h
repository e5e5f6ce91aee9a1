#pragma once
// The status text right of the line length, made from plain facts about the window's state,
// so what it says can be checked without a window and new facts fit in as new fields.

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "precisetime.h"
#include "runstatistics.h"
#include "speedverdict.h"

struct StatusFacts {
    // Long work going on, and the file it concerns (opening, saving, loading a new build).
    enum class Work { None, Opening, Running, Drawing, Saving, Loading, Measuring };
    Work work = Work::None;
    QString workFile;
    // How long the work has been going on, once it is long enough to say, and whether Esc
    // stops it.
    std::optional<qint64> workMs;
    bool stoppable = false;

    // Which build a fact is about: the only one, A or B of two, the new build and the
    // previous one (A and B after a rebuild), or a new build of `file` not yet taken.
    enum class Who { Effect, A, B, New, Previous, Candidate };

    // The last run of a build that did not answer: it crashed, ended its process, hung
    // until the watchdog ended it, was stopped, or (a new build) did not load or its run
    // failed with a status.
    struct Failure {
        enum class Kind { Crash, Exit, Hang, Stopped, NotLoaded, Failed };
        Who who = Who::Effect;
        QString file;  // Candidate: the library file's name
        Kind kind = Kind::Crash;
        int signal = 0;
        QString signalName;  // "SIGSEGV"
        int exitStatus = 0;
        double limitSeconds = 0;
        int lineLength = 0;
        QString reason;  // NotLoaded, Failed: why
    };
    std::optional<Failure> failure;
    // A new build of this file took its place (at `reloadedAt`, "12:03:05").
    QString reloaded;
    QString reloadedAt;
    // The file the last save wrote, until the next picture.
    QString saved;

    // What the result frame shows.
    enum class Right { Result, Source, ResultA, ResultB, Difference, New, Previous };
    Right right = Right::Result;
    // The 1:1 view's zoom factor; none in the full preview.
    std::optional<double> zoom;
    // The line length the result on screen was made with, when the bar shows another.
    std::optional<int> otherLength;
    // The runs for this picture and line length.
    RunStatistics runs;

    // Under two builds, after A's last run: B's outcome next to A's.
    struct Other {
        API::TimeValue timeA = 0;
        // B's result and time, with the share of pixels that differ from A's; or the status
        // B failed with.
        bool ran = false;
        API::TimeValue timeB = 0;
        double differing = 0;
        int32_t failure = 0;
        // B is the build A was before a rebuild: the times are the new build's and the
        // previous one's, and the ratio new over previous.
        bool previous = false;
    };
    std::optional<Other> other;

    // The last speed measurement of both builds: its verdict, the ratio of the measured
    // build's time to the reference's and the interval on it. Under a previous build the
    // new build is measured against the previous one, else B against A.
    struct Speed {
        API::Verdict verdict = API::Verdict::kUnclear;
        double ratio = 0;
        std::optional<API::Interval> interval;
        bool previous = false;
        // Why an unclear verdict is unclear: the machine was busy (other work held
        // `othersPercent` % of the cores, or when that is under 10 or unknown, `waited` of
        // `blocks` blocks waited for a core), or the time budget of `budgetSeconds` ran out.
        bool machineBusy = false;
        int othersPercent = -1;
        int waited = 0;
        int blocks = 0;
        bool budgetSpent = false;
        double budgetSeconds = 0;
    };
    std::optional<Speed> speed;

    // The last series of back-to-back runs: how many ran and their median.
    int seriesRuns = 0;
    API::TimeValue seriesMedian = 0;

    // The picture pixel under the pointer: the source's colour there and the results' grey.
    struct Inspected {
        QPoint pixel;
        std::array<int, 3> rgb{};
        std::optional<int> grey;
        std::optional<int> greyB;
    };
    std::optional<Inspected> inspected;
};

// One phrase of the status text ("zoom 100 %"). A part on a line of its own is one the
// user reads while acting (the values under the pointer): it is never run together with
// others, so it is never the part cut off.
struct StatusPart {
    QString text;
    bool ownLine = false;
};

class StatusText {
    Q_DECLARE_TR_FUNCTIONS(StatusText)
public:
    // The status text's parts in the order they are read. Times use `decimalPoint`.
    static std::vector<StatusPart> Parts(const StatusFacts& facts, const QString& decimalPoint);
    // All parts on one line, joined by " · ".
    static QString Text(const StatusFacts& facts, const QString& decimalPoint);

    // A build as the subject of a sentence ("the new build of libx.so").
    static QString Subject(StatusFacts::Who who, const QString& file = {});
    // A build that did not answer, and what that leaves: "A crashed with signal 11
    // (SIGSEGV) at line length 8; the pictures are kept, F5 runs it again".
    static QString FailureText(const StatusFacts::Failure& failure);
    // The speed verdict with its ratio and interval.
    static QString SpeedText(const StatusFacts::Speed& speed, const QString& decimalPoint);
    // The parts on at most `maxLines` lines of `width` pixels in `metrics`. The parts that
    // flow run together, a new line where the next one does not fit, on the lines that the
    // parts on a line of their own leave; what does not fit there ends in "…" on the last of
    // them. Each part on a line of its own follows on one.
    static QStringList Lines(const std::vector<StatusPart>& parts, const QFontMetrics& metrics,
                             int width, int maxLines);
};
