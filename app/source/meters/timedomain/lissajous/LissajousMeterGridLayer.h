#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/GridLayer.h"

class LissajousMeter;

/*
    The goniometer's grid: level circles around the centre (full scale and
    every 6 dB below, at the meter's zoom; LissajousFigure), both
    diagonals and both axes, a little brighter than the other meters'
    grids. Hidden while the meter shows no grid; redraws when the zoom,
    autozoom or the grid brightness change. Main thread only.
*/
class LissajousMeterGridLayer : public GridLayer
{
public:
    LissajousMeterGridLayer();
    ~LissajousMeterGridLayer() override;

    LissajousMeter *meter() const noexcept { return meter_; }
    void setMeter(LissajousMeter *meter);

protected:
    void draw(QPainter &painter) override;

private:
    LissajousMeter *meter_ = nullptr;
    ZEPObservations observations_;
};
