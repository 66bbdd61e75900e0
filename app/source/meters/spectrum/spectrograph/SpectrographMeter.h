#pragma once

#include "meters/measure/FrequencyRangeMeter.h"

/*
    The spectrum analyser: SpectrographMeterTraces drawn over a
    logarithmic frequency axis from `minimumFrequency` to
    `maximumFrequency` and an amplitude axis in dB from
    `minimumAmplitude` to `maximumAmplitude`, over the grid `gridType`
    ("logarithmic", "linear", "critical", "musical", "none").

    Stored keys beyond the family's: "minimumFrequency",
    "maximumFrequency", "minimumAmplitude", "maximumAmplitude",
    "gridType"; older documents' "Start Frequency", "End Frequency",
    "Amplitude Low", "Amplitude High" and "showGrid" with "Grid Type"
    (0 logarithmic, 1 linear, 2 critical, 3 musical; off gives "none"),
    and the meter-wide analysis keys, handed to every trace ("overlap" x
    as the speed (x + 1) / 2). Main thread.
*/
class SpectrographMeter : public FrequencyRangeMeter
{
    METER_CLASS(SpectrographMeter)

public:
    struct Key : SpectrumFamilyMeter::Key
    {
        static inline const QString &legacyShowGrid = SpectrumFamilyMeter::Key::showGrid;
    };

    using Names = SpectrumFamilyMeter::Names;

    SpectrographMeter() = default;

    // The base construction, then 20 Hz to 24 kHz, -96 to 0 dB, the
    // logarithmic grid, no labels or rulers.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    double minimumAmplitude() const noexcept { return minimumAmplitude_; }
    void setMinimumAmplitude(double amplitude) { setAndAnnounce(minimumAmplitude_, amplitude, Key::minimumAmplitude); }
    double maximumAmplitude() const noexcept { return maximumAmplitude_; }
    void setMaximumAmplitude(double amplitude) { setAndAnnounce(maximumAmplitude_, amplitude, Key::maximumAmplitude); }
    const QString &gridType() const noexcept { return gridType_; }
    void setGridType(const QString &gridType);

    QVariantMap properties() const override;
    // The base (false with its error), then the keys above.
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    void readGrid(const QVariantMap &properties);

    double minimumAmplitude_ = 0;
    double maximumAmplitude_ = 0;
    QString gridType_;
};
