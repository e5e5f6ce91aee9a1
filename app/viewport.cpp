#include "viewport.h"

#include <QPalette>

Viewport::Viewport(QWidget* parent) : QWidget(parent) {
    // Qt clips children to their parent; the background is the highlighted-text colour.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::HighlightedText));
    setPalette(p);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}
