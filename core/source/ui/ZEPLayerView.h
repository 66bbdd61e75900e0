#pragma once

#include "ui/ZEPLayer.h"

#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include <memory>

class ZEPDisplayLink;

/*
    Shows a layer tree: one OpenGL widget per meter view. Its root layer
    fills the view and its coordinates are y-up with the origin at the
    bottom left (the view flips once, here); plain layers paint with
    QPainter, OpenGL layers with fixed-function GL in between.

    The view paints a frame only after something in its tree changed, so a
    view whose layers stand still costs nothing per display frame. Its
    display link (`displayLink()`) drives the updates that change them.

    The surface is a compatibility-profile context with swap interval 0:
    with many windows open, waiting for the vertical blank in each would
    divide the frame rate. Call `installDefaultSurfaceFormat` before the
    QApplication is made so the windows' own surfaces share that format.

    Main thread only.
*/
class ZEPLayerView : public QOpenGLWidget, public ZEPLayerHost
{
    Q_OBJECT

public:
    explicit ZEPLayerView(QWidget *parent = nullptr);
    ~ZEPLayerView() override;

    // OpenGL 2.1, compatibility profile, swap interval 0.
    static QSurfaceFormat surfaceFormat();
    // Makes surfaceFormat() the default of every surface of the process.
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

    void layerTreeDidChange() override;

protected:
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void fitLayer();

    std::shared_ptr<ZEPLayer> layer_;
    ZEPDisplayLink *displayLink_;
    bool updateRequested_ = false;
    bool painting_ = false;
    quint64 frameCount_ = 0;
};
