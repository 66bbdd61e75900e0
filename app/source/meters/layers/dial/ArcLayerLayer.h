#pragma once

#include "ui/layers/ZEPLayer.h"

class ArcLayer;

/*
    Draws the stroke of its ArcLayer: a circular arc, clockwise from the
    arc's start angle to its end angle, in the arc's colour and width,
    centred in this layer (which the arc makes larger than itself so the
    stroke is not cut). Redrawn only when its bounds change or its arc
    asks. Main thread only.
*/
class ArcLayerLayer : public ZEPLayer
{
public:
    ArcLayerLayer();

    // Not owned.
    ArcLayer *arc() const noexcept { return arc_; }
    void setArc(ArcLayer *arc) noexcept { arc_ = arc; }

protected:
    void draw(QPainter &painter) override;

private:
    ArcLayer *arc_ = nullptr;
};
