#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <atomic>
#include <memory>

// Why a delay refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(ZEPDelayAudioProcessorError, RingTooLong = 1)

/*
    Delays every channel by a whole number of frames through a ring buffer.
    Render side only (input-side initialisation fails as the base's does).

    The ring is made at render-side initialisation for the bound in force
    then (`maximumFrameDelay` + the output connection's maximum frames) and
    starts silent; each block is written into the ring before it is read,
    so output frame k is input frame k - frameDelay, counted across blocks.
    A delay set above the bound the ring was made with (the bound was
    raised after initialisation) plays at that bound until the next
    initialisation.

    Threads: configuration on the main thread; `setFrameDelay` takes effect
    with the next block, without a lock. `render` runs on the render thread
    and allocates nothing.
*/
class ZEPDelayAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPDelayAudioProcessor)

public:
    // The base's set-up; bound 48000 frames, no delay.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // Upper bound of the delay in frames; applies to later setFrameDelay
    // calls and to the ring made at the next initialisation.
    quint64 maximumFrameDelay() const noexcept { return maximumFrameDelay_.load(std::memory_order_relaxed); }
    void setMaximumFrameDelay(quint64 frames) noexcept { maximumFrameDelay_.store(frames, std::memory_order_relaxed); }
    // The delay in frames; the setter stores at most maximumFrameDelay.
    quint64 frameDelay() const noexcept { return frameDelay_.load(std::memory_order_relaxed); }
    void setFrameDelay(quint64 frames) noexcept;

    // Makes the read buffer and the silent ring, then conforms the input
    // connection to the output. False with the buffer list's error when a
    // buffer cannot be made (no channels, say), with ZEPDelayAudioProcessorError
    // 1 when the bound and the block together outgrow a frame count.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Releases both buffers. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    // Pulls the input, writes it into the ring, reads the delayed block.
    // Uninitialised, or given more frames than the connection allows, it
    // renders silence. Render thread.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    // Copies frames of one list into another, starting at the ring
    // positions given, in pieces that wrap at the ring's end.
    void writeToRing(quint64 position) noexcept;
    void readFromRing(ZEPAudioBufferList &buffer, quint64 position) noexcept;

    std::atomic<quint64> maximumFrameDelay_{48000};
    std::atomic<quint64> frameDelay_{0};
    std::shared_ptr<ZEPAudioBufferList> delayBuffer_;
    std::shared_ptr<ZEPAudioBufferList> readBuffer_;
    quint64 readCursor_ = 0;
    // The largest delay the ring was made for.
    quint64 ringDelayBound_ = 0;
};
