#include "imageview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "picture.h"
#include "viewport.h"

int MouseButtons(Qt::MouseButtons buttons) {
    return (buttons.testFlag(Qt::LeftButton) ? 1 : 0) |
           (buttons.testFlag(Qt::RightButton) ? 2 : 0) |
           (buttons.testFlag(Qt::MiddleButton) ? 4 : 0);
}

int ShiftState(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    // The view paints every pixel of itself, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

ImageView::~ImageView() { dc_->Select(nullptr); }

void ImageView::Clear() {
    SyncSurface();
    FillBackground();
}

void ImageView::FillBackground() {
    if (surface_) Fill(*surface_, palette().color(QPalette::Base));
}

void ImageView::Fill(platform::BitmapSection& surface, const QColor& c) {
    if (surface.Width() < 1 || surface.Height() < 1) return;
    const uint8_t bgr[3] = {static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.green()),
                            static_cast<uint8_t>(c.red())};
    // Build one row, then copy it down.
    uint8_t* first = surface.Row(0);
    for (int32_t x = 0; x < surface.Width(); ++x) std::copy(bgr, bgr + 3, first + 3 * x);
    for (int32_t y = 1; y < surface.Height(); ++y)
        std::copy(first, first + surface.Stride(), surface.Row(y));
}

void ImageView::Adopt(std::unique_ptr<platform::BitmapSection> surface) {
    dc_->Select(nullptr);
    surface_ = std::move(surface);
    held_ = Shown();
    dc_->Select(surface_.get());
    dc_->SetOrigin(-held_.x(), -held_.y());
    update();
}

void ImageView::SetPicture(std::shared_ptr<const platform::Picture> picture) {
    picture_ = std::move(picture);
    if (!picture_) {
        Clear();
        update();
        return;
    }
    picture_->Render(hdc(), 0, 0, picture_->PixelWidth(), picture_->PixelHeight(), 0,
                     picture_->Height(), picture_->Width(), -picture_->Height(), nullptr);
    update();
}

platform::DeviceContext* ImageView::hdc() {
    SyncSurface();
    return dc_.get();
}

const platform::BitmapSection* ImageView::Surface() {
    SyncSurface();
    return surface_.get();
}

QRect ImageView::SurfaceRect() {
    SyncSurface();
    return surface_ ? held_ : QRect();
}

const uint8_t* ImageView::PixelAt(int x, int y) {
    SyncSurface();
    return surface_->Row(y - held_.y()) + 3 * static_cast<ptrdiff_t>(x - held_.x());
}

void ImageView::SetPlace(const QRect& place) {
    place_ = place;
    const auto* frame = qobject_cast<const Viewport*>(parentWidget());
    if (frame == nullptr) {
        setGeometry(place);
        return;
    }
    // The widget covers the device pixels of its picture pixels, counted from the viewport's
    // whole-pixel corner; at whole scales that is exactly the place in layout pixels.
    const qreal ratio = devicePixelRatio();
    const int unit = frame->PictureUnit();
    const QPointF shift =
        QPointF(frame->DeviceCorner()) - QPointF(frame->mapTo(window(), QPoint(0, 0))) * ratio;
    const auto layout = [&](int picturePixels, qreal shiftPixels, auto round) {
        return static_cast<int>(round((picturePixels * unit + shiftPixels) / ratio));
    };
    const auto down = [](qreal v) { return std::floor(v + 1e-9); };
    const auto up = [](qreal v) { return std::ceil(v - 1e-9); };
    const int left = layout(place.left(), shift.x(), down);
    const int top = layout(place.top(), shift.y(), down);
    const int right = layout(place.left() + place.width(), shift.x(), up);
    const int bottom = layout(place.top() + place.height(), shift.y(), up);
    setGeometry(left, top, right - left, bottom - top);
}

QPointF ImageView::SurfaceOffset() const {
    const auto* frame = qobject_cast<const Viewport*>(parentWidget());
    if (frame == nullptr) return {};
    const QPoint pictureCorner = frame->DeviceCorner() + place_.topLeft() * frame->PictureUnit();
    return QPointF(pictureCorner) - QPointF(mapTo(window(), QPoint(0, 0))) * devicePixelRatio();
}

QRect ImageView::Shown() const {
    const QRect whole(QPoint(0, 0), place_.size());
    const auto* frame = qobject_cast<const Viewport*>(parentWidget());
    if (frame == nullptr) return whole;
    // The viewport's inner area in view pixels, a pixel wider on each side: at a fractional
    // scale a device pixel at the frame's edge may show part of the pixel beyond.
    const QRect inner(QPoint(-1, -1) - place_.topLeft(),
                      QSize(frame->InnerWidth() + 2, frame->InnerHeight() + 2));
    return whole & inner;
}

void ImageView::SyncSurface() {
    // Checked on use rather than on every placement: the window places its views several
    // times while it lays them out and draws into them only at the end.
    const QRect shown = Shown();
    if (surface_ ? shown == held_ : shown.isEmpty()) return;
    std::unique_ptr<platform::BitmapSection> old = std::move(surface_);
    const QRect oldHeld = held_;
    held_ = shown;
    surface_ =
        shown.isEmpty() ? nullptr : platform::BitmapSection::Create(shown.width(), shown.height());
    dc_->Select(surface_.get());
    dc_->SetOrigin(-held_.x(), -held_.y());
    if (!surface_) return;
    FillBackground();
    if (old) {
        // Both in view pixels: what the old surface held lands on the same view pixels.
        auto from = platform::CreateCompatibleDC();
        from->Select(old.get());
        from->SetOrigin(-oldHeld.x(), -oldHeld.y());
        platform::BitBlt(dc_.get(), oldHeld.x(), oldHeld.y(), old->Width(), old->Height(),
                         from.get(), oldHeld.x(), oldHeld.y(), platform::SRCCOPY);
        from->Select(nullptr);
    }
}

void ImageView::paintEvent(QPaintEvent* event) {
    SyncSurface();
    if (!surface_) return;
    // The surface's own bytes, shown without a copy.
    const QImage image(surface_->Bits(), surface_->Width(), surface_->Height(), surface_->Stride(),
                       QImage::Format_BGR888);
    QPainter painter(this);
    const qreal ratio = devicePixelRatio();
    const int unit = DevicePixelsPerPicturePixel(ratio);
    const QPointF offset = SurfaceOffset();
    if (unit == ratio && offset.isNull()) {
        // The widget's pixels are view pixels here; those outside the surface are hidden by
        // the viewport.
        const QRect target = event->rect() & held_;
        painter.drawImage(target, image, target.translated(-held_.topLeft()));
        return;
    }
    // A fractional scale: the surface is drawn in device pixels, `unit` per surface pixel,
    // from a whole device pixel; the strips of the widget around it show the viewport.
    painter.fillRect(event->rect(), parentWidget()->palette().color(QPalette::Window));
    const qreal scale = unit / ratio;
    painter.setWorldTransform(
        QTransform(scale, 0, 0, scale, offset.x() / ratio, offset.y() / ratio));
    painter.drawImage(QPointF(held_.topLeft()), image);
}

QPointF ImageView::PicturePoint(QPointF position) const {
    const qreal ratio = devicePixelRatio();
    return (position * ratio - SurfaceOffset()) / DevicePixelsPerPicturePixel(ratio);
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = PicturePoint(event->position());
    emit MouseDown(MouseButtons(event->button()), ShiftState(event->modifiers()),
                   static_cast<float>(p.x()), static_cast<float>(p.y()));
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = PicturePoint(event->position());
    emit MouseMove(MouseButtons(event->buttons()), ShiftState(event->modifiers()),
                   static_cast<float>(p.x()), static_cast<float>(p.y()));
}

void ImageView::wheelEvent(QWheelEvent* event) {
    // Only Ctrl+wheel zooms; the plain wheel goes on to the parent as before.
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF p = PicturePoint(event->position());
    emit ZoomWheel(event->angleDelta().y(), static_cast<float>(p.x()), static_cast<float>(p.y()));
}
