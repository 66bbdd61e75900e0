#pragma once

#include "foundation/ZEPObservations.h"
#include "meters/layers/HistoryTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/model/HistoryEntries.h"

#include <memory>

/*
    A trace of the level history (LevelHistoryMeter): the level road of
    the bar meters (combine, gain, filter), then, for every entry of T
    frames (the meter's frames per entry), the measurement of those frames
    smoothed by the ballistic over T / sample rate seconds, appended to
    its history. A render may complete several entries or none; frames
    left over wait for the next render. A change of the meter's speed
    empties the history and starts a new entry; `clear` also forgets the
    ballistic's state. Its value is the newest entry shown.

    Defaults: "mono", "sum", 0 dB, "peak", ballistic "digital", a 1000 Hz
    low-pass of 2 octaves switched off, fill "none", gradient "green",
    line width 1. Stored keys beyond the road's: "fill" (a name, or an
    older document's number 0-3), "lineWidth"; an older "Thick" (true 2,
    false 1) wins over "lineWidth". Main thread except `analyze`.
*/
class LevelHistoryMeterTrace : public LevelPipelineTrace, public HistoryTrace
{
    METER_TRACE_CLASS(LevelHistoryMeterTrace)

public:
    struct Key : LevelPipelineTrace::Key, HistoryTrace::Key
    {
        static inline const QString legacyThick = QStringLiteral("Thick");
    };
    struct Names : LevelPipelineTrace::Names, HistoryTrace::Names
    {
        static inline const QStringList measurements{QStringLiteral("peak"), QStringLiteral("rms"),
                                                     QStringLiteral("aes17"), QStringLiteral("average"),
                                                     QStringLiteral("fullScale")};
    };

    LevelHistoryMeterTrace();
    ~LevelHistoryMeterTrace() override;

    const HistoryEntries &history() const override { return history_; }
    QString fill() const override { return fill_; }
    // One of Names::fills; any other is refused.
    void setFill(const QString &fill);
    double lineWidth() const override { return lineWidth_; }
    // Kept within 0 to widestLine; a width that is not a number is refused.
    void setLineWidth(double lineWidth);

    // The newest entry shown (a linear amplitude), as a float number.
    QVariant value() const override { return history_.newestEntry(); }
    // The frames an entry stands for now.
    quint64 framesPerEntry() const noexcept;

    // The base's, then follows the new meter's speed.
    void setMeter(Meter *meter) noexcept override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    void measure(ZEPAudioBufferList &analysis, double interval) noexcept override;
    const QStringList &legacyMeasurements() const override;
    void clearState() noexcept override;

private:
    // Empties the history and the entry gathered, at the meter's speed.
    void restartEntries() noexcept;

    HistoryEntries history_;
    // The frames of the entry being gathered (its frame count is T).
    std::shared_ptr<ZEPAudioBufferList> entry_;
    quint64 entryCursor_ = 0;
    QString fill_;
    double lineWidth_ = 1;
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
