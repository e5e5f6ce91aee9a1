#include "viewport.h"

#include <QPalette>

#include <cmath>

int DevicePixelsPerPicturePixel(qreal devicePixelRatio) {
    // A small tolerance, so a ratio computed as 1.9999… still counts as 2.
    return std::max(1, static_cast<int>(std::floor(devicePixelRatio + 1.0 / 64)));
}

Viewport::Viewport(QWidget* parent) : QWidget(parent) {
    // Qt clips children to their parent; the background is the highlighted-text colour.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::HighlightedText));
    setPalette(p);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

int Viewport::PictureUnit() const { return DevicePixelsPerPicturePixel(devicePixelRatio()); }

int Viewport::InnerWidth() const {
    return static_cast<int>(std::floor(width() * devicePixelRatio() / PictureUnit() + 1e-9));
}

int Viewport::InnerHeight() const {
    return static_cast<int>(std::floor(height() * devicePixelRatio() / PictureUnit() + 1e-9));
}

QPoint Viewport::DeviceCorner() const {
    const QPointF corner = QPointF(mapTo(window(), QPoint(0, 0))) * devicePixelRatio();
    return QPoint(static_cast<int>(std::ceil(corner.x() - 1e-9)),
                  static_cast<int>(std::ceil(corner.y() - 1e-9)));
}
