#pragma once

#include "meters/window/SpectrumViewController.h"

#include <optional>
#include <utility>

class TransferMeter;

/*
    The view of a transfer meter: the spectrum view on a log10 axis from
    the meter's minimum to its maximum frequency, with its grid and
    frequency labels by "gridType", and the kind's value axis: the trace
    layers draw the bands as they are between the kind's `traceAxis`
    bounds, the rows and the value ruler's labels fall at its divisions,
    and the crosshairs read the kind's value (`amplitudeForPosition`,
    linear from the bottom to the top of `amplitudeRange`). The kinds give
    their readout texts. Main thread only.
*/
class TransferMeterViewController : public SpectrumViewController
{
    Q_OBJECT

public:
    float frequencyForPosition(double x) const override;

protected:
    TransferMeter *transferMeter() const noexcept;

    // The trace values at the bottom and the top of the plot; none draws
    // no traces.
    virtual std::optional<std::pair<double, double>> traceAxis() const = 0;
    // Whether the values reach the ends of that axis and never pass them:
    // the trace layers then keep a band at an end in sight.
    virtual bool valuesReachAxisEnds() const { return false; }

    QStringList axisKeys() const override;
    QStringList layoutKeys() const override;
    double rulerSize() const override;
    std::optional<std::vector<double>> gridLines(double width) const override;
    std::vector<FrequencyRulerLayer::Label> rulerLabels(double width) const override;
    std::shared_ptr<SpectrumTraceLayer> makeTraceLayer(const std::shared_ptr<MeterTrace> &trace) override;
};
