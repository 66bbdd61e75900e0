#pragma once

#include "meters/history/HistoryMeterPopoverController.h"

/*
    The level history's settings popover: the shared history controls,
    with the level road's source settings (bundle, combine, gain,
    measurement, ballistic) on the source page. Main thread only.
*/
class LevelHistoryMeterPopoverController : public HistoryMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LevelHistoryMeterPopoverController)

public:
    LevelHistoryMeterPopoverController();

protected:
    QWidget *makeSourcePage() override;
};
