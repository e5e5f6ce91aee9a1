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

struct StatusFacts {
    // Long work going on, and the file it concerns (opening and saving).
    enum class Work { None, Opening, Running, Drawing, Saving };
    Work work = Work::None;
    QString workFile;
    // The file the last save wrote, until the next picture.
    QString saved;

    // What the result frame shows.
    enum class Right { Result, Source, ResultA, ResultB, Difference };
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
    };
    std::optional<Other> other;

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
    // The parts on at most `maxLines` lines of `width` pixels in `metrics`. The parts that
    // flow run together, a new line where the next one does not fit, on the lines that the
    // parts on a line of their own leave; what does not fit there ends in "…" on the last of
    // them. Each part on a line of its own follows on one.
    static QStringList Lines(const std::vector<StatusPart>& parts, const QFontMetrics& metrics,
                             int width, int maxLines);
};
