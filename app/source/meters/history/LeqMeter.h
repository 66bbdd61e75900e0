#pragma once

#include "meters/history/HistoryMeter.h"

#include <atomic>

/*
    The Leq meter: for each trace (LeqMeterTrace) the mean energy since the
    trace was cleared, relative to a calibration level, as a scrolling
    history. An entry stands for 512 / 2^speed frames above speed 0,
    512 x 8^-speed at and below it; speeds run from -3 (262144 frames) to
    9 (1 frame). Energy is gathered in blocks of `analysisLength` seconds.

    Stored keys beyond the history meter's: "calibration" (dB: a signal
    of RMS amplitude 10^(calibration / 20) reads 1, 0 dB; kept within
    +-200 dB), "analysisLength" (seconds, kept within 0.01 to 600; an older
    document's "windowLength" in milliseconds). Values that are no finite
    numbers are refused. Main thread.
*/
class LeqMeter : public HistoryMeter
{
    METER_CLASS(LeqMeter)

public:
    struct Key : HistoryMeter::Key
    {
        static inline const QString calibration = QStringLiteral("calibration");
        static inline const QString analysisLength = QStringLiteral("analysisLength");
        static inline const QString legacyWindowLength = QStringLiteral("windowLength");
    };

    static constexpr float calibrationBound = 200;
    static constexpr double shortestAnalysis = 0.01;
    static constexpr double longestAnalysis = 600;

    LeqMeter() = default;

    // The history meter's, then calibration -20 dB and 1 s blocks.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    float calibration() const noexcept { return calibration_.load(std::memory_order_relaxed); }
    void setCalibration(float calibration);
    double analysisLength() const noexcept { return analysisLength_.load(std::memory_order_relaxed); }
    void setAnalysisLength(double seconds);

    double slowestSpeed() const noexcept override { return -3; }
    double fastestSpeed() const noexcept override { return 9; }
    quint64 framesPerEntry() const noexcept override;
    // Frames per entry at a speed: 512 / 2^s above 0, else 512 x 8^-s.
    static quint64 framesPerEntry(double speed) noexcept;

    QVariantMap properties() const override;
    [[nodiscard]] bool setProperties(const QVariantMap &properties, ZEPErrorRef *error = nullptr) override;

private:
    std::atomic<float> calibration_{-20.0f};
    std::atomic<double> analysisLength_{1.0};
};
