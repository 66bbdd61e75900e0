#pragma once

#include "ui/layers/ZEPGradientLayer.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <optional>

/*
    The colours of one level meter trace, shown only where its masks let
    them through: inside a mask path (the level's rectangle, the two
    pointer triangles) and, for the segmented styles, only in the bar's
    segment columns (LevelMeterBarLayerMask) laid over a rectangle. Both
    are given in the layer's own coordinates; without a mask the whole
    gradient shows. Every change redraws the layer.

    A segmented bar whose mask is a rectangle (the level) and whose points
    fall on whole pixels keeps its segmented colours as a picture in the
    frame's pixels and shows the
    level's part of it, so a moving level costs one copy of pixels: filling
    the gradient through hundreds of segment columns every frame would hand
    each fill to Qt's pooled threads and wait for them. Main thread only.
*/
class LevelMeterGradientLayer : public ZEPGradientLayer
{
public:
    // Only the inside of `path` shows; an empty path shows nothing.
    void setMask(const QPainterPath &path);
    // The same for a rectangle, which a moving level sets every frame:
    // told from the one set before without making and comparing paths.
    void setMaskRect(const QRectF &rect);
    bool hasMask() const noexcept { return masked_; }
    const QPainterPath &mask() const noexcept { return mask_; }

    // Only the segment columns of `rect` show; an empty rectangle removes
    // the segmenting.
    void setSegments(const QRect &rect) { setDisplayedValue(segments_, rect); }
    const QRect &segments() const noexcept { return segments_; }

    // How often the kept picture of the segmented colours was painted, for
    // tests.
    quint64 pictureDrawCount() const noexcept { return pictureDrawCount_; }

protected:
    void draw(QPainter &painter) override;

private:
    // What the kept picture was painted for.
    struct PictureKey
    {
        QList<QColor> colors;
        QList<qreal> locations;
        QPointF startPoint;
        QPointF endPoint;
        QRectF bounds;
        QRect segments;
        QTransform toPicture; // the layer's coordinates to the picture's pixels
        QSize size;
        bool operator==(const PictureKey &) const = default;
    };

    void paintSegmented(QPainter &painter);
    bool drawsFromPicture() const noexcept;
    bool drawFromPicture(QPainter &painter);

    bool masked_ = false;
    bool maskIsRect_ = false;
    QPainterPath mask_;
    std::optional<QRectF> maskRect_; // the rectangle the mask was set as
    QRect segments_;
    QImage picture_; // the segmented colours, in the frame's pixels
    PictureKey pictureKey_;
    quint64 pictureDrawCount_ = 0;
};
