#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/window/MeterViewController.h"

#include <memory>

class LevelMeter;
class LevelMeterBarsLayer;

/*
    The view controller of the bar level meter: places the stack of bars
    (LevelMeterBarsLayer) in the meter's view, 16 points short of each end
    and centred across, turned a quarter counter-clockwise for a vertical
    meter, and hands every display frame to it. Follows the meter's "bars"
    (the stack's thickness) and "vertical". Main thread only.
*/
class LevelMeterViewController : public MeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(LevelMeterViewController)

public:
    LevelMeterViewController() = default;
    ~LevelMeterViewController() override;

    // Moves the observation of "bars" and "vertical" to the new meter.
    void setMeter(Meter *meter) override;

    // Adds the stack, given the meter, to the view's root layer.
    void createLayers() override;
    // Takes the meter from the stack, which ends all its observations.
    void destroyLayers() override;
    // Updates the stack for the traces' values.
    void updateWithDuration(double duration) override;
    // The layer tree already draws at the screen's pixel ratio: nothing to do.
    void updateContentsScale() override {}
    // Places the stack in the root layer.
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    // The frame of the stack in a root layer of `bounds`, for `count` bars.
    static QRectF barsFrame(const QRectF &bounds, quint64 count, bool vertical) noexcept;

    const std::shared_ptr<LevelMeterBarsLayer> &barsLayer() const noexcept { return barsLayer_; }

private:
    LevelMeter *levelMeter() const noexcept;
    void applyOrientation();

    std::shared_ptr<LevelMeterBarsLayer> barsLayer_;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
