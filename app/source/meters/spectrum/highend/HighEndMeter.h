#pragma once

#include "meters/spectrum/analyser/ZoomSpectrumMeter.h"

/*
    The high-end meter: HighEndMeterTraces over a band of high frequencies
    from `minimumFrequency` to `maximumFrequency` (6 kHz to 24 kHz at
    first), one linear band per point of the plot's `width`, which the
    view sets on every layout and which is never stored. Stored keys
    beyond the zoom meters': "minimumFrequency" (older "Start
    Frequency"). Main thread.
*/
class HighEndMeter : public ZoomSpectrumMeter
{
    METER_CLASS(HighEndMeter)

public:
    struct Key : ZoomSpectrumMeter::Key
    {
        static inline const QString width = QStringLiteral("width");
    };

    HighEndMeter() = default;

    // The base construction, then 6 kHz to 24 kHz, -96 to 0 dB, the grid
    // on, no labels or rulers; the width stays 0.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    double minimumFrequency() const noexcept { return minimumFrequency_; }
    void setMinimumFrequency(double frequency) { setFrequency(minimumFrequency_, frequency, Key::minimumFrequency); }
    // Points of the plot area; a width that is not a number or negative is 0.
    double width() const noexcept { return width_; }
    void setWidth(double width);

protected:
    void addRangeProperties(QVariantMap &properties) const override;
    void readRangeProperties(const QVariantMap &properties) override;

private:
    double minimumFrequency_ = 0;
    double width_ = 0;
};
