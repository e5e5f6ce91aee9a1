#include "imageview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "picture.h"

int MouseButtons(Qt::MouseButtons buttons) {
    return (buttons.testFlag(Qt::LeftButton) ? 1 : 0) | (buttons.testFlag(Qt::RightButton) ? 2 : 0) |
           (buttons.testFlag(Qt::MiddleButton) ? 4 : 0);
}

int ShiftState(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    // The surface covers the whole view, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SyncSurface();
}

ImageView::~ImageView() { dc_->Select(nullptr); }

void ImageView::Clear() {
    SyncSurface();
    FillBackground();
}

void ImageView::FillBackground() {
    if (!surface_) return;
    const QColor c = palette().color(QPalette::Base);
    const uint8_t bgr[3] = {static_cast<uint8_t>(c.blue()), static_cast<uint8_t>(c.green()),
                            static_cast<uint8_t>(c.red())};
    // Build one row, then copy it down.
    uint8_t* first = surface_->Row(0);
    for (int32_t x = 0; x < surface_->Width(); ++x) std::copy(bgr, bgr + 3, first + 3 * x);
    for (int32_t y = 1; y < surface_->Height(); ++y)
        std::copy(first, first + surface_->Stride(), surface_->Row(y));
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

void ImageView::SyncSurface() {
    // Checked on use rather than in resizeEvent: a hidden widget gets its resize events
    // only when shown, and the window draws into its views before that.
    if (surface_ && surface_->Width() == width() && surface_->Height() == height()) return;
    if (!surface_ && (width() < 1 || height() < 1)) return;
    std::unique_ptr<platform::BitmapSection> old = std::move(surface_);
    surface_ = platform::BitmapSection::Create(width(), height());
    dc_->Select(surface_.get());
    if (!surface_) return;
    FillBackground();
    if (old) {
        auto from = platform::CreateCompatibleDC();
        from->Select(old.get());
        platform::BitBlt(dc_.get(), 0, 0, old->Width(), old->Height(), from.get(), 0, 0,
                         platform::SRCCOPY);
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
    painter.drawImage(event->rect(), image, event->rect());
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    emit MouseDown(MouseButtons(event->button()), ShiftState(event->modifiers()),
                   static_cast<float>(p.x()), static_cast<float>(p.y()));
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    emit MouseMove(MouseButtons(event->buttons()), ShiftState(event->modifiers()),
                   static_cast<float>(p.x()), static_cast<float>(p.y()));
}
