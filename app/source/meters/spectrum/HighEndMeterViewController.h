#pragma once

#include "meters/window/MeterViewController.h"

/*
    The HighEndMeter's view: the base's display loop, and on every layout
    the plot's width (the view's, less the rulers on both sides) handed
    to the meter, whose traces lay one band per point. The trace layers,
    grid and rulers are not drawn yet. Main thread only.
*/
class HighEndMeterViewController : public MeterViewController
{
    METER_VIEW_CONTROLLER_CLASS(HighEndMeterViewController)

public:
    void layoutSublayersOfLayer(ZEPLayer *layer) override;
};
