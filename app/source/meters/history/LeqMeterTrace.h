#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/history/HistoryPipelineTrace.h"

#include <atomic>
#include <memory>
#include <vector>

class Bundle;
class Filter;

/*
    A trace of the Leq meter (LeqMeter): each channel of its bundle on its
    own (the signal front takes them apart and gains every one), with a
    filter per channel; the mean square of every
    channel over a block of the meter's analysis length, relative to the
    square of the calibration amplitude, averaged over the channels, is
    the block's energy E. The value is the running mean of the block
    energies since the last clear (a power ratio: 1 is the calibration
    level, 10 log10 of it the level in dB), and the history takes it once
    every T frames (the meter's frames per entry), repeating it between
    block ends; the first entry comes once more than T frames were
    rendered. Squares are summed in double precision.

    A change of the meter's speed or analysis length empties the history
    and drops the block being gathered, keeping the Leq; `clear` also
    restarts the mean but keeps the value shown until the next block ends.
    A channel of the bundle beyond the render's, or an unavailable bundle,
    is silent; a block over no channel has no energy. Only the render's
    own frames are measured.

    It shares the level road's bundle, gain, filter settings and gradient
    (and their stored and older keys) but neither combines nor measures
    with a ballistic: "combine", "measurement" and "ballistic" are not
    stored; fill and line width are the history trace's. Defaults: "mono",
    0 dB, a 1000 Hz low-pass of 2 octaves switched off, fill "none",
    gradient "green", line width 1.

    The working buffer, the filters and the channel sums are made on the
    main thread and swapped in under the meter's traces lock, which the
    render thread holds for the whole analysis. Main thread except
    `analyze`.
*/
class LeqMeterTrace : public HistoryPipelineTrace
{
    METER_TRACE_CLASS(LeqMeterTrace)

public:
    LeqMeterTrace();
    ~LeqMeterTrace() override;

    // The Leq: the mean block energy since the last clear.
    float currentValue() const noexcept { return currentValue_.load(std::memory_order_relaxed); }
    // Frames of one block at the meter's analysis length and the trace's rate.
    quint64 blockFrames() const noexcept { return blockFrames_.load(std::memory_order_relaxed); }

    // The road's (rate, filter), then a working buffer of one channel per
    // bundle channel and maxFrames frames and a filter per channel.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    QVariantMap properties() const override;

protected:
    const QStringList &legacyMeasurements() const override;
    QStringList restartKeys() const override;
    void restartEntries() noexcept override;
    void clearState() noexcept override;

private:
    // Per bundle channel: the working buffer, a filter, the block's sum of squares.
    struct Channels
    {
        std::shared_ptr<ZEPAudioBufferList> buffer;
        std::vector<std::shared_ptr<::Filter>> filters;
        std::vector<double> squares;
    };
    // Makes the per-channel state for the bundle and filter class now and
    // swaps it in under the traces lock; false with the buffer's error.
    bool rebuildChannels(ZEPErrorRef *error = nullptr);
    void completeBlock(Channels &channels, quint64 used) noexcept;

    std::unique_ptr<Channels> channels_;
    quint64 maxFrames_ = 0;
    std::atomic<quint64> blockFrames_{1};
    quint64 blockCursor_ = 0;
    quint64 entryCounter_ = 0;
    double sum_ = 0;
    quint64 count_ = 0;
    std::atomic<float> currentValue_{0.0f};
    // Declared last: the observations end before anything they use goes.
    ZEPObservations ownObservations_;
};
