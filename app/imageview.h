#pragma once
// An image view: a child window that keeps what is drawn into it in an off-screen surface
// of its own size, reachable as a device context, and reports mouse presses and moves.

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
    // The device context that draws into the off-screen surface. A view whose size changed
    // gets a new surface of the new size here, keeping what the old one showed where both
    // overlap; a view of size 0 has no surface and draws nothing.
    platform::DeviceContext* hdc();
    const platform::BitmapSection* Surface();
    // Schedules a repaint that shows the off-screen surface.
    void Refresh() { update(); }
    int InnerWidth() const { return width(); }
    int InnerHeight() const { return height(); }

    // The view's own picture, drawn at its pixel size into the surface when set. Null
    // removes it and clears the surface: the view is empty until something is drawn.
    void SetPicture(std::shared_ptr<const platform::Picture> picture);
    const platform::Picture* Picture() const { return picture_.get(); }

signals:
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Makes the surface match the view's current size.
    void SyncSurface();
    void FillBackground();

    std::unique_ptr<platform::DeviceContext> dc_ = platform::CreateCompatibleDC();
    std::unique_ptr<platform::BitmapSection> surface_;
    std::shared_ptr<const platform::Picture> picture_;
};
