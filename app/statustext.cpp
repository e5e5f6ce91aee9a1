/*
 * Turns the window's status facts into text. Parts builds one part per fact in a fixed order: work
 * in progress, failure, reload, save, right frame, zoom, run times, second build, speed, series,
 * inspected pixel; FailureText and SpeedText write the longer ones. Text joins the parts on one
 * line, and Lines lays them out in a given width and number of lines, keeping the inspected pixel
 * on a line of its own. Numbers with decimals use the caller's decimal point, since
 * QString::number always writes a dot.
 */
#include "statustext.h"

#include <cmath>

#include "effectrunner.h"

namespace {

// `value` with `decimals` digits after the user's decimal point.
QString Decimal(double value, int decimals, const QString& decimalPoint) {
    // Example: 0.5 with one decimal and "," gives "0,5".
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), decimalPoint);
}

// Milliseconds as seconds with one decimal.
QString Seconds(qint64 ms, const QString& decimalPoint) {
    // 1500 ms gives "1.5", or "1,5" with a comma.
    return Decimal(double(ms) / 1000, 1, decimalPoint);
}

}  // namespace

QString StatusText::Subject(StatusFacts::Who who, const QString& file) {
    switch (who) {
        case StatusFacts::Who::Effect:
            return tr("the effect");
        case StatusFacts::Who::A:
            return tr("A");
        case StatusFacts::Who::B:
            return tr("B");
        case StatusFacts::Who::New:
            return tr("the new build");
        case StatusFacts::Who::Previous:
            return tr("the previous build");
        case StatusFacts::Who::Candidate:
            return tr("the new build of %1").arg(file);
    }
    // Reached only with a value outside the enumerators; gives an empty subject.
    return {};
}

QString StatusText::FailureText(const StatusFacts::Failure& f) {
    const QString who = Subject(f.who, f.file);
    QString what;
    // Generic, so the signal, the exit status and the line length each format whatever numeric
    // type they have.
    const auto number = [](auto n) { return QString::number(n); };
    switch (f.kind) {
        case StatusFacts::Failure::Kind::Crash:
            what = tr("%1 crashed with signal %2 (%3) at line length %4")
                       .arg(who, number(f.signal), f.signalName, number(f.lineLength));
            break;
        case StatusFacts::Failure::Kind::Exit:
            what = tr("%1 ended its process with exit status %2 at line length %3")
                       .arg(who, number(f.exitStatus), number(f.lineLength));
            break;
        case StatusFacts::Failure::Kind::Hang:
            what = tr("%1 did not finish within %2 s at line length %3 and was ended")
                       .arg(who, number(f.limitSeconds), number(f.lineLength));
            break;
        case StatusFacts::Failure::Kind::Stopped:
            what = tr("%1 was stopped at line length %2").arg(who, number(f.lineLength));
            break;
        case StatusFacts::Failure::Kind::NotLoaded:
            what = tr("%1 did not load: %2").arg(who, f.reason);
            break;
        case StatusFacts::Failure::Kind::Failed:
            what = tr("%1 failed at line length %2: %3").arg(who, number(f.lineLength), f.reason);
            break;
    }
    // A candidate's failure ends with the last-good note; any other ends with the F5 hint.
    if (f.who == StatusFacts::Who::Candidate) return tr("%1; the last good build stays").arg(what);
    return tr("%1; the pictures are kept, F5 runs it again").arg(what);
}

QString StatusText::SpeedText(const StatusFacts::Speed& s, const QString& decimalPoint) {
    // Under a previous build the new build is the one measured and the previous one is the
    // reference; otherwise it is B against A.
    const QString measured = s.previous ? tr("the new build") : tr("B");
    const QString reference = s.previous ? tr("the previous build") : tr("A");
    QString verdict;
    switch (s.verdict) {
        case API::Verdict::kSame:
            verdict = tr("speed: %1 as fast as %2").arg(measured, reference);
            break;
        case API::Verdict::kSlower:
            verdict = tr("speed: %1 slower than %2").arg(measured, reference);
            break;
        case API::Verdict::kFaster:
            verdict = tr("speed: %1 faster than %2").arg(measured, reference);
            break;
        case API::Verdict::kUnclear:
            verdict = tr("speed: unclear whether %1 is slower or faster than %2")
                          .arg(measured, reference);
            break;
    }
    // Why it is unclear, as the command-line compare says it.
    if (s.verdict == API::Verdict::kUnclear) {
        QString why;
        // Only one reason is given, in this order: the others' share of the cores when it reaches
        // 10 %; else the count of blocks that waited; else a spent budget when there is an
        // interval. With none of these the verdict stands alone.
        if (s.machineBusy && s.othersPercent >= 10)
            why =
                tr("the machine was busy: other work held %1 % of the cores").arg(s.othersPercent);
        else if (s.machineBusy)
            why = tr("the machine was busy: %1 of %2 blocks waited for a core")
                      .arg(s.waited)
                      .arg(s.blocks);
        else if (s.interval && s.budgetSpent)
            why = tr("the budget of %1 s ran out").arg(Decimal(s.budgetSeconds, 1, decimalPoint));
        if (!why.isEmpty()) verdict += QStringLiteral(" · ") + why;
    }
    const QString ratio = s.previous ? tr("new/previous") : QStringLiteral("B/A");
    QString figures;
    // Three decimals: a ratio of 1.02 reads "1.020". Without an interval only the ratio is given.
    if (s.interval) {
        figures = tr("%1 %2 (95 % interval %3 to %4)")
                      .arg(ratio, Decimal(s.ratio, 3, decimalPoint),
                           Decimal(s.interval->low, 3, decimalPoint),
                           Decimal(s.interval->high, 3, decimalPoint));
    } else {
        figures = tr("%1 %2 (too few rounds for an interval)")
                      .arg(ratio, Decimal(s.ratio, 3, decimalPoint));
    }
    return verdict + QStringLiteral(" · ") + figures + QStringLiteral(" · ") +
           tr("P shows the plots");
}

// Only the inspected pixel is marked for a line of its own; every other part flows.
std::vector<StatusPart> StatusText::Parts(const StatusFacts& facts, const QString& decimalPoint) {
    const auto ms = [&decimalPoint](API::TimeValue t) {
        return API::FormatElapsed(t, decimalPoint);
    };
    std::vector<StatusPart> parts;
    const auto add = [&parts](const QString& text) { parts.push_back({text, false}); };

    QString work;
    switch (facts.work) {
        case StatusFacts::Work::None:
            break;
        case StatusFacts::Work::Opening:
            work = tr("opening %1 …").arg(facts.workFile);
            break;
        case StatusFacts::Work::Running:
            work = tr("running the effect …");
            break;
        case StatusFacts::Work::Drawing:
            work = tr("drawing …");
            break;
        case StatusFacts::Work::Saving:
            work = tr("saving %1 …").arg(facts.workFile);
            break;
        case StatusFacts::Work::Loading:
            work = tr("loading the new build of %1 …").arg(facts.workFile);
            break;
        case StatusFacts::Work::Measuring:
            work = tr("measuring the speed of both builds …");
            break;
    }
    // The elapsed time and the Esc hint appear only alongside a work text, so Work::None hides
    // both.
    if (!work.isEmpty()) {
        if (facts.workMs)
            work += QLatin1Char(' ') + tr("%1 s").arg(Seconds(*facts.workMs, decimalPoint));
        add(work);
        if (facts.stoppable) add(tr("Esc stops"));
    }
    if (facts.failure) add(FailureText(*facts.failure));
    if (!facts.reloaded.isEmpty())
        add(tr("new build of %1 loaded at %2").arg(facts.reloaded, facts.reloadedAt));
    if (!facts.saved.isEmpty()) add(tr("saved %1").arg(facts.saved));

    switch (facts.right) {
        case StatusFacts::Right::Result:
            add(tr("right: result"));
            break;
        case StatusFacts::Right::Source:
            add(tr("right: source"));
            break;
        case StatusFacts::Right::ResultA:
            add(tr("right: result A"));
            break;
        case StatusFacts::Right::ResultB:
            add(tr("right: result B"));
            break;
        case StatusFacts::Right::Difference:
            add(tr("right: difference"));
            break;
        case StatusFacts::Right::New:
            add(tr("right: new build"));
            break;
        case StatusFacts::Right::Previous:
            add(tr("right: previous build"));
            break;
    }
    // Tenths of a percent: zoom steps of 1.25 give 125 %, 156.3 %, 195.3 %.
    if (facts.zoom) add(tr("zoom %1 %").arg(std::round(*facts.zoom * 1000) / 10));
    if (facts.otherLength) add(tr("result: length %1").arg(*facts.otherLength));

    const RunStatistics& s = facts.runs;
    if (s.count > 0) {
        const QString count = s.count == 1 ? tr("1 run") : tr("%1 runs").arg(s.count);
        add(tr("last %1 · median %2 · min %3 ms (%4)")
                .arg(ms(s.last), ms(s.median), ms(s.least), count));
    }
    if (facts.other) {
        const StatusFacts::Other& o = *facts.other;
        // A run of the second build gives its times and ratio; without one, only a nonzero failure
        // status is reported, and 0 adds nothing.
        if (o.ran && o.previous) {
            // The ratio follows the labels: new over previous here (timeA over timeB), B over A
            // below; a zero divisor gives 0. The share that differs prints with three significant
            // digits: 0.12345 gives 12.3.
            const double ratio = o.timeB > 0 ? double(o.timeA) / double(o.timeB) : 0.0;
            add(tr("new %1 ms · previous %2 ms · new/previous %3 · %4 % differ")
                    .arg(ms(o.timeA), ms(o.timeB))
                    .arg(Decimal(ratio, 2, decimalPoint))
                    .arg(o.differing * 100, 0, 'g', 3));
        } else if (o.ran) {
            const double ratio = o.timeA > 0 ? double(o.timeB) / double(o.timeA) : 0.0;
            add(tr("A %1 ms · B %2 ms · B/A %3 · %4 % differ")
                    .arg(ms(o.timeA), ms(o.timeB))
                    .arg(Decimal(ratio, 2, decimalPoint))
                    .arg(o.differing * 100, 0, 'g', 3));
        } else if (o.failure != 0 && o.previous) {
            add(tr("previous build failed: %1").arg(API::EffectStatusReason(o.failure)));
        } else if (o.failure != 0) {
            add(tr("B failed: %1").arg(API::EffectStatusReason(o.failure)));
        }
    }
    if (facts.speed) add(SpeedText(*facts.speed, decimalPoint));
    // A series of zero runs adds nothing; one run gets its own wording.
    if (facts.seriesRuns == 1) add(tr("1 run: median %1 ms").arg(ms(facts.seriesMedian)));
    if (facts.seriesRuns > 1)
        add(tr("%1 runs: median %2 ms").arg(facts.seriesRuns).arg(ms(facts.seriesMedian)));

    if (facts.inspected) {
        const StatusFacts::Inspected& i = *facts.inspected;
        // RGB is the source's three channels; each grey is added only when present.
        QString text = tr("x %1 y %2 · RGB %3 %4 %5")
                           .arg(i.pixel.x())
                           .arg(i.pixel.y())
                           .arg(i.rgb[0])
                           .arg(i.rgb[1])
                           .arg(i.rgb[2]);
        if (i.grey) text += QStringLiteral(" · ") + tr("grey %1").arg(*i.grey);
        if (i.greyB) text += QStringLiteral(" · ") + tr("B grey %1").arg(*i.greyB);
        // Marked true, so Lines keeps it on a line of its own.
        parts.push_back({text, true});
    }
    return parts;
}

QString StatusText::Text(const StatusFacts& facts, const QString& decimalPoint) {
    QStringList texts;
    // Every part, the pixel's too, runs together on one line.
    for (const StatusPart& part : Parts(facts, decimalPoint)) texts << part.text;
    return texts.join(QStringLiteral(" · "));
}

QStringList StatusText::Lines(const std::vector<StatusPart>& parts, const QFontMetrics& metrics,
                              int width, int maxLines) {
    const QString separator = QStringLiteral(" · ");
    QStringList own;
    QStringList flowing;
    // Parts keep their order within each group.
    for (const StatusPart& part : parts) (part.ownLine ? own : flowing) << part.text;
    // With too few lines for the parts of their own, everything runs together on one.
    if (maxLines < 1) maxLines = 1;
    // Example: with two lines and one own part, one flowing line is left; with maxLines 1, the own
    // part joins the end of the flowing parts instead.
    if (own.size() >= maxLines && !flowing.isEmpty()) {
        flowing << own;
        own.clear();
    }
    // At least 1 whenever there are flowing parts, because of the merge above.
    const int flowLines = maxLines - static_cast<int>(own.size());
    // Measured as the eliding below measures (in fractions of a pixel), so that a line said to
    // fit is never cut off by it.
    const auto fits = [&](const QString& text) {
        return metrics.elidedText(text, Qt::ElideRight, width) == text;
    };
    // A part wider than a line (a failure's explanation, say) is broken between its words
    // into pieces that run on, joined by a space, onto the next line.
    struct Piece {
        QString text;
        bool continues;
    };
    std::vector<Piece> pieces;
    for (const QString& part : flowing) {
        if (fits(part)) {
            pieces.push_back({part, false});
            continue;
        }
        QString line;
        bool continues = false;
        for (const QString& word : part.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A word wider than a line on its own still starts a piece, and the elision at the end
            // cuts it.
            if (fits(longer) || line.isEmpty()) {
                line = longer;
            } else {
                // Every piece of a part after its first is marked as continuing, so it is joined
                // with a space, not the separator.
                pieces.push_back({line, continues});
                continues = true;
                line = word;
            }
        }
        pieces.push_back({line, continues});
    }
    QStringList lines;
    for (const Piece& piece : pieces) {
        const QString joiner = piece.continues ? QStringLiteral(" ") : separator;
        // The first piece always starts a line, even one that continues.
        if (lines.isEmpty()) {
            lines << piece.text;
        } else if (const QString joined = lines.back() + joiner + piece.text;
                   fits(joined) || static_cast<int>(lines.size()) == flowLines) {
            // Joined when it fits, or once the last allowed flowing line is reached: from then on
            // every piece is appended there whether it fits or not, and elision cuts it
            // afterwards.
            lines.back() = joined;
        } else {
            lines << piece.text;
        }
    }
    // Parts of their own come after the flowing lines, one each.
    lines << own;
    // Every line is elided to the width, so one that ran over ends in an ellipsis.
    for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines;
}
