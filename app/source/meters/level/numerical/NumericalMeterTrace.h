#pragma once

#include "meters/measure/LevelPipelineTrace.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <cmath>

/*
    The trace of the numerical meter: one number per trace, either a
    smoothed level ("peak", "rms", "aes17", "average"), a factor of the
    block ("crestFactor" peak/RMS, "formFactor" RMS/average; 0 when the
    divisor is 0), or a running count of clipped samples ("clips"), of
    clip runs ("clipIncidents") or the longest run ("maximumClipRun").

    A sample is over when its magnitude is above the threshold ("over") or
    at or above it ("atOrOver"); a clip begins at the `samplesForClip`-th
    consecutive over sample (at least one), and a run that reaches the end
    of a block continues in the next. Counts are kept as 64-bit integers
    (`count`); `value` shows them as a float. They only grow until `clear`
    or a change of measurement.

    Defaults: ballistic "VU", gradient "green", size 0.3, one fractional
    digit, 3 samples, "over", 0 dB, maximum 12.

    Stored keys beyond the road's: "size", "fractionalDigits",
    "hasDividerAbove", "hasDividerBelow", "samplesForClip",
    "clipComparator", "clipThreshold", "maximum"; older documents'
    "padTop", "padBottom" and "countRange". Main thread except `analyze`.
*/
class NumericalMeterTrace : public LevelPipelineTrace
{
    METER_TRACE_CLASS(NumericalMeterTrace)

public:
    struct Key : LevelPipelineTrace::Key
    {
        static inline const QString size = QStringLiteral("size");
        static inline const QString fractionalDigits = QStringLiteral("fractionalDigits");
        static inline const QString hasDividerAbove = QStringLiteral("hasDividerAbove");
        static inline const QString hasDividerBelow = QStringLiteral("hasDividerBelow");
        static inline const QString samplesForClip = QStringLiteral("samplesForClip");
        static inline const QString clipComparator = QStringLiteral("clipComparator");
        static inline const QString clipThreshold = QStringLiteral("clipThreshold");
        static inline const QString maximum = QStringLiteral("maximum");

        static inline const QString legacyHasDividerAbove = QStringLiteral("padTop");
        static inline const QString legacyHasDividerBelow = QStringLiteral("padBottom");
    };

    // The menus' names, in menu order; the settings pop-ups list them.
    // Older documents number the measurements in another order
    // (`legacyMeasurements`).
    struct Names : LevelPipelineTrace::Names
    {
        static inline const QStringList measurements{
            QStringLiteral("peak"),    QStringLiteral("rms"),           QStringLiteral("aes17"),
            QStringLiteral("average"), QStringLiteral("crestFactor"),   QStringLiteral("formFactor"),
            QStringLiteral("clips"),   QStringLiteral("clipIncidents"), QStringLiteral("maximumClipRun")};
    };

    NumericalMeterTrace();

    // A different measurement also clears.
    void setMeasurement(const QString &measurement) override;

    // The readout's size, kept to the settings slider's range (NaN is
    // ignored): a stored size becomes a row height in points.
    static constexpr double minimumSize = 0.05;
    static constexpr double maximumSize = 1.0;
    double size() const noexcept { return size_; }
    void setSize(double size);
    // Kept to 0-3.
    quint64 fractionalDigits() const noexcept { return fractionalDigits_; }
    void setFractionalDigits(quint64 digits);
    bool hasDividerAbove() const noexcept { return hasDividerAbove_; }
    void setHasDividerAbove(bool divider);
    bool hasDividerBelow() const noexcept { return hasDividerBelow_; }
    void setHasDividerBelow(bool divider);
    quint64 samplesForClip() const noexcept { return samplesForClip_.load(std::memory_order_relaxed); }
    void setSamplesForClip(quint64 samples);
    const QString &clipComparator() const noexcept { return clipComparator_; }
    void setClipComparator(const QString &comparator);
    // dB relative to full scale; a value that is not finite is ignored.
    float clipThreshold() const noexcept { return clipThreshold_.load(std::memory_order_relaxed); }
    void setClipThreshold(float threshold);
    quint64 maximum() const noexcept { return maximum_; }
    void setMaximum(quint64 maximum);

    // The running count of the clip measurements. Any thread.
    quint64 count() const noexcept { return count_.load(std::memory_order_relaxed); }
    // Where on its gradient the readout's colour lies (0-1): the level for
    // level measurements, else value / maximum at most 1 (with maximum 0:
    // 1 for any value above 0, else 0).
    float gradientLevel() const noexcept;
    // Height of the readout itself: size × 120 rounded, plus 20 points.
    double readoutHeight() const noexcept { return std::round(size_ * 120) + 20; }
    // Height of the trace's row with its dividers, in points.
    double rowHeight() const noexcept;
    // Whether a measurement is a level ("peak", "rms", "aes17",
    // "average") or one of the clip counts.
    static bool isLevelMeasurement(const QString &measurement) noexcept;
    static bool isCountMeasurement(const QString &measurement) noexcept;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void measure(ZEPAudioBufferList &analysis, double interval) noexcept override;
    const QStringList &legacyMeasurements() const override;
    void clearState() noexcept override;

private:
    enum class Kind
    {
        Level,
        CrestFactor,
        FormFactor,
        Clips,
        ClipIncidents,
        MaximumClipRun,
        None
    };
    static Kind kindNamed(const QString &measurement) noexcept;
    void countClips(const ZEPAudioBufferList &analysis, Kind kind) noexcept;

    std::atomic<Kind> kind_{Kind::Level};
    double size_ = 0.3;
    quint64 fractionalDigits_ = 1;
    bool hasDividerAbove_ = false;
    bool hasDividerBelow_ = false;
    std::atomic<quint64> samplesForClip_{3};
    QString clipComparator_;
    std::atomic<bool> atOrOver_{false};
    std::atomic<float> clipThreshold_{0.0f};
    quint64 maximum_ = 12;
    // Render-thread state (cleared under the traces lock).
    quint64 run_ = 0;
    std::atomic<quint64> count_{0};
};
