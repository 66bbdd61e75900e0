#include "ui/layers/ZEPLayer.h"

#include "ui/layers/ZEPLayerGLRenderer.h"
#include "ui/layers/ZEPLayerGeometry.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
constexpr int pointsPerMeter = 2835; // 72 / 0.0254
// No screen is wider: a larger backing image can only come from a bad
// size, and converting one that is not finite to int is undefined.
constexpr double largestImageSide = 16384;

// The pixel size of the backing image for bounds of `extent` pixels; none
// when there is nothing to draw or it would be larger than any screen.
std::optional<QSize> imageSize(QSizeF extent)
{
    const double width = std::ceil(extent.width());
    const double height = std::ceil(extent.height());
    if (!(width >= 1 && height >= 1 && width <= largestImageSide && height <= largestImageSide))
        return std::nullopt;
    return QSize(int(width), int(height));
}

// Tells the view's OpenGL renderer that the raster engine is about to
// paint `area` (the painter's coordinates) of the painter's image.
void willPaint(const QPainter &painter, const ZEPLayerRenderContext &context, const QRectF &area)
{
    if (!context.glRenderer || painter.device()->devType() != QInternal::Image)
        return;
    const qreal ratio = context.pixelRatio;
    const QRectF pixels(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio);
    // A pixel more on each side: smoothing may touch the pixels next to the edges.
    context.glRenderer->willPaint(static_cast<const QImage &>(*painter.device()),
                                  pixels.toAlignedRect().adjusted(-1, -1, 1, 1));
}
} // namespace

ZEPLayer::~ZEPLayer()
{
    for (const auto &sublayer : sublayers_)
        sublayer->superlayer_ = nullptr;
}

template <class T>
bool ZEPLayer::assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    didChange();
    return true;
}

// A change of what the image shows: the image is redrawn, unlike `draw`
// this does not switch drawing on.
template <class T>
void ZEPLayer::assignAppearance(T &field, const T &value)
{
    if (assign(field, value))
        needsDisplay_ = true;
}

// ---- geometry

QRectF ZEPLayer::frame() const noexcept
{
    return ZEPLayerGeometry::frame(bounds_, position_, anchorPoint_, transform_);
}

void ZEPLayer::setFrame(const QRectF &frame)
{
    const auto placement = ZEPLayerGeometry::placementForFrame(frame, bounds_, anchorPoint_, transform_);
    setBounds(placement.bounds);
    setPosition(placement.position);
}

void ZEPLayer::setBounds(const QRectF &bounds)
{
    const bool resized = bounds.size() != bounds_.size();
    if (!assign(bounds_, bounds))
        return;
    if (resized)
        setNeedsLayout();
    // A moved origin shifts what the image shows.
    needsDisplay_ = true;
}

void ZEPLayer::setPosition(QPointF position)
{
    assign(position_, position);
}

void ZEPLayer::setAnchorPoint(QPointF anchorPoint)
{
    assign(anchorPoint_, anchorPoint);
}

void ZEPLayer::setTransform(const QTransform &transform)
{
    assign(transform_, transform);
}

// ---- appearance

void ZEPLayer::setHidden(bool hidden)
{
    assign(hidden_, hidden);
}

void ZEPLayer::setOpacity(qreal opacity)
{
    assign(opacity_, std::clamp(opacity, qreal(0), qreal(1)));
}

void ZEPLayer::setBackgroundColor(const QColor &color)
{
    assignAppearance(backgroundColor_, color);
}

void ZEPLayer::setBorderWidth(qreal width)
{
    assignAppearance(borderWidth_, std::max(width, qreal(0)));
}

void ZEPLayer::setBorderColor(const QColor &color)
{
    assignAppearance(borderColor_, color);
}

void ZEPLayer::setCornerRadius(qreal radius)
{
    assignAppearance(cornerRadius_, std::max(radius, qreal(0)));
}

void ZEPLayer::setContentsScale(qreal scale)
{
    if (scale > 0)
        assign(contentsScale_, scale);
}

// ---- tree

bool ZEPLayer::isAncestorOrSelf(const ZEPLayer *layer) const noexcept
{
    for (const ZEPLayer *ancestor = this; ancestor; ancestor = ancestor->superlayer_) {
        if (ancestor == layer)
            return true;
    }
    return false;
}

void ZEPLayer::addSublayer(const std::shared_ptr<ZEPLayer> &layer)
{
    insertSublayer(layer, qsizetype(sublayers_.size()));
}

void ZEPLayer::insertSublayer(const std::shared_ptr<ZEPLayer> &layer, qsizetype index)
{
    if (!layer || isAncestorOrSelf(layer.get()))
        return;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): `layer` may be the old superlayer's own entry
    const std::shared_ptr<ZEPLayer> keep = layer; // survives leaving its old superlayer
    layer->removeFromSuperlayer();
    index = std::clamp(index, qsizetype(0), qsizetype(sublayers_.size()));
    sublayers_.insert(sublayers_.begin() + index, keep);
    adopt(keep);
}

void ZEPLayer::replaceSublayer(const ZEPLayer *sublayer, const std::shared_ptr<ZEPLayer> &replacement)
{
    const auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                                    [sublayer](const auto &layer) { return layer.get() == sublayer; });
    if (found == sublayers_.end() || replacement.get() == sublayer)
        return;
    const qsizetype index = found - sublayers_.begin();
    const std::shared_ptr<ZEPLayer> removed = *found; // freed only after the tree is consistent
    removed->removeFromSuperlayer();
    if (replacement)
        insertSublayer(replacement, index);
}

void ZEPLayer::removeFromSuperlayer()
{
    if (ZEPLayer *superlayer = superlayer_) {
        superlayer_ = nullptr;
        superlayer->detach(this); // may free this layer: nothing follows
    }
}

void ZEPLayer::adopt(const std::shared_ptr<ZEPLayer> &layer)
{
    layer->superlayer_ = this;
    layer->host_ = nullptr; // only a root talks to a view
    if (layer->needsLayout_ || layer->layoutBelow_)
        layer->markLayoutBelow();
    didChange();
}

void ZEPLayer::detach(const ZEPLayer *layer)
{
    const auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                                    [layer](const auto &sublayer) { return sublayer.get() == layer; });
    if (found == sublayers_.end())
        return;
    sublayers_.erase(found);
    didChange();
}

// ---- layout and display

void ZEPLayer::setNeedsLayout()
{
    if (!needsLayout_) {
        needsLayout_ = true;
        markLayoutBelow();
        didChange();
    }
}

// Tells the superlayers that a layer below them waits for its layout, so
// that a frame walks only the branches that hold one.
void ZEPLayer::markLayoutBelow() noexcept
{
    for (ZEPLayer *layer = superlayer_; layer && !layer->layoutBelow_; layer = layer->superlayer_)
        layer->layoutBelow_ = true;
}

void ZEPLayer::layoutIfNeeded()
{
    if (!needsLayout_ && !layoutBelow_)
        return;
    layoutBelow_ = false;
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSublayers();
    }
    // Layout may add or remove sublayers: walk a copy.
    const auto sublayers = sublayers_;
    for (const auto &sublayer : sublayers)
        sublayer->layoutIfNeeded();
}

void ZEPLayer::setNeedsDisplay()
{
    // A layer that did not draw yet may already be marked (its bounds
    // changed) without a frame having been asked for its drawing.
    const bool drew = draws_;
    draws_ = true;
    if (!needsDisplay_ || !drew) {
        needsDisplay_ = true;
        didChange();
    }
}

void ZEPLayer::draw(QPainter &) {}

void ZEPLayer::didChange() const
{
    const ZEPLayer *root = this;
    for (;; root = root->superlayer_) {
        root->treeChanged_ = true;
        if (!root->superlayer_)
            break;
    }
    if (root->host_)
        root->host_->layerTreeDidChange();
}

// ---- hit testing and conversion

ZEPLayer *ZEPLayer::hitTest(QPointF pointInSuperlayer) noexcept
{
    if (hidden_)
        return nullptr;
    bool invertible = false;
    const QTransform toSelf =
        ZEPLayerGeometry::toSuperlayer(bounds_, position_, anchorPoint_, transform_).inverted(&invertible);
    if (!invertible)
        return nullptr;
    const QPointF point = toSelf.map(pointInSuperlayer);
    if (!containsPoint(point))
        return nullptr;
    for (auto sublayer = sublayers_.rbegin(); sublayer != sublayers_.rend(); ++sublayer) {
        if (ZEPLayer *hit = (*sublayer)->hitTest(point))
            return hit;
    }
    return this;
}

QTransform ZEPLayer::transformToView() const noexcept
{
    QTransform toView;
    for (const ZEPLayer *layer = this; layer; layer = layer->superlayer_)
        toView *=
            ZEPLayerGeometry::toSuperlayer(layer->bounds_, layer->position_, layer->anchorPoint_, layer->transform_);
    return toView;
}

QPointF ZEPLayer::convertPointFromLayer(QPointF point, const ZEPLayer *layer) const noexcept
{
    const QPointF inView = layer ? layer->transformToView().map(point) : point;
    return transformToView().inverted().map(inView);
}

QPointF ZEPLayer::convertPointToLayer(QPointF point, const ZEPLayer *layer) const noexcept
{
    const QPointF inView = transformToView().map(point);
    return layer ? layer->transformToView().inverted().map(inView) : inView;
}

// ---- rendering

bool ZEPLayer::hasAppearance() const noexcept
{
    return (draws_ && drawsWithPainter()) || backgroundColor_.alpha() > 0
           || (borderWidth_ > 0 && borderColor_.alpha() > 0);
}

bool ZEPLayer::hasTranslucentColour() const noexcept
{
    const auto translucent = [](const QColor &colour) { return colour.alpha() > 0 && colour.alpha() < 255; };
    return translucent(backgroundColor_) || (borderWidth_ > 0 && translucent(borderColor_));
}

void ZEPLayer::render(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &toView, qreal opacity)
{
    opacity *= opacity_;
    if (hidden_ || opacity <= 0)
        return;
    const QTransform selfToView = ZEPLayerGeometry::toSuperlayer(bounds_, position_, anchorPoint_, transform_) * toView;
    painter.setOpacity(opacity);
    if (rasterizesTree_ && renderTreeImage(painter, context, selfToView))
        return;
    renderTree(painter, context, selfToView, opacity);
}

void ZEPLayer::renderTree(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &selfToView,
                          qreal opacity)
{
    renderSelf(painter, context, selfToView);
    for (const auto &sublayer : sublayers_)
        sublayer->render(painter, context, selfToView, opacity);
}

void ZEPLayer::setRasterizesTree(bool rasterizes)
{
    if (rasterizes == rasterizesTree_)
        return;
    rasterizesTree_ = rasterizes;
    treeImage_ = QImage();
    didChange();
}

// Composes the tree's image, drawing it first when the tree changed; false
// when the layer's pixels do not fall on the frame's (it is turned, or
// lies across pixels), and the tree is to be drawn onto the frame.
bool ZEPLayer::renderTreeImage(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &selfToView)
{
    const QTransform toDevice = selfToView * context.viewToDevice;
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const qreal ratio = context.pixelRatio;
    const QRectF area = toDevice.mapRect(bounds_);
    const QPointF cornerF = area.topLeft() * ratio;
    const QPoint corner(int(std::lround(cornerF.x())), int(std::lround(cornerF.y())));
    const std::optional<QSize> size = imageSize(area.size() * ratio);
    constexpr double onPixel = 1e-6;
    if (!size || std::abs(cornerF.x() - corner.x()) > onPixel || std::abs(cornerF.y() - corner.y()) > onPixel)
        return false;
    if (treeChanged_ || treeImage_.size() != *size || treeImage_.devicePixelRatio() != ratio
        || treeImageOrigin_ != corner) {
        // A change while the tree draws (none is expected) draws it again.
        treeChanged_ = false;
        if (treeImage_.size() != *size) {
            treeImage_ = QImage(*size, QImage::Format_ARGB32_Premultiplied);
            treeImage_.setDotsPerMeterX(pointsPerMeter);
            treeImage_.setDotsPerMeterY(pointsPerMeter);
        }
        treeImage_.setDevicePixelRatio(ratio);
        treeImage_.fill(Qt::transparent);
        treeImageOrigin_ = corner;
        ZEPLayerRenderContext imageContext = context;
        imageContext.viewToDevice =
            context.viewToDevice * QTransform::fromTranslate(-corner.x() / ratio, -corner.y() / ratio);
        QPainter imagePainter(&treeImage_);
        renderTree(imagePainter, imageContext, selfToView, 1);
        ++treeImageDrawCount_;
    }
    willPaint(painter, context, area);
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(corner) / ratio, treeImage_);
    painter.restore();
    return true;
}

void ZEPLayer::renderSelf(QPainter &painter, const ZEPLayerRenderContext &context, const QTransform &toView)
{
    if (!hasAppearance()) {
        needsDisplay_ = false; // nothing to redraw: a later change asks for a frame again
        return;
    }
    const QTransform toDevice = toView * context.viewToDevice;
    willPaint(painter, context, toDevice.mapRect(bounds_));
    framesDrawnAnew_ = needsDisplay_ ? framesDrawnAnew_ + 1 : 0;
    if (choosesDirectPainting(painter, context.pixelRatio)) {
        paintDirectly(painter, toDevice);
        return;
    }
    updateImage(context.pixelRatio);
    if (image_.isNull())
        return;
    // The image is stored y-down: flip it upright inside the bounds.
    painter.setTransform(ZEPLayerGeometry::flipVertically(bounds_) * toDevice);
    QElapsedTimer clock;
    clock.start();
    painter.drawImage(bounds_, image_);
    composeNanoseconds_ = clock.nsecsElapsed();
    // Drawing costs no more than the image: let the image go.
    if (draws_ && drawNanoseconds_ <= composeNanoseconds_ && choosesDirectPainting(painter, context.pixelRatio))
        image_ = QImage();
}

// Painting onto the frame keeps no image: for a layer that only fills its
// square bounds in an opaque colour (Qt's raster engine hands a
// translucent fill of many rows to its pooled threads and waits for them,
// where composing an image is one pass of its own), for one drawn anew
// frame after frame (its image would be painted and composed every
// frame), and for one whose drawing (a stroked or rounded outline too) is
// as quick as composing its image (measured, or at first guessed from its
// size), so a layer is drawn onto the frame first and keeps an image only
// once its drawing proved slower. Only for a frame at one point per
// pixel of font size (as the image), at full opacity (fading must fade the
// whole picture at once), at the screen's resolution, and for drawing that
// only paints over what lies below.
bool ZEPLayer::choosesDirectPainting(const QPainter &painter, qreal pixelRatio)
{
    if (!draws_) {
        if ((painter.opacity() < 1 && borderWidth_ > 0 && backgroundColor_.alpha() > 0) || hasTranslucentColour())
            return false;
        // A square fill is one pass; a stroke or a rounded corner is a
        // path to rasterise, which an image saves once it stands still.
        const bool stroked = borderWidth_ > 0 && borderColor_.alpha() > 0;
        if (!stroked && cornerRadius_ <= 0)
            return true;
    }
    if (!paintsOnFrame_ || contentsScale_ != 1 || painter.opacity() < 1 || painter.device()->logicalDpiY() != 72)
        return false;
    constexpr int framesForMoving = 2;
    // What composing an image costs per pixel, about, until measured.
    constexpr double composeNanosecondsPerPixel = 1;
    if (framesDrawnAnew_ >= framesForMoving || drawNanoseconds_ < 0)
        return true;
    const double composeNanoseconds = composeNanoseconds_ >= 0 ? double(composeNanoseconds_)
                                                               : composeNanosecondsPerPixel * bounds_.width()
                                                                     * bounds_.height() * pixelRatio * pixelRatio;
    return double(drawNanoseconds_) <= composeNanoseconds;
}

void ZEPLayer::paintDirectly(QPainter &painter, const QTransform &toDevice)
{
    needsDisplay_ = false;
    image_ = QImage();
    imageScale_ = 0; // an image made later is painted anew
    if (bounds_.isEmpty())
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(toDevice);
    // A background and a border lie inside the bounds: only drawing needs
    // the clip, which for a turned layer (a needle) is a path the raster
    // engine fills first, frame after frame.
    if (draws_)
        painter.setClipRect(bounds_);
    QElapsedTimer clock;
    clock.start();
    paintAppearance(painter);
    drawNanoseconds_ = clock.nsecsElapsed();
    painter.restore();
}

void ZEPLayer::updateImage(qreal pixelRatio)
{
    const qreal scale = contentsScale_ * pixelRatio;
    if (!needsDisplay_ && scale == imageScale_)
        return;
    needsDisplay_ = false;
    imageScale_ = scale;
    const std::optional<QSize> size = imageSize(bounds_.size() * scale);
    if (!size) {
        image_ = QImage();
        return;
    }
    if (image_.size() != *size) {
        image_ = QImage(*size, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch: a point of a font size is one bounds unit.
        image_.setDotsPerMeterX(pointsPerMeter);
        image_.setDotsPerMeterY(pointsPerMeter);
    }
    image_.fill(Qt::transparent);
    QPainter imagePainter(&image_);
    imagePainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    imagePainter.setTransform(
        ZEPLayerGeometry::flipVertically(bounds_) * QTransform::fromTranslate(-bounds_.x(), -bounds_.y())
        * QTransform::fromScale(size->width() / bounds_.width(), size->height() / bounds_.height()));
    QElapsedTimer clock;
    clock.start();
    paintAppearance(imagePainter);
    drawNanoseconds_ = clock.nsecsElapsed();
}

void ZEPLayer::paintAppearance(QPainter &painter)
{
    ++appearancePaintCount_;
    if (backgroundColor_.alpha() > 0)
        paintBackground(painter);
    if (draws_) {
        painter.save();
        draw(painter);
        painter.restore();
    }
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // Stroke along a rectangle inset by half the width, so the whole
        // border lies inside the bounds.
        const qreal inset = borderWidth_ / 2;
        const qreal radius = std::max(cornerRadius_ - inset, qreal(0));
        QPainterPath border;
        border.addRoundedRect(bounds_.adjusted(inset, inset, -inset, -inset), radius, radius);
        painter.strokePath(border, QPen(borderColor_, borderWidth_));
    }
}

// A square background on whole pixels covers them wholly, as its outline
// filled would: filled as a rectangle, it is spans of pixels, where the
// outline is a path to rasterise (a window's black root, frame after frame).
// A turned one (a needle) filled as a rectangle goes to the raster engine's
// rasteriser of thick lines, about three times quicker than its outline's
// path, with edges antialiased alike (within a few levels of 255).
void ZEPLayer::paintBackground(QPainter &painter)
{
    if (cornerRadius_ <= 0
        && (painter.deviceTransform().type() == QTransform::TxRotate
            || ZEPLayerGeometry::coversWholePixels(bounds_, painter.deviceTransform()))) {
        painter.fillRect(bounds_, backgroundColor_);
        return;
    }
    QPainterPath background;
    background.addRoundedRect(bounds_, cornerRadius_, cornerRadius_);
    painter.fillPath(background, backgroundColor_);
}
