#pragma once
// A plain child window that clips the image view inside it and paints only its background.

#include <QWidget>

// Device pixels that one picture pixel covers, on each axis, at a device pixel ratio: the
// ratio's whole part, at least 1. At 100 % and 200 % that is one layout pixel; at 125 % or
// 150 % one device pixel, so every picture pixel is drawn the same size.
int DevicePixelsPerPicturePixel(qreal devicePixelRatio);

class Viewport : public QWidget {
    Q_OBJECT
public:
    explicit Viewport(QWidget* parent = nullptr);

    // The area children are placed and clipped in, in picture pixels (the unit of the views
    // placed in it); the viewport draws no border. Equal to the layout size at whole scales.
    int InnerWidth() const;
    int InnerHeight() const;
    // Device pixels per picture pixel here (DevicePixelsPerPicturePixel).
    int PictureUnit() const;
    // Where the viewport's corner lies in device pixels of its window, moved to the next
    // whole device pixel where the scale puts it between two: the origin of the views' unit.
    QPoint DeviceCorner() const;
};
