#pragma once

#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservations.h"
#include "ui/layers/ZEPLayer.h"

#include <memory>
#include <vector>

class LevelMeter;
class LevelMeterBar;
class LevelMeterBarLayer;
class LevelMeterScaleLayer;
class ZEPTextLayer;

/*
    The stack of bars of the bar level meter, the one layer its view
    controller places in the view. For every bar of the meter it holds a
    bar layer (bar layer i draws bar i), a label with the bar's name and a
    scale below the bar. Rows are 61 points apart: a 26-point row with a
    22-point bar, then a 35-point scale; the last scale of two or more bars
    is left out, and a single bar shows only the upper part of its scale.
    The label space on the left fits the longest name.

    All layout is done as for horizontal bars; a vertical meter turns the
    whole stack and the labels turn back to stay readable.

    The stack follows the meter's "bars" (insertions and removals, so a
    moved bar's row follows it) and each bar's "name". A meter's bars
    arrive as insertions after `setMeter`: it makes no rows for bars the
    meter already has. Main thread only.
*/
class LevelMeterBarsLayer : public ZEPLayer
{
public:
    LevelMeterBarsLayer() = default;
    ~LevelMeterBarsLayer() override;

    // Thickness of the stack for `count` bars: 0, 53 for one, 61n - 35.
    static double sizeForNumberOfBars(quint64 count) noexcept;

    LevelMeter *meter() const noexcept { return meter_; }
    // Moves every observation to the new meter (or none), and gives every
    // bar and scale layer the meter.
    void setMeter(LevelMeter *meter);

    // Updates every bar for its traces' values; once per display frame.
    void updateBars();

    const std::vector<std::shared_ptr<LevelMeterBarLayer>> &barLayers() const noexcept { return barLayers_; }
    const std::vector<std::shared_ptr<LevelMeterScaleLayer>> &scaleLayers() const noexcept { return scaleLayers_; }
    const std::vector<std::shared_ptr<ZEPTextLayer>> &labelLayers() const noexcept { return labelLayers_; }

protected:
    void layoutSublayers() override;

private:
    void barsDidChange(const ZEPObservedChange &change);
    void insertRowForBar(const std::shared_ptr<LevelMeterBar> &bar);
    void removeRowForBar(LevelMeterBar &bar);
    void restack();
    void observeName(LevelMeterBar &bar);

    std::vector<std::shared_ptr<LevelMeterBarLayer>> barLayers_;
    std::vector<std::shared_ptr<LevelMeterScaleLayer>> scaleLayers_;
    std::vector<std::shared_ptr<ZEPTextLayer>> labelLayers_;
    LevelMeter *meter_ = nullptr;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
