#include "ui/ZEPLayerView.h"

#include "ui/ZEPDisplayLink.h"
#include "ui/ZEPLayerGLRenderer.h"
#include "ui/ZEPLayerGeometry.h"
#include "ui/ZEPOpenGLLayer.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Whether a shown layer of the subtree draws with OpenGL: only then does
// the view paint through OpenGL.
bool showsOpenGLLayer(const ZEPLayer &layer)
{
    if (layer.isHidden() || layer.opacity() <= 0)
        return false;
    const auto &sublayers = layer.sublayers();
    return dynamic_cast<const ZEPOpenGLLayer *>(&layer)
           || std::any_of(sublayers.begin(), sublayers.end(),
                          [](const auto &sublayer) { return showsOpenGLLayer(*sublayer); });
}

} // namespace

ZEPLayerView::ZEPLayerView(QWidget *parent) : QWidget(parent), displayLink_(new ZEPDisplayLink(this))
{
    // Every frame covers the whole view: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setLayer(std::make_shared<ZEPLayer>());
}

ZEPLayerView::~ZEPLayerView()
{
    layer_->setHost(nullptr);
}

QSurfaceFormat ZEPLayerView::surfaceFormat()
{
    return ZEPLayerGLRenderer::format();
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

QImage ZEPLayerView::grabFramebuffer()
{
    return grab().toImage();
}

void ZEPLayerView::resizeEvent(QResizeEvent *)
{
    fitLayer();
}

void ZEPLayerView::paintEvent(QPaintEvent *)
{
    painting_ = true;
    updateRequested_ = false;
    layer_->layoutIfNeeded();

    QPainter painter(this);
    const bool paintedThroughOpenGL = showsOpenGLLayer(*layer_) && paintThroughOpenGL(painter);
    if (!paintedThroughOpenGL) {
        renderer_.reset(); // the last view to let go frees the context
        painter.fillRect(rect(), Qt::black);
        paintTree(painter);
    }
    painter.end();

    ++frameCount_;
    painting_ = false;
    emit framePainted();
}

void ZEPLayerView::paintTree(QPainter &painter)
{
    const QRectF area(0, 0, width(), height());
    const ZEPLayerRenderContext context{ZEPLayerGeometry::flipVertically(area), painter.device()->devicePixelRatioF(),
                                        area.size()};
    layer_->render(painter, context, QTransform(), 1);
}

// The tree paints on the renderer's canvas, its OpenGL layers drawing
// over it; false when no OpenGL context can be had.
bool ZEPLayerView::paintThroughOpenGL(QPainter &painter)
{
    if (!renderer_)
        renderer_ = ZEPLayerGLRenderer::shared();
    if (!renderer_)
        return false;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (pixels.isEmpty())
        return false;
    QImage &canvas = renderer_->canvas(pixels, ratio);
    QPainter canvasPainter(&canvas);
    canvasPainter.fillRect(QRectF(0, 0, width(), height()), Qt::black);
    paintTree(canvasPainter);
    canvasPainter.end();
    painter.drawImage(QPointF(0, 0), canvas);
    return true;
}
