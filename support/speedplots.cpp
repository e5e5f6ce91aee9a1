/*
 * Draws the two pictures of a side-by-side measurement onto any QPainter, inside a given
 * rectangle. DrawRunOrder first scans the blocks to find the time span and the range of call
 * times, and caps the vertical scale using the median call. It then draws the frame, the
 * gridlines, the tick labels, one dot per call and a legend. DrawRatio builds a horizontal ratio
 * scale around the threshold band and the interval, then draws a tick per ratio, the interval bar,
 * the median mark and a title carrying the verdict. Both save the painter state on entry and
 * restore it on every return, so the caller's pen, brush, font and hints come back unchanged.
 */
#include "speedplots.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace API {

namespace {

// Dot colours are picked per block in DrawRunOrder: kColourA for build 0 and kColourB for any
// other build, while kWaited for interfered blocks overrides both; kAxis draws the frame, labels
// and legend text.
const QColor kColourA(31, 119, 180);
const QColor kColourB(230, 120, 20);
const QColor kAxis(90, 90, 90);
const QColor kWaited(190, 190, 190);

// Every vertical coordinate and label in DrawRunOrder is in milliseconds, and the time axis shows
// seconds derived from these milliseconds.
double Ms(TimeValue t) { return double(t) / double(kTimeUnitsPerMs); }

// A short label for an axis value: no more digits than the step between ticks needs.
QString Tick(double value, double step) {
    // The decimals follow the step: step 0.2 gives ceil(0.699) = 1 decimal, step 5 gives
    // ceil(-0.699) = 0. The result is clamped to 0..4.
    const int decimals = std::clamp(int(std::ceil(-std::log10(step))), 0, 4);
    return QString::number(value, 'f', decimals);
}

// About `count` round steps (1, 2 or 5 times a power of ten) across [low, high].
double NiceStep(double low, double high, int count) {
    const double raw = (high - low) / std::max(count, 1);
    // An empty or inverted range falls back to step 1, so the tick loops still advance.
    if (raw <= 0) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Example: 0 to 7 with count 4 gives raw 1.75 and power 1, so the step is 2. For 0 to 37, raw
    // 9.25 exceeds 5, so the step is 10.
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

}  // namespace

void DrawRunOrder(QPainter& painter, const QRectF& area, const SideBySide& measurement) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The margins leave 52 px on the left for the ms labels and 34 px below for the seconds labels
    // and the caption.
    const QRectF plot = area.adjusted(52, 10, -10, -34);
    // yLow starts huge so the first call replaces it. The time axis starts at 0, and tMax is the
    // latest end of any block, with each block's calls laid end to end from its start.
    double tMax = 0, yLow = 1e300, yHigh = 0;
    for (const TimedBlock& block : measurement.blocks) {
        double t = Ms(block.start);
        for (TimeValue c : block.calls) {
            t += Ms(c);
            yLow = std::min(yLow, Ms(c));
            yHigh = std::max(yHigh, Ms(c));
        }
        tMax = std::max(tMax, t);
    }
    // With no blocks, or with every block ending at time 0, x() would divide by tMax, so a short
    // message replaces the plot.
    if (measurement.blocks.empty() || tMax <= 0) {
        painter.drawText(area, Qt::AlignCenter,
                         QCoreApplication::translate("SpeedPlots", "no runs"));
        painter.restore();
        return;
    }
    // A few calls that waited for a core would squash the rest into a line: the scale
    // stops at three times the median call, and calls above it sit on the top edge.
    std::vector<double> all;
    for (const TimedBlock& block : measurement.blocks)
        for (TimeValue c : block.calls) all.push_back(Ms(c));
    // Example: calls of 10, 11, 12 and 90 ms have median 11.5, so the cap is 34.5 ms and the 90 ms
    // call is drawn on the top edge; capped then selects the longer caption.
    const double cap = 3 * MedianOf(all);
    const bool capped = yHigh > cap;
    yHigh = std::min(yHigh, cap);
    // The padding is 8 % of the range, but at least 0.5 % of the top value, so calls that all take
    // the same positive time still get a span of non-zero height.
    const double pad = std::max((yHigh - yLow) * 0.08, yHigh * 0.005);
    yLow = std::max(0.0, yLow - pad);
    yHigh += pad;
    // x() maps ms since the start onto the plot width. y() maps a call time onto the height,
    // inverted because screen y grows downward.
    const auto x = [&](double ms) { return plot.left() + plot.width() * ms / tMax; };
    const auto y = [&](double ms) {
        return plot.bottom() - plot.height() * (ms - yLow) / (yHigh - yLow);
    };

    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QPen(kAxis, 1));
    painter.drawRect(plot);
    const double yStep = NiceStep(yLow, yHigh, 4);
    // The gridlines start at the first multiple of the step at or above yLow.
    for (double v = std::ceil(yLow / yStep) * yStep; v <= yHigh; v += yStep) {
        painter.setPen(QPen(QColor(225, 225, 225), 1));
        painter.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
        painter.setPen(kAxis);
        painter.drawText(QRectF(area.left(), y(v) - 8, 46, 16), Qt::AlignRight | Qt::AlignVCenter,
                         Tick(v, yStep));
    }
    // The time ticks are in seconds, about six of them. The 1e-9 lets a tick land on the very end
    // despite rounding in the repeated additions.
    const double sStep = NiceStep(0, tMax / 1000, 6);
    for (double s = 0; s <= tMax / 1000 + 1e-9; s += sStep)
        painter.drawText(QRectF(x(s * 1000) - 30, plot.bottom() + 3, 60, 14), Qt::AlignCenter,
                         Tick(s, sStep));
    painter.drawText(QRectF(plot.left(), plot.bottom() + 17, plot.width(), 14), Qt::AlignCenter,
                     capped ? QCoreApplication::translate(
                                  "SpeedPlots",
                                  "seconds since the start (each dot one call; ms up the side; "
                                  "slower calls on the top edge)")
                            : QCoreApplication::translate("SpeedPlots",
                                                          "seconds since the start (each dot one "
                                                          "call; ms up the side)"));

    for (const TimedBlock& block : measurement.blocks) {
        // Interfered blocks are grey whatever their build, which matches the legend entry drawn
        // only when there are any.
        const QColor colour = block.interfered ? kWaited : block.build == 0 ? kColourA : kColourB;
        double t = Ms(block.start);
        for (std::size_t i = 0; i < block.calls.size(); ++i) {
            // t advances by the call's own time before the dot is placed, so each dot sits where
            // its call ended. Its height is clamped to yHigh, which puts capped calls on the top
            // edge.
            t += Ms(block.calls[i]);
            const QPointF at(x(t), y(std::min(Ms(block.calls[i]), yHigh)));
            painter.setPen(QPen(colour, 1));
            // The first call of each block is drawn hollow, matching Counted, which leaves it out.
            painter.setBrush(i == 0 ? QBrush(Qt::NoBrush) : QBrush(colour));
            painter.drawEllipse(at, 2.2, 2.2);
        }
    }
    // The legend.
    const QPointF legend(plot.left() + 8, plot.top() + 10);
    const std::pair<QColor, QString> entries[] = {{kColourA, QStringLiteral("A")},
                                                  {kColourB, QStringLiteral("B")}};
    for (int i = 0; i < 2; ++i) {
        const QPointF at = legend + QPointF(i * 40, 0);
        painter.setPen(entries[i].first);
        painter.setBrush(entries[i].first);
        painter.drawEllipse(at, 3, 3);
        painter.drawText(at + QPointF(7, 4), entries[i].second);
    }
    painter.setPen(kAxis);
    painter.setBrush(Qt::NoBrush);
    // The hollow legend entry explains the first-call dots; it is drawn in the axis colour because
    // those dots take their block's colour.
    painter.drawEllipse(legend + QPointF(80, 0), 3, 3);
    painter.drawText(legend + QPointF(87, 4),
                     QCoreApplication::translate("SpeedPlots", "first of a block, not counted"));
    if (measurement.interfered > 0) {
        // This entry sits 270 px along, clear of the first-call text, and appears only when the
        // measurement reports interfered blocks.
        const QPointF at = legend + QPointF(270, 0);
        painter.setPen(kWaited);
        painter.setBrush(kWaited);
        painter.drawEllipse(at, 3, 3);
        painter.setPen(kAxis);
        painter.drawText(at + QPointF(7, 4),
                         QCoreApplication::translate(
                             "SpeedPlots", "a block that waited for a core, measured again"));
    }
    painter.restore();
}

void DrawRatio(QPainter& painter, const QRectF& area, const SpeedFigures& figures,
               double threshold) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 24 px top margin holds the title strip and the 22 px bottom margin holds the tick
    // labels.
    const QRectF plot = area.adjusted(10, 24, -10, -22);
    // The scale covers the band and the interval with room around them; rounds beyond it
    // sit on its edges.
    double low = 1 - 2 * threshold, high = 1 + 2 * threshold;
    if (figures.interval) {
        low = std::min(low, figures.interval->low);
        high = std::max(high, figures.interval->high);
    }
    const double pad = (high - low) * 0.25;
    low -= pad;
    high += pad;
    const auto x = [&](double r) { return plot.left() + plot.width() * (r - low) / (high - low); };

    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::NoPen);
    // A translucent band covers 1 ± threshold, with a dashed line at exactly 1 over it.
    painter.setBrush(QColor(120, 190, 120, 60));
    painter.drawRect(
        QRectF(QPointF(x(1 - threshold), plot.top()), QPointF(x(1 + threshold), plot.bottom())));
    painter.setPen(QPen(kAxis, 1, Qt::DashLine));
    painter.drawLine(QPointF(x(1), plot.top()), QPointF(x(1), plot.bottom()));
    painter.setPen(QPen(kAxis, 1));
    painter.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
    const double step = NiceStep(low, high, 6);
    for (double v = std::ceil(low / step) * step; v <= high; v += step) {
        painter.drawLine(QPointF(x(v), plot.bottom()), QPointF(x(v), plot.bottom() + 4));
        painter.drawText(QRectF(x(v) - 30, plot.bottom() + 5, 60, 14), Qt::AlignCenter,
                         Tick(v, step));
    }
    // Each ratio the interval is taken over (of a round, or of a pair of processes when the
    // rounds were spread over several), spread over the lower half so ties stay visible.
    const bool spread = !figures.processRatios.empty();
    // processRatios is used whenever it is non-empty; otherwise the per-round ratios are shown.
    const std::vector<double>& values = spread ? figures.processRatios : figures.ratios;
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    const double mid = plot.center().y();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Tick i is lowered by (i mod 7) × 5 % of the plot height below the middle, cycling
        // through seven rows.
        const double dy = double(i % 7) * plot.height() * 0.05;
        const double r = std::clamp(values[i], low, high);
        painter.drawLine(QPointF(x(r), mid + 6 + dy), QPointF(x(r), mid + 12 + dy));
    }
    if (figures.interval) {
        // The interval bar runs along mid - 4 with flat caps, so its ends stop exactly at the
        // bounds.
        painter.setPen(QPen(QColor(20, 20, 20), 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(x(figures.interval->low), mid - 4),
                         QPointF(x(figures.interval->high), mid - 4));
    }
    // The red diamond marks figures.ratio, clamped to the scale and centred on the interval bar's
    // line; it is drawn only when there are values to mark.
    if (!values.empty()) {
        QPainterPath diamond;
        const QPointF c(x(std::clamp(figures.ratio, low, high)), mid - 4);
        diamond.moveTo(c + QPointF(0, -6));
        diamond.lineTo(c + QPointF(6, 0));
        diamond.lineTo(c + QPointF(0, 6));
        diamond.lineTo(c + QPointF(-6, 0));
        diamond.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawPath(diamond);
    }
    painter.setPen(QColor(20, 20, 20));
    const QString ratio = QString::number(figures.ratio, 'f', 4);
    QString title;
    // The three-string arg fills %1 to %3 at once. Each later arg fills the lowest remaining
    // marker, so the count becomes %4, the threshold in percent %5 (0.02 prints as 2) and the
    // verdict %6.
    if (figures.interval) {
        title = (spread ? QCoreApplication::translate("SpeedPlots",
                                                      "B/A %1, 95% interval %2 to %3 over %4 "
                                                      "pairs of processes; band 1 ± %5%: %6")
                        : QCoreApplication::translate(
                              "SpeedPlots",
                              "B/A %1, 95% interval %2 to %3 over %4 rounds; band 1 ± %5%: %6"))
                    .arg(ratio, QString::number(figures.interval->low, 'f', 4),
                         QString::number(figures.interval->high, 'f', 4))
                    .arg(values.size())
                    .arg(100 * threshold)
                    .arg(VerdictText(figures.verdict));
    } else {
        // Without an interval the title omits the bounds, so the markers run only to %4.
        title = (spread ? QCoreApplication::translate(
                              "SpeedPlots", "B/A %1 over %2 pairs of processes; band 1 ± %3%: %4")
                        : QCoreApplication::translate("SpeedPlots",
                                                      "B/A %1 over %2 rounds; band 1 ± %3%: %4"))
                    .arg(ratio)
                    .arg(values.size())
                    .arg(100 * threshold)
                    .arg(VerdictText(figures.verdict));
    }
    // The title is drawn in the strip above the plot that the 24 px top margin leaves.
    painter.drawText(QRectF(area.left() + 10, area.top() + 2, area.width() - 20, 18),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

}  // namespace API
