#pragma once

#include "meters/window/MeterViewController.h"

/*
    The LowEndMeter's view: the base's display loop; the trace layers,
    grid and rulers are not drawn yet. Main thread only.
*/
class LowEndMeterViewController : public MeterViewController
{
    METER_VIEW_CONTROLLER_CLASS(LowEndMeterViewController)
};
