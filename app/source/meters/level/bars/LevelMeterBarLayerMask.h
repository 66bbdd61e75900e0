#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QColor>
#include <QRect>
#include <QRegion>

/*
    The segment pattern of a level meter bar: 1-point columns at every even
    x of its bounds (0, 2, 4 ...), clear between them. Drawn in black it is
    the mask that cuts a bar's background and its solid and peak fills into
    segments (see `segments`); drawn in another colour it is the bar's
    segmented background itself. Main thread only.
*/
class LevelMeterBarLayerMask : public ZEPLayer
{
public:
    LevelMeterBarLayerMask();

    // Black by default.
    const QColor &color() const noexcept { return color_; }
    void setColor(const QColor &color) { setDisplayedValue(color_, color); }

    // The opaque columns of the pattern laid over `rect`: one column 1 wide
    // at rect.left(), rect.left() + 2 ... inside the rectangle.
    static QRegion segments(const QRect &rect);

protected:
    void draw(QPainter &painter) override;

private:
    QColor color_ = Qt::black;
};
