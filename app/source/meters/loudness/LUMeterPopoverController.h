#pragma once

#include "meters/window/MeterPopoverController.h"

/*
    The loudness dial's settings popover: the meter's name and scale, and
    the bundle, measurement and gradient of its first trace (the dial has
    one trace; the popover neither adds nor removes any). The controls are
    rows bound over the meter and, through the trace list, over its first
    trace. Main thread only.
*/
class LUMeterPopoverController : public MeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LUMeterPopoverController)

public:
    ~LUMeterPopoverController() override;

protected:
    QWidget *makeControls() override;
};
