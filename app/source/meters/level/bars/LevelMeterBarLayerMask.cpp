/*
 * Draws the segments by clipping to the columns and filling the bounds once.
 */
#include "meters/level/bars/LevelMeterBarLayerMask.h"

#include <QPainter>

LevelMeterBarLayerMask::LevelMeterBarLayerMask()
{
    setNeedsDisplay();
}

QRegion LevelMeterBarLayerMask::segments(const QRect &rect)
{
    QRegion columns;
    // QRect's right() is the last column inside, hence <=: a width of 5 gives columns 0, 2 and 4.
    for (int x = rect.left(); x <= rect.right(); x += 2)
        columns += QRect(x, rect.top(), 1, rect.height());
    return columns;
}

void LevelMeterBarLayerMask::draw(QPainter &painter)
{
    painter.setClipRegion(segments(bounds().toAlignedRect()));
    painter.fillRect(bounds(), color_);
}
