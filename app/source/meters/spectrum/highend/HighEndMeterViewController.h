#pragma once

#include "meters/spectrum/analyser/ZoomSpectrumViewController.h"

class HighEndMeter;

/*
    The high-end meter's view: the zoom view on a log10 axis from the
    meter's minimum to its maximum frequency with the logarithmic grid and
    labels; on every layout the plot's width (the view's, less the rulers
    on both sides) goes to the meter, whose traces lay one band per point.
    Main thread only.
*/
class HighEndMeterViewController : public ZoomSpectrumViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(HighEndMeterViewController)

    float frequencyForPosition(double x) const override;

protected:
    QStringList frequencyKeys() const override;
    std::optional<std::vector<double>> gridLines(double width) const override;
    std::vector<FrequencyRulerLayer::Label> rulerLabels(double width) const override;
    std::shared_ptr<SpectrumTraceLayer> makeTraceLayer(const std::shared_ptr<MeterTrace> &trace) override;
    void plotDidLayOut(double width) override;

private:
    HighEndMeter *highEndMeter() const noexcept;
};
