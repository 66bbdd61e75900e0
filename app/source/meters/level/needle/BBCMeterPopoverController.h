#pragma once

#include "meters/level/needle/NeedleMeterPopoverController.h"

/*
    The BBC/EBU meter's settings popover: the needle meters' popover
    listing every trace, the meter's first trace chosen first. Main thread
    only.
*/
class BBCMeterPopoverController : public NeedleMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(BBCMeterPopoverController)

public:
    BBCMeterPopoverController() = default;
};
