#pragma once
// How the window shows its two pictures, apart from the widgets that show them: the fitted
// preview's rectangle, the zoom and place of the 1:1 view, a drag in progress, the flip of
// the result frame and which build's picture it shows. Plain arithmetic on sizes and
// points, so the window only moves views and draws where this says.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <cmath>
#include <cstdint>
#include <optional>

// Whole pixels from a computed position: nearest, halves to the even neighbour.
inline int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Which picture the result frame shows under two builds: A's result, B's, or the
// difference of both.
enum class Side { A, B, Difference };

class ViewState {
public:
    // The full preview: the rectangle, inside a box of `box`, that a picture of `picture`
    // pixels is fitted into (never enlarged, centred); both pictures use it.
    void FitPreview(QSize picture, QSize box);
    QRect Preview() const { return QRect(PreviewLeft, PreviewTop, PreviewWidth, PreviewHeight); }

    // The 1:1 view's zoom; at 1 the views hold whole pictures placed by the drag code, at
    // any other factor Corner() is where the picture's corner lies, in frame pixels.
    double Zoom() const { return zoom_; }
    bool Zoomed() const { return zoom_ != 1; }
    QPointF Corner() const { return corner_; }
    // The corner moved so the picture covers a frame of `frame` (or is centred on an axis
    // where it is smaller), for a picture of `picture` pixels at the current zoom.
    void KeepCovering(QSize picture, QSize frame);
    // Zooms by `steps` steps about `anchor` (frame pixels), between the size that fits
    // `frame` and the largest zoom; `cornerAtOne` is where the picture lies while at 1.
    // False when the zoom did not change.
    bool ZoomBy(int steps, QPointF anchor, QSize picture, QSize frame, QPointF cornerAtOne);
    // Back to 1:1; false when it was there already.
    bool ResetZoom();
    // The whole zoom steps a wheel turn of `delta` eighths of a degree completes, keeping
    // the rest of a step for the next turn.
    int WheelSteps(int delta);
    // Moves a zoomed picture by `by` frame pixels.
    void PanBy(QPointF by) { corner_ += by; }

    // A press of the left button at `point` of a view whose corner lies at `viewCorner` in
    // its frame: where a drag starts.
    void Press(QPointF point, QPoint viewCorner);
    QPoint DragStart() const { return QPoint(DragStartX, DragStartY); }
    // A zoomed picture dragged to `point`: its corner follows the pointer from the press.
    void DragZoomed(QPointF point, QPoint viewCorner);
    // A whole picture at 1:1, placed at `view` in a frame of `frame`, dragged to `point` of
    // the view: where the view goes. On each axis a view wider than its frame follows the
    // pointer from the press; an overshoot at the left or top end is clamped to 0 and one at
    // the right or bottom end is refused (the view stays). A view that sits at a positive
    // offset (smaller than its frame) never moves on that axis.
    QPoint DragTo(QPointF point, const QRect& view, QSize frame);

    // The picture pixel under `point` of a view whose corner lies at `viewCorner` in its
    // frame, for a picture of `picture` pixels in the preview (`preview`) or the 1:1 view;
    // none where the point is off the picture.
    std::optional<QPoint> PixelAt(QPointF point, QPoint viewCorner, QSize picture,
                                  bool preview) const;

    // F: the result frame shows the source, or its own picture again.
    bool Flipped() const { return flipped_; }
    void Flip() { flipped_ = !flipped_; }
    // B and D under two builds: `side`, or A's result again when it shows `side` already.
    // Ends a flip.
    Side Shows() const { return side_; }
    void ToggleSide(Side side);

private:
    double zoom_ = 1;
    QPointF corner_;
    // Frame point and corner where a drag of a zoomed view began.
    QPointF panStart_;
    QPointF panCorner_;
    // Wheel turn not yet a whole step.
    int wheelRest_ = 0;
    bool flipped_ = false;
    Side side_ = Side::A;

    // The fitted rectangle inside the preview box.
    int32_t PreviewLeft = 0;
    int32_t PreviewTop = 0;
    int32_t PreviewWidth = 0;
    int32_t PreviewHeight = 0;
    // Where the left button went down in a view, and where the last drag at 1:1 took it.
    int32_t DragStartX = 0;
    int32_t DragStartY = 0;
    int32_t DragLeft = 0;
    int32_t DragTop = 0;
};
