/*
 * Keeps the window's view arithmetic: the fitted preview rectangle, the zoom with the picture's
 * corner, the press and drag state, and which picture the result frame shows. Press must come
 * before DragZoomed or DragTo, since both measure from what it stored. The corner only counts
 * while the zoom is not 1; at 1 the window places whole views from DragTo's answer.
 */
#include "viewstate.h"

#include "fitrectangle.h"
#include "zoom.h"

void ViewState::FitPreview(QSize picture, QSize box) {
    API::FitRectangle(picture.width(), picture.height(), box.width(), box.height(), PreviewLeft,
                      PreviewTop, PreviewWidth, PreviewHeight);
}

void ViewState::KeepCovering(QSize picture, QSize frame) {
    corner_ = zoom::Kept(corner_, QSizeF(picture) * zoom_, frame);
}

bool ViewState::ZoomBy(int steps, QPointF anchor, QSize picture, QSize frame, QPointF cornerAtOne) {
    const double to = zoom::Stepped(zoom_, steps, zoom::Smallest(picture, frame));
    if (to == zoom_) return false;
    // At 1, corner_ is not kept up to date, so the zoom starts from where the window says the
    // picture lies.
    corner_ = zoom::About(zoom_ == 1 ? cornerAtOne : corner_, zoom_, to, anchor);
    zoom_ = to;
    return true;
}

bool ViewState::ResetZoom() {
    if (zoom_ == 1) return false;
    zoom_ = 1;
    return true;
}

int ViewState::WheelSteps(int delta) {
    wheelRest_ += delta;
    // Integer division truncates toward zero, so the rest keeps its sign: 200 gives one step and a
    // rest of 80, then −100 leaves a rest of −20 and no step.
    const int steps = wheelRest_ / 120;
    wheelRest_ -= steps * 120;
    return steps;
}

void ViewState::Press(QPointF point, QPoint viewCorner) {
    DragStartX = RoundEven(point.x());
    DragStartY = RoundEven(point.y());
    panStart_ = QPointF(viewCorner) + point;
    panCorner_ = corner_;
}

void ViewState::DragZoomed(QPointF point, QPoint viewCorner) {
    corner_ = panCorner_ + QPointF(viewCorner) + point - panStart_;
}

QPoint ViewState::DragTo(QPointF point, const QRect& view, QSize frame) {
    const int L = view.left();
    const int T = view.top();
    DragLeft = RoundEven(double(L) + point.x() - DragStartX);
    DragTop = RoundEven(double(T) + point.y() - DragStartY);
    // Each axis alone: the left/top end clamps an overshoot to 0, the right/bottom end
    // refuses it, and a view at a positive offset stays.
    const auto axis = [](int now, int dragged, int frameSide, int viewSide) {
        if (now > 0) return now;
        if (dragged > 0) return 0;
        // Frame 800, view 1000 at −100: a drag to −150 is taken, while one to −250 would bare the
        // right edge, so the view stays at −100.
        return frameSide - viewSide <= dragged ? dragged : now;
    };
    return QPoint(axis(L, DragLeft, frame.width(), view.width()),
                  axis(T, DragTop, frame.height(), view.height()));
}

std::optional<QPoint> ViewState::PixelAt(QPointF point, QPoint viewCorner, QSize picture,
                                         bool preview) const {
    if (picture.isEmpty()) return std::nullopt;
    QPointF at = point;
    if (preview) {
        if (PreviewWidth < 1 || PreviewHeight < 1) return std::nullopt;
        at = QPointF((point.x() - PreviewLeft) * picture.width() / double(PreviewWidth),
                     (point.y() - PreviewTop) * picture.height() / double(PreviewHeight));
    } else if (zoom_ != 1) {
        at = (QPointF(viewCorner) + point - corner_) / zoom_;
    }
    // Floor, not truncation, so −0.5 gives −1 and is refused instead of landing on pixel 0.
    const QPoint pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
    if (!QRect(QPoint(0, 0), picture).contains(pixel)) return std::nullopt;
    return pixel;
}

void ViewState::ToggleSide(Side side) {
    side_ = side_ == side ? Side::A : side;
    flipped_ = false;
}
