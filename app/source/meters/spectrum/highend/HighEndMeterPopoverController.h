#pragma once

#include "meters/spectrum/analyser/ZoomSpectrumPopoverController.h"

/*
    The HighEndMeter's settings popover: the zoom meters' popover with both frequency bounds.
    Main thread only.
*/
class HighEndMeterPopoverController : public ZoomSpectrumPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(HighEndMeterPopoverController)

protected:
    unsigned largestResolution() const override;
    bool hasMinimumFrequency() const override { return true; }
};
