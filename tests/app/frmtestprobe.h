#pragma once
// Read access to the window's state and its private routines, for tests and benchmarks.

#include <QTimer>

#include "frmtest.h"
#include "imageview.h"
#include "viewport.h"

class FrmTestProbe {
public:
    explicit FrmTestProbe(FrmTest& window) : w_(window) {}

    ImageView* PicSrc() const { return w_.PicSrc; }
    ImageView* PicDst() const { return w_.PicDst; }
    Viewport* PicSrcFrame() const { return w_.PicSrcFrame; }
    Viewport* PicDstFrame() const { return w_.PicDstFrame; }
    // Ends the wait, after the first show, for the window manager's frame.
    void StopWatchingFrame() { w_.frameWatch_->stop(); }
    const std::shared_ptr<Cimage>& SrcImage() const { return w_.SrcImage; }
    const std::shared_ptr<Cimage>& DstImage() const { return w_.DstImage; }
    QRect Preview() const {
        return QRect(w_.PreviewLeft, w_.PreviewTop, w_.PreviewWidth, w_.PreviewHeight);
    }
    QPoint DragStart() const { return QPoint(w_.DragStartX, w_.DragStartY); }
    API::TimeValue LastEffectTime() const { return w_.lastEffectTime_; }
    double Zoom() const { return w_.zoom_; }
    QPointF Corner() const { return w_.corner_; }
    bool Flipped() const { return w_.flipped_; }
    // The status text before eliding.
    QString Status() const { return w_.status_; }

    void ApplyEffect() { w_.ApplyEffect(); }
    void DrawImages() { w_.DrawImages(); }
    void DrawResult() { w_.DrawResult(); }
    bool OpenPicture(const QString& path) { return w_.OpenPicture(path); }

private:
    FrmTest& w_;
};
