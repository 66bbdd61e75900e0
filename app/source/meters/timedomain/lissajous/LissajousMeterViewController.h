#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/layers/base/TraceLayerList.h"
#include "meters/timedomain/lissajous/LissajousMeterTraceLayer.h"
#include "meters/window/MeterViewController.h"

#include <memory>
#include <vector>

class LabelsLayer;
class LissajousMeter;
class LissajousMeterGridLayer;
class LissajousMeterTrace;

/*
    The goniometer's view: the grid, the trace labels and one figure layer
    per trace over the whole (square) view; every display frame redraws
    the figures. Main thread only.
*/
class LissajousMeterViewController : public MeterViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(LissajousMeterViewController)

public:
    LissajousMeterViewController();
    ~LissajousMeterViewController() override;

    void setMeter(Meter *meter) override;
    void createLayers() override;
    void destroyLayers() override;
    void updateWithDuration(double duration) override;
    void updateContentsScale() override;
    void layoutSublayersOfLayer(ZEPLayer *layer) override;

    const std::vector<std::shared_ptr<LissajousMeterTraceLayer>> &traceLayers() const noexcept
    {
        return traceLayers_.layers();
    }
    LissajousMeterGridLayer *gridLayer() const noexcept { return gridLayer_.get(); }

private:
    LissajousMeter *goniometer() const noexcept;

    std::shared_ptr<LissajousMeterGridLayer> gridLayer_;
    std::shared_ptr<LabelsLayer> labelsLayer_;
    TraceLayerList<LissajousMeterTraceLayer, LissajousMeterTrace, LissajousMeter> traceLayers_;
    ZEPObservations observations_; // last: ends before the rest goes
};
