#pragma once

#include "meters/window/MeterPopoverController.h"

/*
    The loudness history's settings popover: the meter's name, rulers,
    grid and scale, and the bundle, measurement, gradient, fill and line
    width of its first trace (it neither adds nor removes traces). Rows bound
    over the meter and, through the trace list, its first trace. Main thread only.
*/
class LUHistoryMeterPopoverController : public MeterPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LUHistoryMeterPopoverController)

public:
    // Slider steps per point of line width.
    static constexpr double lineWidthSteps = 10;

    ~LUHistoryMeterPopoverController() override;

protected:
    QWidget *makeControls() override;
};
