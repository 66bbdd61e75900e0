/*
 * Paints a path's fill first and its stroke on top, with a pen built afresh from the stroke
 * settings.
 */
#include "ui/layers/ZEPShapeLayer.h"

#include <QPainter>

ZEPShapeLayer::ZEPShapeLayer()
{
    setNeedsDisplay();
}

QPen ZEPShapeLayer::pen() const
{
    QPen pen(strokeColor_, lineWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (!dashPattern_.isEmpty()) {
        // Qt counts dashes in line widths.
        const qreal unit = lineWidth_ > 0 ? lineWidth_ : 1;
        // At width 2, lengths 6, 4, 2 become 3, 2, 1, then double to six entries.
        QList<qreal> pattern;
        for (qreal length : dashPattern_)
            pattern.append(length / unit);
        if (pattern.size() % 2 != 0)
            pattern += pattern; // an odd pattern repeats with dashes and gaps swapped
        pen.setDashPattern(pattern);
    }
    return pen;
}

void ZEPShapeLayer::draw(QPainter &painter)
{
    if (path_.isEmpty())
        return;
    if (fillColor_.alpha() > 0)
        painter.fillPath(path_, fillColor_);
    // Qt draws a zero-width pen as a one-pixel line, hence the width test.
    if (strokeColor_.alpha() > 0 && lineWidth_ > 0)
        painter.strokePath(path_, pen());
}
