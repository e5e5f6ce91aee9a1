#pragma once
// A plain child window that clips the image view inside it and paints only its background.

#include <QWidget>

class Viewport : public QWidget {
    Q_OBJECT
public:
    explicit Viewport(QWidget* parent = nullptr);

    // The area children are placed and clipped in; the viewport draws no border.
    int InnerWidth() const { return width(); }
    int InnerHeight() const { return height(); }
};
