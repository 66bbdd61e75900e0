#include "meters/level/bars/LevelMeterGradientLayer.h"

#include "meters/level/bars/LevelMeterBarLayerMask.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace {

bool isRectangle(const QPainterPath &path)
{
    QPainterPath rectangle;
    rectangle.addRect(path.boundingRect());
    return path == rectangle;
}

// Whether whole points of the layer fall on whole pixels.
bool isOnWholePixels(const QTransform &toPixels)
{
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) < 1e-9; };
    return whole(toPixels.m11()) && whole(toPixels.m12()) && whole(toPixels.m21()) && whole(toPixels.m22())
           && whole(toPixels.dx()) && whole(toPixels.dy()) && toPixels.type() <= QTransform::TxRotate;
}

} // namespace

void LevelMeterGradientLayer::setMask(const QPainterPath &path)
{
    if (masked_ && mask_ == path)
        return;
    masked_ = true;
    mask_ = path;
    maskIsRect_ = isRectangle(path);
    maskRect_.reset();
    setNeedsDisplay();
}

void LevelMeterGradientLayer::setMaskRect(const QRectF &rect)
{
    if (masked_ && maskRect_ == rect)
        return;
    QPainterPath path;
    path.addRect(rect);
    masked_ = true;
    mask_ = std::move(path);
    // What isRectangle finds of the path of a rectangle of no negative size.
    maskIsRect_ = rect.width() >= 0 && rect.height() >= 0;
    maskRect_ = rect;
    setNeedsDisplay();
}

void LevelMeterGradientLayer::draw(QPainter &painter)
{
    if (masked_) {
        if (mask_.isEmpty())
            return;
        painter.setClipPath(mask_);
    }
    if (drawsFromPicture() && drawFromPicture(painter))
        return;
    if (!segments_.isEmpty())
        painter.setClipRegion(LevelMeterBarLayerMask::segments(segments_),
                              masked_ ? Qt::IntersectClip : Qt::ReplaceClip);
    ZEPGradientLayer::draw(painter);
}

bool LevelMeterGradientLayer::drawsFromPicture() const noexcept
{
    return masked_ && maskIsRect_ && !segments_.isEmpty();
}

// The picture is painted as the layer would paint onto the frame, moved by
// whole pixels, so showing it through the mask's rectangle gives the frame
// the pixels painting would. False, painting nothing, for a layer that
// does not lie on whole pixels: its columns would be cut where they cross
// the pixels, and the mask cuts them otherwise.
bool LevelMeterGradientLayer::drawFromPicture(QPainter &painter)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QTransform toPixels = painter.transform() * QTransform::fromScale(ratio, ratio);
    if (!isOnWholePixels(toPixels))
        return false;
    const QRect area = toPixels.mapRect(bounds()).toAlignedRect();
    const PictureKey key{colors(),
                         locations(),
                         startPoint(),
                         endPoint(),
                         bounds(),
                         segments_,
                         toPixels * QTransform::fromTranslate(-area.x(), -area.y()),
                         area.size()};
    if (picture_.isNull() || !(key == pictureKey_)) {
        pictureKey_ = key;
        picture_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        picture_.fill(Qt::transparent);
        QPainter picturePainter(&picture_);
        picturePainter.setRenderHints(painter.renderHints());
        picturePainter.setTransform(key.toPicture);
        paintSegmented(picturePainter);
        ++pictureDrawCount_;
    }
    picture_.setDevicePixelRatio(ratio);
    painter.resetTransform();
    painter.drawImage(QPointF(area.topLeft()) / ratio, picture_);
    return true;
}

void LevelMeterGradientLayer::paintSegmented(QPainter &painter)
{
    painter.setClipRegion(LevelMeterBarLayerMask::segments(segments_));
    ZEPGradientLayer::draw(painter);
}
