#include "ui/ZEPLayerView.h"

#include "ui/ZEPDisplayLink.h"
#include "ui/ZEPLayerGeometry.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

ZEPLayerView::ZEPLayerView(QWidget *parent) : QOpenGLWidget(parent), displayLink_(new ZEPDisplayLink(this))
{
    setFormat(surfaceFormat());
    setLayer(std::make_shared<ZEPLayer>());
}

ZEPLayerView::~ZEPLayerView()
{
    layer_->setHost(nullptr);
}

QSurfaceFormat ZEPLayerView::surfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapInterval(0);
    return format;
}

void ZEPLayerView::installDefaultSurfaceFormat()
{
    QSurfaceFormat::setDefaultFormat(surfaceFormat());
}

void ZEPLayerView::setLayer(const std::shared_ptr<ZEPLayer> &layer)
{
    if (!layer || layer == layer_)
        return;
    if (layer_)
        layer_->setHost(nullptr);
    layer->removeFromSuperlayer();
    layer_ = layer;
    layer_->setHost(this);
    fitLayer();
    layerTreeDidChange();
}

void ZEPLayerView::fitLayer()
{
    layer_->setFrame(QRectF(0, 0, width(), height()));
}

QPointF ZEPLayerView::viewPoint(QPointF widgetPoint) const noexcept
{
    return ZEPLayerGeometry::flipVertically(QRectF(0, 0, width(), height())).map(widgetPoint);
}

ZEPLayer *ZEPLayerView::hitTest(QPointF widgetPoint) const noexcept
{
    return layer_->hitTest(viewPoint(widgetPoint));
}

void ZEPLayerView::layerTreeDidChange()
{
    // Changes made while painting (layout) are in the frame being painted.
    if (updateRequested_ || painting_)
        return;
    updateRequested_ = true;
    update();
}

void ZEPLayerView::resizeGL(int, int)
{
    fitLayer();
}

void ZEPLayerView::paintGL()
{
    painting_ = true;
    updateRequested_ = false;
    layer_->layoutIfNeeded();

    QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
    QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    QPainter painter(this);
    const QRectF area(0, 0, width(), height());
    const ZEPLayerRenderContext context{ZEPLayerGeometry::flipVertically(area), devicePixelRatioF(), area.size()};
    layer_->render(painter, context, QTransform(), 1);
    painter.end();

    ++frameCount_;
    painting_ = false;
}
