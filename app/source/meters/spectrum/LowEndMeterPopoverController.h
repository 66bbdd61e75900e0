#pragma once

#include "meters/window/MeterPopoverController.h"

/*
    The LowEndMeter's settings popover: the presets, documents, defaults
    and trace list of the base; the meter's and the traces' own controls
    are not built yet. Main thread only.
*/
class LowEndMeterPopoverController : public MeterPopoverController
{
    METER_POPOVER_CONTROLLER_CLASS(LowEndMeterPopoverController)
};
