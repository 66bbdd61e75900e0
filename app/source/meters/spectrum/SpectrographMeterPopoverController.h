#pragma once

#include "meters/window/MeterPopoverController.h"

/*
    The SpectrographMeter's settings popover: the presets, documents, defaults
    and trace list of the base; the meter's and the traces' own controls
    are not built yet. Main thread only.
*/
class SpectrographMeterPopoverController : public MeterPopoverController
{
    METER_POPOVER_CONTROLLER_CLASS(SpectrographMeterPopoverController)
};
