#pragma once

#include "meters/transfer/TransferMeterPopoverController.h"

/*
    The phase difference meter's settings popover, with the averaging
    (see TransferMeterPopoverController).
    Main thread only.
*/
class ComparePhaseMeterPopoverController : public TransferMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(ComparePhaseMeterPopoverController)

public:
    ComparePhaseMeterPopoverController() : TransferMeterPopoverController(false, true) {}
};
