#pragma once

#include "meters/window/MeterPopoverController.h"

/*
    The HighEndMeter's settings popover: the presets, documents, defaults
    and trace list of the base; the meter's and the traces' own controls
    are not built yet. Main thread only.
*/
class HighEndMeterPopoverController : public MeterPopoverController
{
    METER_POPOVER_CONTROLLER_CLASS(HighEndMeterPopoverController)
};
