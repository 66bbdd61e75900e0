#pragma once

#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>

#include <memory>

class WaveformMeterTrace;

/*
    The scrolling waveform's settings popover: the meter's name, label and
    ruler sizes, grid, style (waveform or rectified), scale (linear or
    logarithmic), lanes (overlaid or separate), speed and zoom, and for one
    chosen trace its source (bundle, combination, gain, measurement), the
    filter, name and colour and the trace's switches, on four pages.
    Rows bound over the meter and the current trace. Main thread only.
*/
class WaveformMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(WaveformMeterPopoverController)

public:
    static constexpr double zoomSteps = 100;

    // The controls are found by their names ("zoomSlider").
    using Outlets = TracePageOutlets;

    WaveformMeterPopoverController();
    ~WaveformMeterPopoverController() override;

    std::shared_ptr<WaveformMeterTrace> currentTrace() const;
    const Outlets &outlets() const noexcept { return outlets_; }

protected:
    QList<QWidget *> makeMeterSections() override;
    TracePages tracePages() override;

private:
    QWidget *makeMeterSection();
    QWidget *makeSourcePage();
    QWidget *makeDisplayPage();

    Outlets outlets_;
};
