#pragma once
// What the runner measured, and how it tells: the text lines, the JSON document and the
// summary over many pictures and lengths.

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QTextStream>

#include <cstdint>
#include <optional>
#include <vector>

#include "comparison.h"
#include "effecthost.h"
#include "precisetime.h"
#include "sidebyside.h"
#include "speedverdict.h"

namespace Cli {

// The version of the JSON document's layout; raised when a field changes its meaning or
// goes away (new fields do not raise it).
inline constexpr int kSchemaVersion = 2;

// One picture at one line length.
struct CaseReport {
    int length = 0;
    std::vector<API::TimeValue> a;            // every counted run of the build (of A), in order
    std::vector<API::TimeValue> b;            // under --compare, every counted run of B, in order
    API::SideBySide speed;                    // under --compare
    std::optional<API::LookDifference> look;  // under --compare, of the last results
};

// What the runs on one picture gave.
struct PictureReport {
    QString name;
    int32_t width = 0;
    int32_t height = 0;
    QString error;  // why the picture was skipped or its runs stopped
    // When a build crashed, hung or ended its process on this picture: how, and which
    // build it was ("A" or "B" under --compare, else empty).
    std::optional<API::HostRun> failure;
    QString failedBuild;
    std::vector<CaseReport> cases;
    // For --report, of the last length compared: the source, both results, their
    // difference and the square where they differ most.
    QImage source, resultA, resultB, difference;
    QRect mostDifferent;
};

// What every report shares: the builds and the settings.
struct ReportSettings {
    QString libraryA;
    QString libraryB;  // empty without --compare
    QList<int> lengths;
    std::optional<int> runs;  // fixed runs per build; none under an adaptive --compare
    double threshold = API::kDefaultThreshold;
    double budgetSeconds = 0;
    std::optional<double> failIfSlower;  // the gate, in percent
    int blockCalls = 0;

    bool Comparing() const { return !libraryB.isEmpty(); }
};

// A time in ms with up to four decimals, as the caption shows it.
QString Ms(API::TimeValue t);

// Why a measurement on a busy machine stayed unclear: "the machine was busy: other work
// held 48 % of the cores".
QString BusyWords(const API::SideBySide& speed);

// The verdict of one comparison in words, with what it rests on: "same (within 2%)",
// "slower (beyond 2%: the gate fails)", "unclear (the budget of 9.5 s ran out)".
QString VerdictWithReason(const ReportSettings& settings, const API::SideBySide& speed);

// Text: the one line of a single build's runs ("runs=K min=... ms size=WxH picture=NAME"),
// or the block of a comparison: both builds, the ratio, its interval and the verdict, and
// how the results differ.
void PrintCase(QTextStream& out, const ReportSettings& settings, const PictureReport& picture,
               const CaseReport& c);

// Text: the summary over every picture and length compared.
void PrintSummary(QTextStream& out, const ReportSettings& settings, const API::Summary& summary);

// JSON: one picture at one length; the document around the entries of every picture.
QJsonObject CaseJson(const ReportSettings& settings, const PictureReport& picture,
                     const CaseReport* c);
QJsonObject DocumentJson(const ReportSettings& settings, const QJsonArray& entries,
                         const std::optional<API::Summary>& summary);

}  // namespace Cli
