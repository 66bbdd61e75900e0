#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QImage>
#include <QSurfaceFormat>
#include <QWidget>

#include <memory>

class ZEPDisplayLink;
class ZEPLayerCanvas;
class ZEPLayerGLRenderer;

/*
    Shows a layer tree: one raster widget per meter view. Its root layer
    fills the view and its coordinates are y-up with the origin at the
    bottom left (the view flips once, here).

    Every layer paints with QPainter's raster engine straight into the
    window's own pixels (its raster backing store), an OpenGL layer drawing
    with fixed-function GL through the one offscreen context
    (ZEPLayerGLRenderer) over what the layers below painted. Where the
    window's pixels cannot be painted directly (a grab, a partial update, a
    backing store of another kind) the frame goes through the canvas all
    views share (ZEPLayerCanvas), the same way, and the canvas is shown. No
    view has a GL surface, context, framebuffer or canvas of its own, so a
    window costs little more than its pixels and the images its standing
    layers keep, plain layers never pass through OpenGL, and many windows
    never wait on each other's vertical blank.

    The view paints a frame only after something in its tree changed, so a
    view whose layers stand still costs nothing per display frame. Its
    display link (`displayLink()`) drives the updates that change them.

    Main thread only.
*/
class ZEPLayerView : public QWidget, public ZEPLayerHost
{
    Q_OBJECT

public:
    explicit ZEPLayerView(QWidget *parent = nullptr);
    ~ZEPLayerView() override;

    // The OpenGL layers' context format: OpenGL 2.1, compatibility
    // profile, swap interval 0.
    static QSurfaceFormat surfaceFormat();
    // Makes surfaceFormat() the default of every surface of the process
    // (for other OpenGL surfaces it may have); optional.
    static void installDefaultSurfaceFormat();

    // The root layer (a plain layer until replaced). Its frame follows the
    // view's size.
    const std::shared_ptr<ZEPLayer> &layer() const noexcept { return layer_; }
    void setLayer(const std::shared_ptr<ZEPLayer> &layer);

    // The view's display link, stopped until started.
    ZEPDisplayLink *displayLink() const noexcept { return displayLink_; }

    // A point of the widget (y-down, as mouse events give it) in the root
    // layer's superlayer coordinates (y-up), and the deepest layer there.
    QPointF viewPoint(QPointF widgetPoint) const noexcept;
    ZEPLayer *hitTest(QPointF widgetPoint) const noexcept;

    // Frames painted so far.
    quint64 frameCount() const noexcept { return frameCount_; }
    // Display frames a changing view missed, for benchmarks: frames that
    // began with an earlier change still unpainted, and frames a busy main
    // thread let pass while the view was changing.
    quint64 lateFrameCount() const noexcept { return lateFrameCount_; }
    // Paints a frame now and gives its picture (in device pixels).
    QImage grabFramebuffer();
    // Whether the last frame went straight into the window's own pixels
    // (else through the canvas).
    bool paintedOnWindow() const noexcept { return paintedOnWindow_; }

    void layerTreeDidChange() override;

signals:
    // A frame was painted.
    void framePainted();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitLayer();
    QImage windowPixels(const QPainter &painter, const QRegion &region, QSize pixels, qreal ratio);
    void paintFrame(QImage &frame);
    void paintOnCanvas(QPainter &painter, QSize pixels, qreal ratio);

    std::shared_ptr<ZEPLayer> layer_;
    ZEPDisplayLink *displayLink_;
    std::shared_ptr<ZEPLayerCanvas> canvas_;
    std::shared_ptr<ZEPLayerGLRenderer> renderer_; // held while the tree shows an OpenGL layer
    bool updateRequested_ = false;
    bool painting_ = false;
    bool paintedOnWindow_ = false;
    quint64 frameCount_ = 0;
    bool changedSinceTick_ = false;
    quint64 lateFrameCount_ = 0;
};
