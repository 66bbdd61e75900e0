#pragma once

#include "meters/transfer/TransferMeterPopoverController.h"

/*
    The spectrum difference meter's settings popover, with the amplitude
    range and the averaging (see TransferMeterPopoverController).
    Main thread only.
*/
class CompareSpectraMeterPopoverController : public TransferMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(CompareSpectraMeterPopoverController)

public:
    CompareSpectraMeterPopoverController() : TransferMeterPopoverController(true, true) {}
};
