#include "statustext.h"

#include <cmath>

#include "effectrunner.h"

std::vector<StatusPart> StatusText::Parts(const StatusFacts& facts, const QString& decimalPoint) {
    const auto ms = [&decimalPoint](API::TimeValue t) {
        return API::FormatElapsed(t, decimalPoint);
    };
    std::vector<StatusPart> parts;
    const auto add = [&parts](const QString& text) { parts.push_back({text, false}); };

    switch (facts.work) {
        case StatusFacts::Work::None:
            break;
        case StatusFacts::Work::Opening:
            add(tr("opening %1 …").arg(facts.workFile));
            break;
        case StatusFacts::Work::Running:
            add(tr("running the effect …"));
            break;
        case StatusFacts::Work::Drawing:
            add(tr("drawing …"));
            break;
        case StatusFacts::Work::Saving:
            add(tr("saving %1 …").arg(facts.workFile));
            break;
    }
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
        if (o.ran) {
            const double ratio = o.timeA > 0 ? double(o.timeB) / double(o.timeA) : 0.0;
            add(tr("A %1 ms · B %2 ms · B/A %3 · %4 % differ")
                    .arg(ms(o.timeA), ms(o.timeB))
                    .arg(ratio, 0, 'f', 2)
                    .arg(o.differing * 100, 0, 'g', 3));
        } else if (o.failure != 0) {
            add(tr("B failed: %1").arg(API::EffectStatusReason(o.failure)));
        }
    }
    if (facts.seriesRuns == 1) add(tr("1 run: median %1 ms").arg(ms(facts.seriesMedian)));
    if (facts.seriesRuns > 1)
        add(tr("%1 runs: median %2 ms").arg(facts.seriesRuns).arg(ms(facts.seriesMedian)));

    if (facts.inspected) {
        const StatusFacts::Inspected& i = *facts.inspected;
        QString text = tr("x %1 y %2 · RGB %3 %4 %5")
                           .arg(i.pixel.x())
                           .arg(i.pixel.y())
                           .arg(i.rgb[0])
                           .arg(i.rgb[1])
                           .arg(i.rgb[2]);
        if (i.grey) text += QStringLiteral(" · ") + tr("grey %1").arg(*i.grey);
        if (i.greyB) text += QStringLiteral(" · ") + tr("B grey %1").arg(*i.greyB);
        parts.push_back({text, true});
    }
    return parts;
}

QString StatusText::Text(const StatusFacts& facts, const QString& decimalPoint) {
    QStringList texts;
    for (const StatusPart& part : Parts(facts, decimalPoint)) texts << part.text;
    return texts.join(QStringLiteral(" · "));
}

QStringList StatusText::Lines(const std::vector<StatusPart>& parts, const QFontMetrics& metrics,
                              int width, int maxLines) {
    const QString separator = QStringLiteral(" · ");
    QStringList own;
    QStringList flowing;
    for (const StatusPart& part : parts) (part.ownLine ? own : flowing) << part.text;
    // With too few lines for the parts of their own, everything runs together on one.
    if (maxLines < 1) maxLines = 1;
    if (own.size() >= maxLines && !flowing.isEmpty()) {
        flowing << own;
        own.clear();
    }
    const int flowLines = maxLines - static_cast<int>(own.size());
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    QStringList lines;
    for (const QString& part : flowing) {
        if (lines.isEmpty()) {
            lines << part;
        } else if (const QString joined = lines.back() + separator + part;
                   fits(joined) || static_cast<int>(lines.size()) == flowLines) {
            lines.back() = joined;
        } else {
            lines << part;
        }
    }
    lines << own;
    for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines;
}
