#include "ui/layers/ZEPLayerView.h"

#include "ui/layers/ZEPDisplayLink.h"
#include "ui/layers/ZEPLayerCanvas.h"
#include "ui/layers/ZEPLayerGLRenderer.h"
#include "ui/layers/ZEPLayerGeometry.h"

#include <QBackingStore>
#include <QPaintEngine>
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
    return layer.drawsWithOpenGL() || std::any_of(sublayers.begin(), sublayers.end(), [](const auto &sublayer) {
               return showsOpenGLLayer(*sublayer);
           });
}

// Formats whose pixels are 0xAARRGGBB words, as the canvas's 32-bit opaque
// ones are with alpha 0xff.
bool isOpaqueXRGB(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

// Whether the layer's background alone covers `area` (its superlayer's
// coordinates) in an opaque colour.
bool fillsOpaquely(const ZEPLayer &layer, const QRectF &area)
{
    return !layer.isHidden() && layer.opacity() >= 1 && layer.backgroundColor().alpha() == 255
           && layer.cornerRadius() <= 0 && layer.transform().isIdentity() && layer.frame().contains(area);
}

} // namespace

ZEPLayerView::ZEPLayerView(QWidget *parent) : QWidget(parent), displayLink_(new ZEPDisplayLink(this))
{
    connect(displayLink_, &ZEPDisplayLink::willTick, this, [this](int skippedFrames) {
        if (changedSinceTick_)
            lateFrameCount_ += quint64(skippedFrames);
        if (updateRequested_)
            ++lateFrameCount_;
        changedSinceTick_ = false;
    });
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
    changedSinceTick_ = true;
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

void ZEPLayerView::paintEvent(QPaintEvent *event)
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
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (!pixels.isEmpty()) {
        QPainter painter(this);
        QImage frame = windowPixels(painter, event->region(), pixels, ratio);
        paintedOnWindow_ = !frame.isNull();
        if (paintedOnWindow_) {
            // Straight into the window's pixels: no canvas to keep.
            painter.end();
            canvas_.reset();
            paintFrame(frame);
        } else {
            paintOnCanvas(painter, pixels, ratio);
        }
    }

    ++frameCount_;
    painting_ = false;
    emit framePainted();
}

// The view's rectangle of the window's own pixels, as an image that shares
// them, when this paint event goes to them: the whole view, into the
// window's raster image of 32-bit pixels laid out as the canvas's, without
// turning or scaling. Null otherwise (a grab, a partial update, another
// format, a fractional pixel ratio). The frame is opaque, so a window with
// an alpha channel gets the very bytes the canvas would have shown.
QImage ZEPLayerView::windowPixels(const QPainter &painter, const QRegion &region, QSize pixels, qreal ratio)
{
    QBackingStore *store = backingStore();
    const QPaintEngine *engine = painter.paintEngine();
    // A fractional ratio may round the view's pixels past its rectangle.
    if (!store || !engine || region != QRegion(rect()) || ratio != std::round(ratio))
        return {};
    QPaintDevice *target = engine->paintDevice();
    if (!target || target != store->paintDevice() || target->devType() != QInternal::Image)
        return {};
    const auto *window = static_cast<const QImage *>(target);
    const QTransform toWindow = painter.deviceTransform();
    if (!isOpaqueXRGB(window->format()) || toWindow.type() > QTransform::TxScale || toWindow.m11() != ratio
        || toWindow.m22() != ratio)
        return {};
    const QPointF originF = toWindow.map(QPointF(0, 0));
    const QPoint origin = originF.toPoint();
    if (QPointF(origin) != originF || !window->rect().contains(QRect(origin, pixels)))
        return {};
    // The window's image is written through its painter the same way:
    // shared, not copied (a copy would leave the window unchanged).
    auto *first = const_cast<uchar *>(window->constBits()) + qsizetype(origin.y()) * window->bytesPerLine()
                  + qsizetype(origin.x()) * 4;
    return ZEPLayerCanvas::frameOver(first, pixels, window->bytesPerLine(), ratio);
}

// The tree paints on the frame, OpenGL layers drawing over it.
void ZEPLayerView::paintFrame(QImage &frame)
{
    QPainter framePainter(&frame);
    const QRectF area(0, 0, width(), height());
    // A root that fills the whole view with an opaque colour paints over
    // every pixel anyway (whole ones: at a fractional ratio its edges may
    // cover pixels in part).
    const qreal ratio = frame.devicePixelRatio();
    if (ratio != std::round(ratio) || !fillsOpaquely(*layer_, area))
        framePainter.fillRect(area, Qt::black);
    const ZEPLayerRenderContext context{ZEPLayerGeometry::flipVertically(area), frame.devicePixelRatio(), area.size(),
                                        renderer_.get()};
    layer_->render(framePainter, context, QTransform(), 1);
    // OpenGL's last drawing lands before the frame is shown.
    if (renderer_)
        renderer_->finish();
}

// The tree paints on the canvas all views share, and the canvas is shown.
void ZEPLayerView::paintOnCanvas(QPainter &painter, QSize pixels, qreal ratio)
{
    if (!canvas_)
        canvas_ = ZEPLayerCanvas::shared();
    QImage &canvas = canvas_->image(pixels, ratio);
    paintFrame(canvas);
    painter.drawImage(QPointF(0, 0), canvas);
}
