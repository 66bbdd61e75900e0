#pragma once

#include "meters/timedomain/correlation/TimeDomainTwoSignalPopoverController.h"

#include <QPointer>

#include <memory>

class CorrelationMeterTrace;

/*
    The correlation history's settings popover: the meter's name, label
    and ruler sizes, grid, orientation (horizontal or vertical) and speed,
    and for one chosen trace its X and Y sources, the delay in the unit of
    the user default "delayUnits" and which source it delays, the filter,
    name, colour and line width and the trace's switches, on four pages.
    Rows bound over the meter and the current trace, and a table over the
    user defaults. Main thread only.
*/
class CorrelationMeterPopoverController : public TimeDomainTwoSignalPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(CorrelationMeterPopoverController)

public:
    static constexpr double lineWidthSteps = 10;

    CorrelationMeterPopoverController();
    ~CorrelationMeterPopoverController() override;

    std::shared_ptr<CorrelationMeterTrace> currentTrace() const;

protected:
    QWidget *makeMeterSection() override;
    QWidget *makeDisplayPage() override;
};
