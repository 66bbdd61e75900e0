#pragma once

#include "meters/window/SpectrumViewController.h"

class SpectrographMeter;

/*
    The spectrum analyser's view: the spectrum view on a log10 axis from
    the meter's minimum to its maximum frequency, its grid and frequency
    labels by "gridType": "logarithmic" decades with their cuts, "linear"
    the third-octave centres, "critical" the critical bands, "musical"
    the notes, "none" nothing (any other type: the rows only). No grid
    lines or labels unless 0 < minimum < maximum. Main thread only.
*/
class SpectrographMeterViewController : public SpectrumViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(SpectrographMeterViewController)

public:
    static std::optional<std::vector<double>> gridLinesFor(const SpectrographMeter &meter, double width);
    static std::vector<FrequencyRulerLayer::Label> rulerLabelsFor(const SpectrographMeter &meter, double width);

    float frequencyForPosition(double x) const override;

protected:
    QStringList axisKeys() const override;
    QStringList layoutKeys() const override;
    double rulerSize() const override;
    std::pair<double, double> amplitudeRange() const override;
    std::optional<std::vector<double>> gridLines(double width) const override;
    std::vector<FrequencyRulerLayer::Label> rulerLabels(double width) const override;
    std::shared_ptr<SpectrumTraceLayer> makeTraceLayer(const std::shared_ptr<MeterTrace> &trace) override;

private:
    SpectrographMeter *spectrographMeter() const noexcept;
};
