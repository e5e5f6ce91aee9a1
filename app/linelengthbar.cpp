#include "linelengthbar.h"

#include <QKeyEvent>

LineLengthBar::LineLengthBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

void LineLengthBar::keyPressEvent(QKeyEvent* event) {
    // A scroll bar's controls are inverted, so its wheel scrolls the way a page does; that
    // also turns Right into "lower". Here Right raises the length and Left lowers it, the
    // other way round in a right-to-left layout, where the bar's minimum is on the right.
    const Qt::Key raise = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
    const Qt::Key lower = isRightToLeft() ? Qt::Key_Right : Qt::Key_Left;
    if (event->key() == raise || event->key() == lower) {
        triggerAction(event->key() == raise ? SliderSingleStepAdd : SliderSingleStepSub);
        event->accept();
        return;
    }
    QScrollBar::keyPressEvent(event);
}
