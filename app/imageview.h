#pragma once
// An image view: a child window of a viewport that keeps what is drawn into it in an
// off-screen surface, reachable as a device context, and reports mouse presses and moves.
// The surface holds only the part of the view that its viewport shows: a view as large as a
// 100-megapixel picture costs no more memory than its frame. Its position and size are in
// picture pixels, the viewport's unit: one surface pixel covers the same whole number of
// device pixels wherever the view lies, also at fractional scales, where the widget itself
// covers those device pixels.

#include <QWidget>

#include <cstdint>
#include <memory>

#include "bitmapsection.h"
#include "devicecontext.h"

namespace platform {
class Picture;
}

// Mouse buttons as the handlers receive them: 1 left, 2 right, 4 middle, summed for a
// movement with several held. Shift state: 1 Shift, 2 Ctrl, 4 Alt.
int MouseButtons(Qt::MouseButtons buttons);
int ShiftState(Qt::KeyboardModifiers modifiers);

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // Fills the off-screen surface with the background colour (the window colour).
    void Clear();
    // Fills `surface` with `colour`.
    static void Fill(platform::BitmapSection& surface, const QColor& colour);
    // Takes `surface` (drawn elsewhere, holding SurfaceRect()) as the off-screen surface and
    // schedules a repaint.
    void Adopt(std::unique_ptr<platform::BitmapSection> surface);
    // The device context that draws into the off-screen surface, in the view's own pixels:
    // what falls outside the part the surface holds is left out. A view whose place, size or
    // viewport changed gets a new surface for the part now shown here, keeping what the old
    // one showed where both overlap and the background elsewhere; a view of which nothing is
    // shown has no surface and draws nothing.
    platform::DeviceContext* hdc();
    const platform::BitmapSection* Surface();
    // The view pixels the surface holds: its pixel (0, 0) is view pixel
    // SurfaceRect().topLeft(). Those the viewport shows, and one more on each side, which a
    // fractional scale may show in part; the whole view outside a viewport.
    QRect SurfaceRect();
    // The surface's bytes of view pixel (x, y), which must lie in SurfaceRect().
    const uint8_t* PixelAt(int x, int y);
    // Schedules a repaint that shows the off-screen surface.
    void Refresh() { update(); }
    // Position in the viewport and size, in picture pixels.
    int Left() const { return place_.x(); }
    int Top() const { return place_.y(); }
    int InnerWidth() const { return place_.width(); }
    int InnerHeight() const { return place_.height(); }
    QRect Place() const { return place_; }
    void Move(int left, int top) { SetPlace(QRect(left, top, InnerWidth(), InnerHeight())); }
    void Resize(int width, int height) { SetPlace(QRect(Left(), Top(), width, height)); }
    void SetPlace(const QRect& place);
    // Places the widget again over its picture pixels, after the viewport moved.
    void Reposition() { SetPlace(place_); }
    // A point in the widget's layout coordinates, in picture pixels from the view's corner.
    QPointF PicturePoint(QPointF position) const;

    // The view's own picture, drawn at its pixel size into the surface when set. Null
    // removes it and clears the surface: the view is empty until something is drawn.
    void SetPicture(std::shared_ptr<const platform::Picture> picture);
    const platform::Picture* Picture() const { return picture_.get(); }

signals:
    // X and Y in picture pixels from the view's corner.
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    // The wheel turned by `Delta` eighths of a degree (120 a notch) with Ctrl held.
    void ZoomWheel(int Delta, float X, float Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Makes the surface hold the part of the view now shown (Shown).
    void SyncSurface();
    QRect Shown() const;
    void FillBackground();
    // Device pixels from the widget's corner to the corner of surface pixel (0, 0).
    QPointF SurfaceOffset() const;

    std::unique_ptr<platform::DeviceContext> dc_ = platform::CreateCompatibleDC();
    std::unique_ptr<platform::BitmapSection> surface_;
    std::shared_ptr<const platform::Picture> picture_;
    QRect place_;
    // The view pixels the surface holds.
    QRect held_;
};
