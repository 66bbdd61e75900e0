#pragma once

#include "meters/transfer/TransferMeterPopoverController.h"

/*
    The coherence meter's settings popover, without amplitude range or
    averaging (see TransferMeterPopoverController).
    Main thread only.
*/
class CoherenceMeterPopoverController : public TransferMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(CoherenceMeterPopoverController)

public:
    CoherenceMeterPopoverController() : TransferMeterPopoverController(false, false) {}
};
