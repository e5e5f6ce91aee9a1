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
    const std::shared_ptr<Cimage>& DstImage() const { return w_.builds_.A().result; }
    QRect Preview() const { return w_.view_.Preview(); }
    QPoint DragStart() const { return w_.view_.DragStart(); }
    API::TimeValue LastEffectTime() const { return w_.builds_.A().lastTime; }
    double Zoom() const { return w_.view_.Zoom(); }
    QPointF Corner() const { return w_.view_.Corner(); }
    bool Flipped() const { return w_.view_.Flipped(); }
    // The status text before eliding.
    QString Status() const { return w_.status_; }

    bool ApplyEffect() { return w_.ApplyEffect(); }
    void DrawImages() { w_.DrawImages(); }
    void DrawResult() { w_.DrawResult(); }
    bool OpenPicture(const QString& path) { return w_.OpenPicture(path); }
    // Shift+F5 under two builds, and what it measured.
    void MeasureBuildSpeed() { w_.MeasureBuildSpeed(); }
    const std::optional<SpeedCheck>& Speed() const { return w_.speed_; }

private:
    FrmTest& w_;
};
