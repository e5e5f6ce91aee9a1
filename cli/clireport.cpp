/*
 * Turns what the runner measured into text and JSON: a line or block per picture and length, a
 * summary line, one JSON object per case and the document around them. The helpers in the unnamed
 * namespace share the formatting: ratios with four decimals, shares as percent, and times turned
 * into milliseconds through kTimeUnitsPerMs. PrintCase and CaseJson both branch on
 * settings.Comparing(): for one build they give only A's times, and in a comparison they add B's
 * times, the ratio, its interval, the verdict from VerdictWithReason and how the results differ.
 * DocumentJson wraps the entries from CaseJson with the settings and an optional summary.
 */
#include "clireport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effectrunner.h"

namespace Cli {

namespace {

// Fixed four decimals, so 1.01234 gives "1.0123".
QString Number(double value) { return QString::number(value, 'f', 4); }

// Takes a share, not a percent: 0.02 gives "2" and 0.0125 gives "1.25", since 'g' with four
// significant digits drops trailing zeros.
QString Percent(double share) { return QString::number(100 * share, 'g', 4); }

// Each time is divided as a double, so the array holds fractional milliseconds rather than whole
// time units.
QJsonArray MsArray(const std::vector<API::TimeValue>& times) {
    QJsonArray array;
    for (API::TimeValue t : times) array.append(double(t) / double(API::kTimeUnitsPerMs));
    return array;
}

// The figures of one build's runs; `times` must not be empty.
struct Figures {
    API::TimeValue min, median, max;
};
// One pass finds both min and max. An empty vector would dereference end(), which is why
// TimesObject and PrintCase check for emptiness first.
Figures FiguresOf(const std::vector<API::TimeValue>& times) {
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    return {*low, API::Median(times), *high};
}

// Times, min, median and max of one build, for the JSON document.
QJsonObject TimesObject(const std::vector<API::TimeValue>& times) {
    QJsonObject o;
    o[QStringLiteral("times")] = MsArray(times);
    // With no times (no counted run, or CaseJson called without a case) only the empty "times"
    // array is written, with no min, median or max.
    if (!times.empty()) {
        const Figures f = FiguresOf(times);
        o[QStringLiteral("min")] = double(f.min) / double(API::kTimeUnitsPerMs);
        o[QStringLiteral("median")] = double(f.median) / double(API::kTimeUnitsPerMs);
        o[QStringLiteral("max")] = double(f.max) / double(API::kTimeUnitsPerMs);
    }
    return o;
}

// A missing interval becomes JSON null; a present one becomes [low, high]. CaseJson writes its
// coverage as a separate field.
QJsonValue IntervalJson(const std::optional<API::Interval>& interval) {
    if (!interval) return QJsonValue();
    return QJsonArray{interval->low, interval->high};
}

// "ratio 1.0123, 95% interval 1.0051 to 1.0180"; the summary's interval is named with its
// own, lower, coverage.
QString RatioWords(double ratio, const std::optional<API::Interval>& interval,
                   bool ownCoverage = false) {
    // With ownCoverage the coverage is floored to one decimal, so 0.9876 gives floor(987.6)/10 =
    // 98.7 and the text never claims more coverage than there is. Otherwise the text always says
    // 95.
    QString text = QStringLiteral("ratio %1").arg(Number(ratio));
    if (interval)
        text += QStringLiteral(", %1% interval %2 to %3")
                    .arg(ownCoverage ? QString::number(std::floor(interval->coverage * 1000) / 10)
                                     : QStringLiteral("95"),
                         Number(interval->low), Number(interval->high));
    return text;
}

// "same (within 2%)", "slower (beyond 2%)", "unclear (...)"; `note` is added after the
// threshold.
QString VerdictWords(API::Verdict verdict, double threshold, const QString& unclearWhy,
                     const QString& note = {}) {
    // kUnclear breaks out of the switch and ignores `note`. Its reason is shown in parentheses
    // only when unclearWhy is not empty. For example, threshold 0.02 with note "; the gate at 5%
    // passes" gives "same (within 2%; the gate at 5% passes)".
    const QString word = QString::fromLatin1(API::VerdictWord(verdict));
    switch (verdict) {
        case API::Verdict::kSame:
            return QStringLiteral("%1 (within %2%%3)").arg(word, Percent(threshold), note);
        case API::Verdict::kSlower:
        case API::Verdict::kFaster:
            return QStringLiteral("%1 (beyond %2%%3)").arg(word, Percent(threshold), note);
        case API::Verdict::kUnclear:
            break;
    }
    return unclearWhy.isEmpty() ? word : QStringLiteral("%1 (%2)").arg(word, unclearWhy);
}

// How a build failed hard: its kind, the build, the line length and what ended it.
QJsonObject FailureJson(const PictureReport& picture) {
    // Callers must only pass a picture whose failure is set; CaseJson checks this before calling.
    const API::HostRun& run = *picture.failure;
    QJsonObject o;
    o[QStringLiteral("kind")] = QString::fromLatin1(API::HostFailureWord(run.failure));
    if (!picture.failedBuild.isEmpty()) o[QStringLiteral("build")] = picture.failedBuild;
    o[QStringLiteral("lineLength")] = run.lineLength;
    if (run.failure == API::HostFailure::kCrash) {
        o[QStringLiteral("signal")] = run.signal;
        // sigabbrev_np gives the name without its "SIG" prefix, for example "SEGV", or null for an
        // unknown number. In that case signalName is an empty string.
        const char* name = sigabbrev_np(run.signal);
        o[QStringLiteral("signalName")] =
            name != nullptr ? QStringLiteral("SIG") + QLatin1String(name) : QString();
    }
    if (run.failure == API::HostFailure::kExit) o[QStringLiteral("exitStatus")] = run.exitStatus;
    if (run.failure == API::HostFailure::kHang)
        o[QStringLiteral("limit")] = double(run.limit) / double(1000 * API::kTimeUnitsPerMs);
    return o;
}

}  // namespace

QString Ms(API::TimeValue t) { return API::FormatElapsed(t, QStringLiteral(".")); }

QString BusyWords(const API::SideBySide& speed) {
    // A share of at least 0.1 is named as a rounded percent, so 0.476 gives "48 %". A smaller or
    // negative share (negative is treated as unknown in CaseJson) falls back to counting the
    // blocks that waited.
    if (speed.othersShare >= 0.1)
        return QStringLiteral("the machine was busy: other work held %1 % of the cores")
            .arg(std::lround(100 * speed.othersShare));
    return QStringLiteral("the machine was busy: %1 of %2 blocks waited for a core")
        .arg(speed.interfered)
        .arg(speed.blocks.size());
}

// Only the first matching reason is kept: a busy machine comes before a missing interval, and a
// missing interval comes before a spent budget.
QString VerdictWithReason(const ReportSettings& settings, const API::SideBySide& speed) {
    const API::SpeedFigures& f = speed.figures;
    QString why;
    if (speed.MachineBusy()) why = BusyWords(speed);
    else if (!f.interval) why = QStringLiteral("an interval needs 6 rounds or more");
    else if (speed.budgetSpent)
        why = QStringLiteral("the budget of %1 s ran out").arg(settings.budgetSeconds);
    if (!f.gate) return VerdictWords(f.verdict, settings.threshold, why);
    // The gate is stored as a factor, so 1.05 gives Percent(0.05), which is "5".
    const QString gate = Percent(*f.gate - 1);
    switch (f.gateAnswer) {
        case API::GateAnswer::kFails:
            // A failing gate is reported as slower whatever f.verdict says.
            return QStringLiteral("slower (beyond %1%: the gate fails)").arg(gate);
        case API::GateAnswer::kPasses:
            return VerdictWords(f.verdict, settings.threshold, why,
                                QStringLiteral("; the gate at %1% passes").arg(gate));
        case API::GateAnswer::kUndecided:
            break;
    }
    // An undecided gate makes the text unclear, and the reason, if there is one, follows a colon.
    return QStringLiteral("unclear (the gate at %1% could not decide%2)")
        .arg(gate, why.isEmpty() ? QString() : QStringLiteral(": ") + why);
}

void PrintCase(QTextStream& out, const ReportSettings& settings, const PictureReport& picture,
               const CaseReport& c) {
    const QString size = QStringLiteral("%1x%2").arg(picture.width).arg(picture.height);
    // For a single build, a case with no counted time prints nothing at all.
    if (!settings.Comparing()) {
        if (c.a.empty()) return;
        // The line kept from the one-picture runner; the length is named when there are
        // several.
        const Figures f = FiguresOf(c.a);
        out << "runs=" << c.a.size() << " min=" << Ms(f.min) << " median=" << Ms(f.median)
            << " max=" << Ms(f.max) << " ms size=" << size;
        if (settings.lengths.size() > 1) out << " length=" << c.length;
        out << " picture=" << picture.name << "\n";
        return;
    }
    // In a comparison, a case without a look difference prints nothing.
    if (!c.look) return;
    const API::SideBySide& speed = c.speed;
    const int rounds = int(speed.figures.ratios.size());
    out << picture.name << " " << size << ", line length " << c.length << ": " << rounds
        << " rounds of an A block and a B block (A B B A ...), " << c.a.size()
        << " counted runs each, ";
    if (speed.interfered > 0)
        out << speed.interfered << (speed.interfered == 1 ? " block" : " blocks")
            << " measured again (their threads waited for a core), ";
    // The elapsed time is divided by 1e7 and printed with one decimal before " s".
    out << QString::number(double(speed.elapsed) / 1e7, 'f', 1) << " s\n";
    const std::pair<const char*, const std::vector<API::TimeValue>*> builds[] = {{"A", &c.a},
                                                                                 {"B", &c.b}};
    for (const auto& [label, times] : builds) {
        // The first character of the label chooses which library path is shown next to that
        // build's figures.
        const QString& library = *label == 'A' ? settings.libraryA : settings.libraryB;
        if (times->empty()) {
            out << "  " << label << ": no counted run  " << library << "\n";
            continue;
        }
        const Figures f = FiguresOf(*times);
        out << "  " << label << ": min " << Ms(f.min) << " ms, median " << Ms(f.median) << " ms  "
            << library << "\n";
    }
    out << "  B/A " << RatioWords(speed.figures.ratio, speed.figures.interval) << ": "
        << VerdictWithReason(settings, speed) << "\n";
    const API::LookDifference& look = *c.look;
    out << "  look: largest difference " << look.largest << ", mean " << Number(look.mean) << ", "
        << look.differing << " of " << look.pixels << " pixels differ ("
        << Number(100 * look.Share()) << "%)\n";
}

void PrintSummary(QTextStream& out, const ReportSettings& settings, const API::Summary& summary) {
    // Passing true names the summary interval by its own coverage. With no interval, the reason is
    // given as a case without one.
    out << "All " << summary.cases << " pictures and lengths: geometric mean B/A "
        << RatioWords(summary.ratio, summary.interval, true) << ": "
        << VerdictWords(summary.verdict, settings.threshold,
                        summary.interval ? QString() : QStringLiteral("a case has no interval"))
        << "\n";
}

QJsonObject CaseJson(const ReportSettings& settings, const PictureReport& picture,
                     const CaseReport* c) {
    // With no case (c null) the entry has only the empty times, the name, any error or failure,
    // and the size.
    QJsonObject o = TimesObject(c ? c->a : std::vector<API::TimeValue>{});
    o[QStringLiteral("name")] = picture.name;
    if (!picture.error.isEmpty()) o[QStringLiteral("error")] = picture.error;
    if (picture.failure) o[QStringLiteral("failure")] = FailureJson(picture);
    // The width stays 0 when the picture was not opened, so the size is left out in that case.
    if (picture.width > 0) {
        o[QStringLiteral("width")] = picture.width;
        o[QStringLiteral("height")] = picture.height;
    }
    if (!c) return o;
    o[QStringLiteral("lineLength")] = c->length;
    // A single build, or a comparison case without a look difference, stops after lineLength.
    if (!settings.Comparing() || !c->look) return o;
    o[QStringLiteral("other")] = TimesObject(c->b);
    const API::SpeedFigures& f = c->speed.figures;
    // Without any round, the ratio is null rather than a number that rests on nothing.
    o[QStringLiteral("ratio")] = f.ratios.empty() ? QJsonValue() : QJsonValue(f.ratio);
    o[QStringLiteral("interval")] = IntervalJson(f.interval);
    o[QStringLiteral("coverage")] = f.interval ? QJsonValue(f.interval->coverage) : QJsonValue();
    o[QStringLiteral("verdict")] = QString::fromLatin1(API::VerdictWord(f.verdict));
    o[QStringLiteral("verdictText")] = VerdictWithReason(settings, c->speed);
    if (f.gate) o[QStringLiteral("gate")] = QString::fromLatin1(API::GateWord(f.gateAnswer));
    o[QStringLiteral("budgetSpent")] = c->speed.budgetSpent;
    o[QStringLiteral("seconds")] = double(c->speed.elapsed) / 1e7;
    o[QStringLiteral("interfered")] = c->speed.interfered;
    // A negative othersShare is written as null.
    o[QStringLiteral("othersShare")] =
        c->speed.othersShare >= 0 ? QJsonValue(c->speed.othersShare) : QJsonValue();
    o[QStringLiteral("machineBusy")] = c->speed.MachineBusy();
    QJsonArray ratios;
    for (double r : f.ratios) ratios.append(r);
    o[QStringLiteral("roundRatios")] = ratios;
    QJsonArray blocks;
    for (const API::TimedBlock& block : c->speed.blocks) {
        QJsonObject b;
        // Build 0 is A and any other build is B, the same rule PrintCase uses.
        b[QStringLiteral("build")] = block.build == 0 ? QStringLiteral("A") : QStringLiteral("B");
        b[QStringLiteral("round")] = block.round;
        b[QStringLiteral("start")] = double(block.start) / double(API::kTimeUnitsPerMs);
        b[QStringLiteral("times")] = MsArray(block.calls);
        b[QStringLiteral("wall")] = double(block.wall) / double(API::kTimeUnitsPerMs);
        b[QStringLiteral("waited")] = double(block.waited) / double(API::kTimeUnitsPerMs);
        b[QStringLiteral("preempted")] = qint64(block.preempted);
        b[QStringLiteral("interfered")] = block.interfered;
        blocks.append(b);
    }
    o[QStringLiteral("blocks")] = blocks;
    QJsonObject look;
    look[QStringLiteral("largest")] = c->look->largest;
    look[QStringLiteral("mean")] = c->look->mean;
    look[QStringLiteral("differing")] = qint64(c->look->differing);
    look[QStringLiteral("pixels")] = qint64(c->look->pixels);
    look[QStringLiteral("share")] = c->look->Share();
    o[QStringLiteral("difference")] = look;
    return o;
}

QJsonObject DocumentJson(const ReportSettings& settings, const QJsonArray& entries,
                         const std::optional<API::Summary>& summary) {
    QJsonObject document;
    // kSchemaVersion is raised only when a field changes its meaning or is removed, so readers can
    // rely on it.
    document[QStringLiteral("schemaVersion")] = kSchemaVersion;
    document[QStringLiteral("library")] = settings.libraryA;
    if (settings.Comparing()) document[QStringLiteral("other")] = settings.libraryB;
    // The first length, or 0 for an empty list because of value(0), is written next to the full
    // lineLengths array.
    document[QStringLiteral("lineLength")] = settings.lengths.value(0);
    QJsonArray lengths;
    for (int length : settings.lengths) lengths.append(length);
    document[QStringLiteral("lineLengths")] = lengths;
    // Null when runs were adaptive, not fixed.
    document[QStringLiteral("runs")] = settings.runs ? QJsonValue(*settings.runs) : QJsonValue();
    if (settings.Comparing()) {
        document[QStringLiteral("threshold")] = settings.threshold;
        document[QStringLiteral("budget")] = settings.budgetSeconds;
        document[QStringLiteral("blockCalls")] = settings.blockCalls;
        // The gate is in percent here, unlike the threshold, which is a share.
        document[QStringLiteral("failIfSlower")] =
            settings.failIfSlower ? QJsonValue(*settings.failIfSlower) : QJsonValue();
    }
    document[QStringLiteral("pictures")] = entries;
    // A summary with no cases is left out, so "summary" appears only when there is something to
    // average.
    if (summary && summary->cases > 0) {
        QJsonObject s;
        s[QStringLiteral("cases")] = summary->cases;
        s[QStringLiteral("ratio")] = summary->ratio;
        s[QStringLiteral("interval")] = IntervalJson(summary->interval);
        s[QStringLiteral("verdict")] = QString::fromLatin1(API::VerdictWord(summary->verdict));
        document[QStringLiteral("summary")] = s;
    }
    return document;
}

}  // namespace Cli
