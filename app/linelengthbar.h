#pragma once
// The line-length bar: a horizontal scroll bar whose arrow keys move its value the way its
// thumb moves on the screen, while its mouse wheel turns as a scroll bar's does.

#include <QScrollBar>

class LineLengthBar : public QScrollBar {
    Q_OBJECT
public:
    explicit LineLengthBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
