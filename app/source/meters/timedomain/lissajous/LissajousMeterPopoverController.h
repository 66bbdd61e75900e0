#pragma once

#include "meters/timedomain/correlation/TimeDomainTwoSignalPopoverController.h"

#include <QPointer>

#include <memory>

class LissajousMeterTrace;

/*
    The goniometer's settings popover: the meter's name, labels, grid,
    zoom and autozoom, and for one chosen trace its X and Y sources (one
    channel each), the delay in the unit of the user default "delayUnits"
    (shared by every popover showing a delay: changing the unit converts
    the shown delay at once) and which source it delays, the filter, the
    mode, style and colour and the trace's switches, on four pages.
    Rows bound over the meter and the current trace, and a table over the
    user defaults. Main thread only.
*/
class LissajousMeterPopoverController : public TimeDomainTwoSignalPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(LissajousMeterPopoverController)

public:
    static constexpr double zoomSteps = 100;

    LissajousMeterPopoverController();
    ~LissajousMeterPopoverController() override;

    std::shared_ptr<LissajousMeterTrace> currentTrace() const;

protected:
    QWidget *makeMeterSection() override;
    QWidget *makeDisplayPage() override;
};
