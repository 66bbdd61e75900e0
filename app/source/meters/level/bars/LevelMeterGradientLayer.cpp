#include "meters/level/bars/LevelMeterGradientLayer.h"

#include "meters/level/bars/LevelMeterBarLayerMask.h"

#include <QPainter>

void LevelMeterGradientLayer::setMask(const QPainterPath &path)
{
    if (masked_ && mask_ == path)
        return;
    masked_ = true;
    mask_ = path;
    setNeedsDisplay();
}

void LevelMeterGradientLayer::draw(QPainter &painter)
{
    if (masked_) {
        if (mask_.isEmpty())
            return;
        painter.setClipPath(mask_);
    }
    if (!segments_.isEmpty())
        painter.setClipRegion(LevelMeterBarLayerMask::segments(segments_),
                              masked_ ? Qt::IntersectClip : Qt::ReplaceClip);
    ZEPGradientLayer::draw(painter);
}
