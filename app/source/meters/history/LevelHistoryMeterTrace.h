#pragma once

#include "meters/history/HistoryPipelineTrace.h"

#include <memory>

/*
    A trace of the level history (LevelHistoryMeter): the level road of
    the bar meters (combine, gain, filter), then, for every entry of T
    frames (the meter's frames per entry), the measurement of those frames
    smoothed by the ballistic over T / sample rate seconds, appended to
    its history. A render may complete several entries or none; frames
    left over wait for the next render. A change of the meter's speed
    empties the history and starts a new entry; `clear` also forgets the
    ballistic's state. Its value is the newest entry shown (a linear
    amplitude).

    Defaults: "mono", "sum", 0 dB, "peak", ballistic "digital", a 1000 Hz
    low-pass of 2 octaves switched off, fill "none", gradient "green",
    line width 1. Main thread except `analyze`.
*/
class LevelHistoryMeterTrace : public HistoryPipelineTrace
{
    METER_TRACE_CLASS(LevelHistoryMeterTrace)

public:
    struct Names : HistoryPipelineTrace::Names
    {
        static inline const QStringList measurements{QStringLiteral("peak"), QStringLiteral("rms"),
                                                     QStringLiteral("aes17"), QStringLiteral("average"),
                                                     QStringLiteral("fullScale")};
    };

    LevelHistoryMeterTrace();
    ~LevelHistoryMeterTrace() override;

    // The frames an entry stands for now.
    quint64 framesPerEntry() const noexcept;

protected:
    void measure(ZEPAudioBufferList &analysis, double interval) noexcept override;
    const QStringList &legacyMeasurements() const override;
    void clearState() noexcept override;
    void restartEntries() noexcept override;

private:
    // The frames of the entry being gathered (its frame count is T).
    std::shared_ptr<ZEPAudioBufferList> entry_;
    quint64 entryCursor_ = 0;
};
