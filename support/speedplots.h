#pragma once
// The pictures of a side-by-side measurement, drawn with QPainter so that a report (through
// an SVG painter) and a window can show the same: every call of both builds on one time
// axis, and the ratio with its interval against the threshold band.

#include <QRectF>

#include "sidebyside.h"

class QPainter;

namespace API {

// Every call in run order: x the time since the measurement began, y the call's time in
// ms; A's calls blue, B's orange, the uncounted first call of each block hollow. Drift and
// contention show as slopes and as clusters of high points.
void DrawRunOrder(QPainter& painter, const QRectF& area, const SideBySide& measurement);

// The ratio of every round as a grey tick, the interval as a bar, the median ratio as a
// mark, 1 as a line and 1 ± threshold as a band, with the verdict written beside them.
void DrawRatio(QPainter& painter, const QRectF& area, const SpeedFigures& figures,
               double threshold);

}  // namespace API
