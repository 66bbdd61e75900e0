#pragma once

#include "ui/layers/ZEPGradientLayer.h"

#include <QPainterPath>
#include <QRect>

/*
    The colours of one level meter trace, shown only where its masks let
    them through: inside a mask path (the level's rectangle, the two
    pointer triangles) and, for the segmented styles, only in the bar's
    segment columns (LevelMeterBarLayerMask) laid over a rectangle. Both
    are given in the layer's own coordinates; without a mask the whole
    gradient shows. Every change redraws the layer. Main thread only.
*/
class LevelMeterGradientLayer : public ZEPGradientLayer
{
public:
    // Only the inside of `path` shows; an empty path shows nothing.
    void setMask(const QPainterPath &path);
    bool hasMask() const noexcept { return masked_; }
    const QPainterPath &mask() const noexcept { return mask_; }

    // Only the segment columns of `rect` show; an empty rectangle removes
    // the segmenting.
    void setSegments(const QRect &rect) { setDisplayedValue(segments_, rect); }
    const QRect &segments() const noexcept { return segments_; }

protected:
    void draw(QPainter &painter) override;

private:
    bool masked_ = false;
    QPainterPath mask_;
    QRect segments_;
};
