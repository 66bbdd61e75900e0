#pragma once

#include "meters/spectrum/analyser/SpectrumTraceControls.h"
#include "meters/window/TracePagesPopoverController.h"

#include <QPointer>

#include <memory>

class SpectrogramMeterTrace;

/*
    The SpectrogramMeter's settings popover: the meter's name, frequency
    range (a minimum at or above the maximum, or the reverse, is refused),
    grid, speed and label and ruler sizes; and for one chosen trace its
    source, analysis (window, FFT length with its bin width, band grid,
    weighting), name and gradient, and switches, on four pages. Rows bound
    over the meter and the current trace. Main thread only.
*/
class SpectrogramMeterPopoverController : public TracePagesPopoverController
{
    Q_OBJECT
    METER_POPOVER_CONTROLLER_CLASS(SpectrogramMeterPopoverController)

public:
    // Slider steps per unit of speed.
    static constexpr double speedSteps = 10;

    ~SpectrogramMeterPopoverController() override;

    std::shared_ptr<SpectrogramMeterTrace> currentTrace() const;

protected:
    QList<QWidget *> makeMeterSections() override;
    TracePages tracePages() override;

private:
    QWidget *makeDisplayPage();

    TracePageOutlets outlets_;
};
