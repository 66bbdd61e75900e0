#pragma once

#include "meters/window/MeterViewController.h"

/*
    The SpectrographMeter's view: the base's display loop; the trace layers,
    grid and rulers are not drawn yet. Main thread only.
*/
class SpectrographMeterViewController : public MeterViewController
{
    METER_VIEW_CONTROLLER_CLASS(SpectrographMeterViewController)
};
