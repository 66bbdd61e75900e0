#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/GridLayer.h"

#include <QRectF>

#include <vector>

class OscilloscopeMeter;

/*
    The oscilloscope's grid over all lanes: a border, and unless the grid
    type is "none" ten columns and eight rows of lines on pixel centres.
    Redraws when its size, the grid type or the grid brightness change.
    Main thread only.
*/
class OscilloscopeMeterGridLayer : public GridLayer
{
public:
    OscilloscopeMeterGridLayer();
    ~OscilloscopeMeterGridLayer() override;

    OscilloscopeMeter *meter() const noexcept { return meter_; }
    // Follows the meter's "gridType" (null detaches).
    void setMeter(OscilloscopeMeter *meter);

    // The positions of the lines across `extent` points in `divisions`
    // parts: trunc(k * extent / divisions) + half a device pixel.
    static std::vector<double> linePositions(double extent, int divisions, qreal lineWidth);

protected:
    void draw(QPainter &painter) override;

private:
    OscilloscopeMeter *meter_ = nullptr;
    ZEPObservations observations_;
};
