#pragma once

#include "meters/spectrum/SpectrumAnalyserPopoverController.h"

/*
    The spectrum analyser's settings popover: the analysers' popover with
    the grid type, both frequency bounds and the traces' band grid.
    Main thread only.
*/
class SpectrographMeterPopoverController : public SpectrumAnalyserPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(SpectrographMeterPopoverController)

protected:
    QWidget *makeMeterSection(Outlets &outlets) override;
    void bindMeter(const Outlets &outlets, ZEPSettingBindings &meterBindings) override;
    unsigned largestResolution() const override;
    bool hasBandGrid() const override { return true; }
    void bindBandGrid(QComboBox *popup, ZEPSettingBindings &traceBindings) const override;
};
