#pragma once

#include "meters/spectrum/analyser/SpectrumAnalyserPopoverController.h"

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
    std::vector<SettingRow> meterRows() override;
    unsigned largestResolution() const override;
    std::optional<SettingRow> bandGridRow() const override;
};
