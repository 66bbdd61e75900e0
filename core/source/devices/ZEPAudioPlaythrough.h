#pragma once

#include "audio/ZEPAudioRingBufferList.h"
#include "audio/ZEPLostInputStretches.h"
#include "devices/ZEPPlaythroughDrift.h"
#include "devices/ZEPPlaythroughResampler.h"
#include "graph/ZEPIOAudioProcessor.h"

#include <atomic>
#include <limits>
#include <memory>

// Why a playthrough refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioPlaythroughError, ChannelCountsDiffer = 1)

/*
    Carries audio from the input side of a graph to its render side: the
    only joint between the input device's thread and the output device's.
    Every pushed block is stored in a ring at the input device's sample
    time; every pulled block is read from the ring at a position that
    follows the output device's sample time, `playthroughLatency` frames
    behind:

        read frame = render time - first render time + first stored time - latency

    The latency is the input head's device safety offset and buffer size
    plus the render head's device safety offset and buffer size (a missing
    head, device or value counts 0). The ring has the channels of the side
    that initialises first and 4 x its maximum frames, enlarged when the
    second side finds that the latency, both sides' blocks and the longer
    block again (room for drift) need more, so the writer never overwrites
    frames the reader has yet to read.

    Every initialisation makes the ring anew and restarts the alignment;
    until a block has been stored, and while disabled, renders are silent.
    A render block the ring cannot serve (other channels, more frames) is
    silent too. Drift between the two devices' clocks is taken up without
    a break in the signal: the drift measured (ZEPPlaythroughDrift) sets
    the rate at which the reader reads the input, which it interpolates
    between frames (ZEPPlaythroughResampler), so the reader stays as far
    behind the input as it was placed and every tone stays clean. While
    the clocks agree, frames are copied as they are; while the reader
    interpolates, it takes up to the resampler's half length of frames
    beyond the one it renders.

    The hand-over is a single-producer, single-consumer ring in absolute
    frames: the writer publishes the end of what it stored (`written`,
    release), the reader the end of what it is done with (`read`,
    release). The reader owns the frames from `read` to `written` and reads
    only those (frames before the first stored one, and frames not stored
    yet, render silent); the writer stores only forward and only where it
    leaves the reader's frames alone, dropping a block when the reader
    lags a whole ring behind, and zeroes the frames it skips.

    A reader a whole ring away from the newest offered frames (the render
    side stalled while the input went on, or the input lost frames while
    the render side went on) re-aligns on the next block offered: it reads
    from `latency` frames and one block (the longer of the two sides') before
    the newest frames on, as at its first render. A reader less than a ring
    ahead re-aligns too, once the blocks offered while it ran short have
    left it short by a whole ring's worth of frames: a fresh block that does
    not carry the reader through the next input block, or through its own
    render block when that is the longer, means the input is not late but
    behind for good. So an overload costs one dropout, and
    then the present plays again; without it, two device clocks that
    counted different numbers of frames through a stall would keep the
    reader away for good (silent, or playing a few frames of every block).

    Input lost on the way (frames rendered silent because they had not
    come, frames a re-alignment passes over, frames the input device
    skipped) is counted by stretches (`lostInput`), for a thread other
    than the render thread to tell of; a stretch ends after a second of
    whole blocks.

    Threads: configuration on the main (or device listener) thread;
    `input` on the input device's thread, `render` on the output device's;
    neither allocates nor locks. `setEnabled` from any thread.
*/
class ZEPAudioPlaythrough : public ZEPIOAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPAudioPlaythrough)

public:
    // Fail with ZEPAudioPlaythroughError 1 when the second side's channel
    // count differs from the ring's, with the buffer error when the ring
    // cannot be made.
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Releases the ring.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Silences the ring; the alignment stays.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;

    // Input thread: stores a pushed block.
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    // Render thread: reads a block.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }

    // Frames kept between writing and reading, computed when the second
    // side initialises. (The processor's `latency` stays 0: this value
    // only positions the reads.)
    quint64 playthroughLatency() const noexcept { return latency_; }
    // The ring while initialised, else null.
    const ZEPAudioRingBufferList *ringBuffer() const noexcept { return ring_.get(); }
    qint64 firstStoredFrame() const noexcept { return firstStoredFrame_.load(std::memory_order_acquire); }
    // The render time the reads count from: the first render's, moved by
    // every re-alignment.
    qint64 firstRenderFrame() const noexcept { return firstRenderFrame_.load(std::memory_order_acquire); }
    // Whether the last render read the input at a rate of its own (the
    // clocks drifted apart since the ring was made), interpolating rather
    // than copying frames. The render thread's view (tests).
    bool isResampling() const noexcept { return resampling_; }
    // Input lost between the devices, by stretches; read from any thread.
    const ZEPLostInputStretches &lostInput() const noexcept { return lost_; }

private:
    enum Side
    {
        InputSide = 0,
        RenderSide = 1
    };

    [[nodiscard]] bool initializeSide(Side side, ZEPErrorRef *error);
    [[nodiscard]] bool makeRing(quint64 channels, quint64 frames, ZEPErrorRef *error);
    quint64 latencyOfHeads() const;
    // Render thread: copies the frames of [start, end) that the reader owns
    // into `into` from frame `offset` on, silences the rest and hands them
    // back; returns how many of them lacked input (not stored yet, or
    // skipped by the input device).
    quint64 readOwnedFrames(const ZEPAudioRingBufferList &ring, ZEPAudioBufferList &into, quint64 offset, qint64 start,
                            qint64 end) noexcept;
    // Render thread: whether a reader at `start`, given a fresh block ending
    // at `newest`, has fallen short of the input for a whole ring.
    bool isShortForGood(const ZEPAudioRingBufferList &ring, qint64 newest, qint64 start, quint64 renderFrames) noexcept;
    // Render thread: counts the reads from `start` at this render time on.
    void placeReader(const ZEPAudioStreamRenderInfo &info, qint64 start, qint64 firstStored) noexcept;
    // Render thread: moves the reader to `start`, taking back frames the
    // writer may be storing; returns where the reader starts.
    void moveReaderTo(const ZEPAudioRingBufferList &ring, qint64 start) noexcept;
    // Whether a read from `start` is more than the ring away from the
    // newest offered frames, behind or ahead.
    static bool isAWholeRingAway(const ZEPAudioRingBufferList &ring, qint64 newest, qint64 start) noexcept;

    std::atomic<bool> enabled_{false};
    std::shared_ptr<ZEPAudioRingBufferList> ring_;
    std::atomic<qint64> firstStoredFrame_{-1};
    std::atomic<qint64> firstRenderFrame_{-1};
    // One past the newest stored frame (written by the input thread) and
    // one past the newest frame the reader is done with (by the render
    // thread; the first store sets it to the first stored frame).
    std::atomic<qint64> writtenEnd_{0};
    std::atomic<qint64> readEnd_{0};
    // One past the newest block offered, stored or dropped (input thread),
    // and its value at the last render (render thread): a reader re-aligns
    // only on a block it has not seen, so a stopped input stays silent
    // rather than repeating its last block.
    std::atomic<qint64> newestEnd_{0};
    qint64 newestSeen_ = -1;
    // Render thread: frames below this may still be overwritten by an input
    // block that passed its check before the reader last moved back, so
    // they are read as silence.
    qint64 unsettledBelow_ = std::numeric_limits<qint64>::min();
    // The frames of the newest block offered (input thread).
    std::atomic<quint64> newestFrames_{0};
    // The last frames the input device skipped, zeroed in the ring (input
    // thread), which the reader counts as lost when it reads them.
    std::atomic<qint64> gapFrom_{0};
    std::atomic<qint64> gapTo_{0};
    // Render thread: frames the reader was short by at fresh blocks in a row.
    qint64 shortFrames_ = 0;
    // Render thread: a render since the ring was made placed the reader.
    bool readerPlaced_ = false;
    // Render thread: the render time the next block should have, and the
    // input frame after the last one rendered: a reader that moved on from
    // elsewhere passed over the frames between.
    qint64 nextRenderTime_ = 0;
    qint64 readerEnd_ = 0;
    // Render thread: the drift measured, and the reader that reads at its
    // ratio (sized with the ring).
    ZEPPlaythroughDrift drift_;
    ZEPPlaythroughResampler resampler_;
    bool resampling_ = false;
    ZEPLostInputStretches lost_;
    quint64 latency_ = 0;
    // The maximum frames each side announced at its initialisation.
    quint64 maxFrames_[2] = {0, 0};
};
