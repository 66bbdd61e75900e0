#include "ui/ZEPLayerView.h"

#include "ui/ZEPDisplayLink.h"
#include "ui/ZEPLayerCanvas.h"
#include "ui/ZEPLayerGLRenderer.h"
#include "ui/ZEPLayerGeometry.h"
#include "ui/ZEPOpenGLLayer.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Whether a shown layer of the subtree draws with OpenGL: only then does
// the view hold the OpenGL renderer.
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

    // The renderer is held while the tree shows an OpenGL layer; the last
    // view to let go frees the context.
    if (!showsOpenGLLayer(*layer_))
        renderer_.reset();
    else if (!renderer_)
        renderer_ = ZEPLayerGLRenderer::shared();
    QPainter painter(this);
    paintOnCanvas(painter);
    painter.end();

    ++frameCount_;
    painting_ = false;
    emit framePainted();
}

// The tree paints on the canvas all views share, OpenGL layers drawing
// over it, and the canvas is shown.
void ZEPLayerView::paintOnCanvas(QPainter &painter)
{
    if (!canvas_)
        canvas_ = ZEPLayerCanvas::shared();
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (pixels.isEmpty())
        return;
    QImage &canvas = canvas_->image(pixels, ratio);
    QPainter canvasPainter(&canvas);
    const QRectF area(0, 0, width(), height());
    canvasPainter.fillRect(area, Qt::black);
    const ZEPLayerRenderContext context{ZEPLayerGeometry::flipVertically(area), ratio, area.size()};
    layer_->render(canvasPainter, context, QTransform(), 1);
    canvasPainter.end();
    painter.drawImage(QPointF(0, 0), canvas);
}
