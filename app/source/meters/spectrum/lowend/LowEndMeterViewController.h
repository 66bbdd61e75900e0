#pragma once

#include "meters/spectrum/analyser/ZoomSpectrumViewController.h"

class LowEndMeter;

/*
    The low-end meter's view: the zoom view on a linear axis from 0 Hz to
    the meter's maximum frequency, with a grid line every 10 Hz below the
    maximum and a label every 10 Hz up to it. Main thread only.
*/
class LowEndMeterViewController : public ZoomSpectrumViewController
{
    Q_OBJECT
    METER_VIEW_CONTROLLER_CLASS(LowEndMeterViewController)

public:
    static constexpr float lineSpacing = 10;

    float frequencyForPosition(double x) const override;

protected:
    QStringList frequencyKeys() const override;
    std::optional<std::vector<double>> gridLines(double width) const override;
    std::vector<FrequencyRulerLayer::Label> rulerLabels(double width) const override;
    std::shared_ptr<SpectrumTraceLayer> makeTraceLayer(const std::shared_ptr<MeterTrace> &trace) override;

private:
    LowEndMeter *lowEndMeter() const noexcept;
    float maximum() const noexcept;
};
