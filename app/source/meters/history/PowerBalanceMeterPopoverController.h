#pragma once

#include "meters/history/HistoryMeterPopoverController.h"
#include "meters/measure/TwoSignalSourcePage.h"

/*
    The power balance meter's settings popover: the shared history
    controls with the display (segment 0 all traces together, segment 1
    separate lanes) and the zoom among the meter's; on the source page the
    X and Y sources (one-channel bundles), the delay in the unit of the
    user default "delayUnits" (changing the unit converts the shown delay
    at once) and which source it delays (segment 0 X, segment 1 Y); on the
    display page the trace's name and colour. Main thread only.
*/
class PowerBalanceMeterPopoverController : public HistoryMeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(PowerBalanceMeterPopoverController)

public:
    // Slider steps per unit of zoom.
    static constexpr double zoomSteps = 100;

    PowerBalanceMeterPopoverController();
    ~PowerBalanceMeterPopoverController() override;

protected:
    std::vector<SettingRow> extraMeterRows() override;
    QWidget *makeSourcePage() override;
    QWidget *makeDisplayPage() override;

private:
    TwoSignalSourcePage sourcePage_;
};
