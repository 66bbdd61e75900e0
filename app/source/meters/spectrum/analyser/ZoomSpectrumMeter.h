#pragma once

#include "meters/measure/SpectrumFamilyMeter.h"

/*
    What the high-end and low-end meters share beyond the family: an
    amplitude axis in dB from `minimumAmplitude` to `maximumAmplitude`, a
    grid switched on or off (`showGrid`), and the older documents'
    meter-wide analysis keys handed to every trace without a grid code,
    "overlap" x becoming the speed x itself.

    Stored keys beyond the family's: "minimumAmplitude",
    "maximumAmplitude", "showGrid" (older "Amplitude Low", "Amplitude
    High"). Main thread.
*/
class ZoomSpectrumMeter : public SpectrumFamilyMeter
{
public:
    double maximumFrequency() const noexcept { return maximumFrequency_; }
    void setMaximumFrequency(double frequency) { setFrequency(maximumFrequency_, frequency, Key::maximumFrequency); }
    double minimumAmplitude() const noexcept { return minimumAmplitude_; }
    void setMinimumAmplitude(double amplitude) { setAndAnnounce(minimumAmplitude_, amplitude, Key::minimumAmplitude); }
    double maximumAmplitude() const noexcept { return maximumAmplitude_; }
    void setMaximumAmplitude(double amplitude) { setAndAnnounce(maximumAmplitude_, amplitude, Key::maximumAmplitude); }
    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool showGrid) { setAndAnnounce(showGrid_, showGrid, Key::showGrid); }

    QVariantMap properties() const override;
    // The base (false with its error), then the keys of the meter.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

protected:
    ZoomSpectrumMeter() = default;

    // The family's keys and the meter's own, in stored order.
    virtual void addRangeProperties(QVariantMap &properties) const;
    virtual void readRangeProperties(const QVariantMap &properties);

private:
    double maximumFrequency_ = 0;
    double minimumAmplitude_ = 0;
    double maximumAmplitude_ = 0;
    bool showGrid_ = false;
};
