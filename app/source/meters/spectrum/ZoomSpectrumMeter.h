#pragma once

#include "meters/spectrum/SpectrumFamilyMeter.h"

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
    struct Key : SpectrumFamilyMeter::Key
    {
        static inline const QString maximumFrequency = QStringLiteral("maximumFrequency");
        static inline const QString minimumAmplitude = QStringLiteral("minimumAmplitude");
        static inline const QString maximumAmplitude = QStringLiteral("maximumAmplitude");
        static inline const QString showGrid = QStringLiteral("showGrid");

        static inline const QString legacyMaximumFrequency = QStringLiteral("End Frequency");
        static inline const QString legacyMinimumAmplitude = QStringLiteral("Amplitude Low");
        static inline const QString legacyMaximumAmplitude = QStringLiteral("Amplitude High");
    };

    double maximumFrequency() const noexcept { return maximumFrequency_; }
    void setMaximumFrequency(double frequency);
    double minimumAmplitude() const noexcept { return minimumAmplitude_; }
    void setMinimumAmplitude(double amplitude);
    double maximumAmplitude() const noexcept { return maximumAmplitude_; }
    void setMaximumAmplitude(double amplitude);
    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool showGrid);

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
