#pragma once

#include "audio/ZEPBufferList.h"
#include "audio/ZEPLostInputStretches.h"

#include <QtGlobal>

#include <atomic>
#include <vector>

/*
    The jitter buffer between a network receive thread (the one writer) and
    the render thread (the one reader): a lock-free ring of interleaved
    float frames.

    The reader waits until `depth` frames more than the block it reads are
    queued before it plays (the depth chosen, or what the writer says the
    arriving packets need when that is more: `setLeastDepth`), plays
    silence on an underrun and then waits for that again, and drops the
    oldest frames down to that when more than twice the depth and a block
    beyond that have piled up, so a sender whose clock runs fast cannot grow
    the delay without bound. The writer drops what does not fit.

    What is queued at a read swings around the margin as packets land
    between reads: by up to a block and a packet, two packets where a
    run's first waited for its second, and what the network delays. A
    depth of at least two packets keeps the low end above the block being
    read; the pile's bound keeps the high end, however long the blocks,
    below it.

    The reader counts, by stretches, the frames it plays as silence from
    running dry until it plays again (while frames arrive but are not yet
    the depth; not while nothing arrives at all), for another thread to
    tell of (`dryStretches`).

    `prepare` allocates (main thread, while neither side runs); `write`,
    `writeSilence`, `read`, `setDepth` and `setLeastDepth` allocate nothing
    and take no lock.
*/
class ZEPRTPJitterBuffer
{
public:
    void prepare(quint32 channels, quint32 capacityFrames);
    void release();
    quint32 channels() const noexcept { return channels_; }
    quint32 capacity() const noexcept { return capacity_; }

    // Frames the reader keeps beyond the block it reads, as chosen.
    void setDepth(quint32 frames) noexcept { chosenDepth_.store(frames, std::memory_order_relaxed); }
    // Frames the packets arriving need queued (any thread): the depth in
    // use is never less.
    void setLeastDepth(quint32 frames) noexcept { leastDepth_.store(frames, std::memory_order_relaxed); }
    // The depth in use: the larger of the two, at most a third of the
    // capacity (which holds three depths, two blocks and a packet, so a
    // pile is seen).
    quint32 depth() const noexcept;

    // Writer: `frames` interleaved frames of `channels()` samples; the
    // frames written.
    quint32 write(const float *interleaved, quint32 frames) noexcept;
    quint32 writeSilence(quint32 frames) noexcept;
    // Reader: fills `frames` frames of every buffer of the record (one per
    // channel), with silence where nothing is ready.
    void read(AudioBufferList &data, quint32 frames) noexcept;
    // Reader: forgets what is queued and waits for the depth again.
    void clear() noexcept;

    quint32 queuedFrames() const noexcept;
    quint64 underruns() const noexcept { return underruns_.load(std::memory_order_relaxed); }
    // Stretches of silence played for running dry; a stretch ends after
    // `quietFrames` played whole or waiting for a sender (set before the
    // reader runs).
    const ZEPLostInputStretches &dryStretches() const noexcept { return dry_; }
    void setQuietFrames(quint64 frames) noexcept { dry_.setQuietFrames(frames); }

private:
    template <class Fill>
    quint32 append(quint32 frames, Fill fill) noexcept;

    std::vector<float> samples_;
    quint32 channels_ = 0;
    quint32 capacity_ = 0;
    std::atomic<quint32> chosenDepth_{0};
    std::atomic<quint32> leastDepth_{0};
    std::atomic<quint64> writeCount_{0};
    std::atomic<quint64> readCount_{0};
    std::atomic<quint64> underruns_{0};
    bool playing_ = false;
    bool refilling_ = false; // ran dry, not playing again yet
    ZEPLostInputStretches dry_;
};
