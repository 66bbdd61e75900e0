#pragma once

#include "meters/filters/FilteredMeterTrace.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <utility>

class Bundle;
class ZEPAudioBufferList;
class ZEPAudioRingBufferList;

/*
    The input of every trace that compares two signals (the goniometer,
    correlation and power-balance traces): two one-channel sources X and
    Y of the merged buffer, each kept in a ring of its own, one of them
    delayed, cut into aligned blocks of B frames and filtered per source
    (one filter each, both of the trace's one filter class and settings);
    the family's step (`takeBlocks`) gets every pair of blocks once, in
    order, also when one render completes several.

    The rings hold C = sample rate + 2048 frames, so a delay of up to one
    second is served while B plus the render length stays within 2048
    frames: the delay is kept within 0 ... 1 s, and the block length
    within 1 ... 2048 frames (a block of 0 frames would complete forever).
    After initialisation or a clear the delayed source reads the zeroed
    rings first. A source without a bundle, with an unavailable one or
    one of other than one channel is silent.
    rings first. A family with longer blocks gives its longest block and
    a wider ring margin; one whose blocks overlap gives a hop shorter than
    its block (`hopLength`).

    Settings change on the main thread: the bundles are swapped under the
    meter's traces lock; the delay and its side are relaxed atomics read
    at the next block. Changing the block length, clearing and replacing
    the filters take the traces lock themselves (callers must not hold it).

    Stored keys (besides the base and filter keys): "channelXBundle",
    "channelYBundle" (descriptors), "delayChannelX", "delayTime"
    (seconds); older documents' "Channel X", "Channel Y" (channel ids),
    "Delay Channels" (an archived index set: X is delayed when it holds
    index 0) and "Delay Time" (only when "delayTime" is absent).
*/
class TwoSignalTrace : public FilteredMeterTrace
{
public:
    struct Key : FilteredMeterTrace::Key
    {
        static inline const QString channelXBundle = QStringLiteral("channelXBundle");
        static inline const QString channelYBundle = QStringLiteral("channelYBundle");
        static inline const QString delayChannelX = QStringLiteral("delayChannelX");
        static inline const QString delayTime = QStringLiteral("delayTime");

        static inline const QString legacyChannelX = QStringLiteral("Channel X");
        static inline const QString legacyChannelY = QStringLiteral("Channel Y");
        static inline const QString legacyDelayChannels = QStringLiteral("Delay Channels");
        static inline const QString legacyDelayTime = QStringLiteral("Delay Time");
    };

    static constexpr quint64 maximumBlockLength = 2048;
    static constexpr double maximumDelayTime = 1.0;
    // Frames the rings hold beyond one second.
    static constexpr quint64 ringMargin = 2048;

    ~TwoSignalTrace() override;

    const std::shared_ptr<Bundle> &channelXBundle() const noexcept { return channelXBundle_; }
    void setChannelXBundle(const std::shared_ptr<Bundle> &bundle);
    const std::shared_ptr<Bundle> &channelYBundle() const noexcept { return channelYBundle_; }
    std::vector<const Bundle *> measuredBundles() const override
    {
        return {channelXBundle_.get(), channelYBundle_.get()};
    }
    void setChannelYBundle(const std::shared_ptr<Bundle> &bundle);
    // Which source is delayed: X when true, else Y.
    bool isDelayChannelX() const noexcept { return delayChannelX_.load(std::memory_order_relaxed); }
    void setDelayChannelX(bool delayChannelX);
    // Seconds, kept within 0 ... maximumDelayTime; NaN is ignored.
    double delayTime() const noexcept { return delayTime_.load(std::memory_order_relaxed); }
    void setDelayTime(double seconds);

    quint64 blockLength() const noexcept { return blockLength_; }
    // The largest magnitude in each source's newest block as the family
    // took it (X, then Y; 0 before the first block): whether each source
    // carries a signal, which the comparison alone cannot always tell (two
    // silent sources correlate and balance as two equal signals do). Main
    // thread; takes the traces lock, which the caller must not hold.
    std::pair<float, float> newestBlockPeaks() const;
    // The frames the ring of a rate holds: the rate (truncated) plus the margin.
    static quint64 ringLengthForSampleRate(double sampleRate) noexcept;
    static quint64 ringLengthForSampleRate(double sampleRate, quint64 margin) noexcept;
    // The delay in whole frames at the rate, rounded to the nearest frame
    // (halves up) for every family alike; within 0 ... the rate.
    static qint64 delayFramesForTime(double seconds, double sampleRate) noexcept;

    // Sets the rate (the filters recompute), makes the rings and the
    // block buffers (false with their error), resets the filters.
    [[nodiscard]] bool initializeForSampleRate(double sampleRate, quint64 maxFrames,
                                               ZEPErrorRef *error = nullptr) override;
    // Stores both sources and hands on every block completed. Render
    // thread, under the traces lock.
    void analyze(const ZEPAudioBufferList &block) noexcept override;
    // Releases the rings and block buffers; true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Zeroes the rings and restarts the count (and the filters' state).
    // The caller holds the traces lock (see MeterTrace).
    void clear() override;

    QVariantMap properties() const override;
    void setProperties(const QVariantMap &properties) override;

protected:
    // Takes the "left" and "right" bundles, no delay, a 1 kHz low-pass of
    // two octaves (off), and blocks of the given length.
    explicit TwoSignalTrace(quint64 blockLength);

    // The input of a family with longer or overlapping blocks.
    struct InputLayout
    {
        // The longest block the family asks for (the block buffers' capacity).
        quint64 longestBlock = maximumBlockLength;
        // Frames the rings hold beyond one second.
        quint64 ringMargin = TwoSignalTrace::ringMargin;
    };
    TwoSignalTrace(quint64 blockLength, const InputLayout &layout);

    // The family's step with the pair of filtered blocks (channel 0 each,
    // `blockLength` frames). Render thread, under the traces lock;
    // allocates nothing.
    virtual void takeBlocks(ZEPAudioBufferList &x, ZEPAudioBufferList &y) noexcept = 0;
    // Changes the block length (kept within 1 ... the longest block) and
    // restarts the count, under the traces lock. Main thread.
    void setBlockLength(quint64 frames);
    // The same for a caller that holds the traces lock.
    void applyBlockLength(quint64 frames) noexcept;
    // Zeroes the rings and restarts the count; the caller holds the traces lock.
    void restartInput() noexcept;
    // Frames from one block to the next, within 1 ... the block length;
    // the whole block unless the family overlaps its blocks. Render thread.
    virtual quint64 hopLength() const noexcept { return blockLength_; }
    // The sources, the delay or its side changed (main thread, after the
    // change; the render thread may be analysing).
    virtual void inputDidChange() {}

private:
    void restartCount() noexcept;
    qint64 delayFrames() const noexcept;
    void readLegacyChannels(const QVariantMap &properties);

    std::shared_ptr<Bundle> channelXBundle_;
    std::shared_ptr<Bundle> channelYBundle_;
    std::atomic<bool> delayChannelX_{false};
    std::atomic<double> delayTime_{0.0};

    const InputLayout layout_;
    // Under the traces lock.
    quint64 blockLength_;
    qint64 accumulateCursor_ = 0;
    qint64 nextAnalysisCursor_ = 0;
    std::shared_ptr<ZEPAudioRingBufferList> channelXRing_;
    std::shared_ptr<ZEPAudioRingBufferList> channelYRing_;
    std::shared_ptr<ZEPAudioBufferList> channelXBlock_;
    std::shared_ptr<ZEPAudioBufferList> channelYBlock_;
};
