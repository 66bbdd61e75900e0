#pragma once

#include "meters/spectrum/analyser/ZoomSpectrumPopoverController.h"

/*
    The LowEndMeter's settings popover: the zoom meters' popover with a maximum frequency only.
    Main thread only.
*/
class LowEndMeterPopoverController : public ZoomSpectrumPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LowEndMeterPopoverController)

protected:
    unsigned largestResolution() const override;
    bool hasMinimumFrequency() const override { return false; }
};
