/*
 * Builds an arrow shape once from the layer's starting bounds.
 */
#include "meters/layers/history/IndicatorLayer.h"

IndicatorLayer::IndicatorLayer()
{
    setFrame({0, 0, width, height});
    setFillColor(Qt::green);
    setStrokeColor(Qt::black);
    // Needs the frame set above, since the path follows the bounds: at 17 by 14 the tip is at (0,
    // 7) and the slanted edges end at x = 8.5.
    setPath(arrowPath(bounds()));
    setPaintsOnFrame(false);
}

QPainterPath IndicatorLayer::arrowPath(const QRectF &bounds)
{
    // y-up: top() is the minimum y, bottom() the maximum.
    const qreal middleX = bounds.center().x();
    QPainterPath path;
    path.moveTo(bounds.left(), bounds.center().y());
    path.lineTo(middleX, bounds.bottom());
    path.lineTo(bounds.right(), bounds.bottom());
    path.lineTo(bounds.right(), bounds.top());
    path.lineTo(middleX, bounds.top());
    path.closeSubpath();
    return path;
}
