#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/layers/ZEPLayer.h"

class HistoryAxis;

/*
    The grid of a scrolling history display: a time line every time step
    back from the right edge (the newest entry) and the axis's level
    lines, drawn only while the axis shows the grid, and a border around
    the area that stays. Lines and border are one device pixel wide, in
    the white of the user default "gridBrightness" (dimmed by 1.4 at a
    contents scale of 1), and follow that default's changes. Its owner
    redraws it when the axis changes. The axis is not owned and outlives
    the layer. Main thread.
*/
class HistoryGridLayer : public ZEPLayer
{
public:
    explicit HistoryGridLayer(const HistoryAxis &axis);
    ~HistoryGridLayer() override;

    // Sets the scale and the border's width and colour for it.
    void setGridContentsScale(qreal scale);

    // The line colour at a contents scale and brightness.
    static QColor lineColor(double brightness, qreal contentsScale);

protected:
    void draw(QPainter &painter) override;

private:
    QColor currentLineColor() const;
    void updateBorder();

    const HistoryAxis &axis_;
    ZEPUserDefaults::ObserverToken brightnessObserver_ = 0;
};
