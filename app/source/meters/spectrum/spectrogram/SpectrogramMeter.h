#pragma once

#include "meters/measure/FrequencyRangeMeter.h"

/*
    The spectrogram: one scrolling time-frequency picture per
    SpectrogramMeterTrace, over a logarithmic frequency axis from
    `minimumFrequency` to `maximumFrequency`, scrolling at `speed` (the
    samples per point s are 512 / 2^speed above 0, 512 x 4^-speed at 0
    and below), with grid lines and rulers while `showGrid`. `width` is
    the panels' width in points, set by the view and never stored; the
    traces size their pictures from it and from the speed.

    Stored keys beyond the family's: "minimumFrequency",
    "maximumFrequency", "speed", "showGrid"; older documents' "Start
    Frequency", "End Frequency", "Speed", and the meter-wide "Window",
    "Resolution", "Interpolation" and "Weighting" handed to every trace.
    The speed is held within minimumSpeed .. maximumSpeed (at most 131072
    samples per point, at least 1). Setters announce every call.
    Main thread.
*/
class SpectrogramMeter : public FrequencyRangeMeter
{
    METER_CLASS(SpectrogramMeter)

public:
    struct Key : SpectrumFamilyMeter::Key
    {
        static inline const QString speed = QStringLiteral("speed");
        static inline const QString width = QStringLiteral("width");

        static inline const QString legacySpeed = QStringLiteral("Speed");
    };

    static constexpr double minimumSpeed = -4;
    static constexpr double maximumSpeed = 9;

    SpectrogramMeter() = default;

    // The base construction, then 20 Hz to 24 kHz, speed 0, the grid on,
    // no labels or rulers; the width stays 0.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    double speed() const noexcept { return speed_; }
    // Not-a-number is ignored.
    void setSpeed(double speed);
    bool showGrid() const noexcept { return showGrid_; }
    void setShowGrid(bool showGrid) { setAndAnnounce(showGrid_, showGrid, Key::showGrid); }
    // Points; a width that is not a number or negative is 0.
    double width() const noexcept { return width_; }
    void setWidth(double width);

    // Samples per point of the picture at a speed (held as the setter holds it).
    static quint64 samplesPerPoint(double speed) noexcept;

    QVariantMap properties() const override;
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    double speed_ = 0;
    bool showGrid_ = false;
    double width_ = 0;
};
