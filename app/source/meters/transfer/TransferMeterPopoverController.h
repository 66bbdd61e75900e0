#pragma once

#include "meters/measure/TwoSignalSourcePage.h"
#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>

#include <memory>

class TransferMeterTrace;

/*
    The settings popover of a transfer meter: the meter's name, frequency
    range, grid, label and ruler sizes (and the kind's own settings, such
    as the difference meter's amplitude range), and for its trace four
    pages: the X and Y sources (one channel each), the delay in the unit
    of the user default "delayUnits" (shared by every popover showing a
    delay: changing the unit converts the shown delay at once) and which
    source it delays; the analysis (averaging where the kind averages,
    window, resolution with the width of one bin, band grid, speed); the
    name, style, fill, line width and colour; the switches and clear.
    Traces are neither added nor removed here. Rows bound over the meter
    and the trace, and a table over the user defaults. Main thread only.
*/
class TransferMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT

public:
    static constexpr double speedSteps = 100;
    static constexpr double lineWidthSteps = 10;

    // The trace section's controls; the others are found by their names
    // ("traceSpeedSlider").
    using Outlets = TracePageOutlets;

    ~TransferMeterPopoverController() override;

    std::shared_ptr<TransferMeterTrace> currentTrace() const;
    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    // `amplitudeRange`: whether the meter section offers the amplitude
    // range; `averaging`: whether the analysis page offers the averaging.
    TransferMeterPopoverController(bool amplitudeRange, bool averaging);

    QList<QWidget *> makeMeterSections() override;
    TracePages tracePages() override;

private:
    QWidget *makeSourcePage();
    QWidget *makeAnalysisPage();
    QWidget *makeDisplayPage();

    const bool offersAmplitudeRange_;
    const bool offersAveraging_;
    Outlets outlets_;
    TwoSignalSourcePage sourcePage_;
};
