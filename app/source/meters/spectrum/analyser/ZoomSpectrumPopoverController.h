#pragma once

#include "meters/spectrum/analyser/SpectrumAnalyserPopoverController.h"

/*
    The settings popover of the high-end and low-end meters: the
    analysers' popover with the grid switch, the frequency bounds the
    member has (the low-end meter only a maximum) and the amplitude
    range. Main thread only.
*/
class ZoomSpectrumPopoverController : public SpectrumAnalyserPopoverController
{
    Q_OBJECT

protected:
    // Whether the member's meter has a minimum frequency.
    virtual bool hasMinimumFrequency() const = 0;

    std::vector<SettingRow> meterRows() override;
};
