#pragma once

#include "ui/ZEPLayer.h"

class HistoryAxis;

/*
    The grid of a scrolling history display: a time line every time step
    back from the right edge (the newest entry) and the axis's level
    lines, one device pixel wide, in the white of the user default
    "gridBrightness" (read at each redraw; dimmed by 1.4 at a contents
    scale of 1), drawn only while the axis shows the grid. Its owner
    redraws it when the grid's inputs change. The axis is not owned and
    outlives the layer. Main thread.
*/
class HistoryGridLayer : public ZEPLayer
{
public:
    explicit HistoryGridLayer(const HistoryAxis &axis) : axis_(axis) {}

    // The line colour at a contents scale and brightness.
    static QColor lineColor(double brightness, qreal contentsScale);

protected:
    void draw(QPainter &painter) override;

private:
    const HistoryAxis &axis_;
};
