#pragma once

#include "meters/history/HistoryMeterPopoverController.h"

/*
    The Leq meter's settings popover: the shared history controls with
    the calibration (dB) and the analysis length (milliseconds) among the
    meter's, and the bundle and gain on the source page. Main thread only.
*/
class LeqMeterPopoverController : public HistoryMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LeqMeterPopoverController)

public:
    LeqMeterPopoverController();

protected:
    std::vector<SettingRow> extraMeterRows() override;
    QWidget *makeSourcePage() override;
};
