#pragma once

#include "foundation/ZEPObservations.h"
#include "meters/window/MeterViewController.h"

#include <memory>
#include <vector>

class LabelsLayer;
class LissajousMeter;
class LissajousMeterGridLayer;
class LissajousMeterTraceLayer;
class MeterTrace;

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

    const std::vector<std::shared_ptr<LissajousMeterTraceLayer>> &traceLayers() const noexcept { return traceLayers_; }
    LissajousMeterGridLayer *gridLayer() const noexcept { return gridLayer_.get(); }

private:
    LissajousMeter *goniometer() const noexcept;
    void addTraceLayers(const std::vector<std::shared_ptr<MeterTrace>> &traces);
    void removeTraceLayers(const std::vector<std::shared_ptr<MeterTrace>> &traces);

    std::shared_ptr<LissajousMeterGridLayer> gridLayer_;
    std::shared_ptr<LabelsLayer> labelsLayer_;
    std::vector<std::shared_ptr<LissajousMeterTraceLayer>> traceLayers_;
    ZEPObservations observations_; // last: ends before the rest goes
};
