#pragma once

#include "ui/layers/ZEPShapeLayer.h"

#include <QPainterPath>
#include <QRectF>

/*
    The marker at the newest end of a history trace: a 17 by 14 point
    arrow pointing left, filled green and outlined black. Its owner (a
    trace layer) sets its position and fill colour on every update; both
    take effect at once. The path is made once from the initial bounds.
    It always shows its own image, never paints onto the frame: it stands
    between pixels, where the two ways differ at its edges, and it would
    otherwise switch between them as frames take longer or shorter, so a
    marker that stands still would change from frame to frame.
    Main thread only.
*/
class IndicatorLayer : public ZEPShapeLayer
{
public:
    static constexpr qreal width = 17;
    static constexpr qreal height = 14;

    IndicatorLayer();

    // The closed arrow path in `bounds` (y-up): from the middle of the left
    // edge to the top middle, the top right, the bottom right, the bottom
    // middle and back.
    static QPainterPath arrowPath(const QRectF &bounds);
};
