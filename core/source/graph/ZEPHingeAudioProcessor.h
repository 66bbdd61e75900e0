#pragma once

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioProcessor.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class ZEPAudioRingBufferList;
class ZEPDispatchQueue;

/*
    Moves the pull of everything upstream of it off the device's real-time
    thread onto a high-priority serial queue of its own, and delivers that
    audio a fixed latency later (512 frames; the maximum block length when
    that is larger, so a block never waits for its own pull). Render side
    only: input-side initialisation fails with ZEPAudioProcessorError 6.

    Each real-time render hands the cycle's position, length and timing
    to the queue through a fixed set of preallocated slots and a semaphore
    (no allocation, no lock, no wait), then delivers from a ring what the
    queue stored for that position one latency earlier. The queue pulls
    upstream under `renderBufferLock` and stores the block in the ring a
    latency ahead. A block whose audio the queue has not stored in time is
    delivered as silence, as are the first `latency` frames after
    initialisation. The ring holds latency + 2 x maximum frames, so the
    queue's writes never meet the block being read. A queue that fell
    behind (a stall upstream) skips the pulls whose delivery has passed
    instead of pulling upstream for them, so it reaches the present again
    as soon as it is faster than real time at all.

    Disabled, or for a cycle that is not real time, the hinge passes
    through: it pulls upstream directly on the calling thread and reports
    latency 0.

    Threads: configuration and initialisation on the controlling thread;
    `render` on the render thread; the upstream pulls on the hinge's queue.
*/
class ZEPHingeAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPHingeAudioProcessor)

public:
    // The delay of queued operation for blocks up to this length.
    static constexpr quint64 queuedLatency = 512;

    ZEPHingeAudioProcessor();
    // Stops the queue after the pull it is running, if any.
    ~ZEPHingeAudioProcessor() override;

    // The processor's set-up, then the queue and its worker.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // The input connection takes the output connection's format; the
    // buffers are made for it. Always succeeds (without buffers the
    // hinge delivers silence and the queue skips its pulls).
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Waits for a running pull, then releases the buffers.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

    // Frames of delay: the queued latency while working through the
    // queue, 0 while passing through. Any thread.
    quint64 latency() const override { return latency_.load(std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    // Takes effect at the next block. Any thread.
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }

    // Render thread; allocates nothing and never waits.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // Controlling thread (tests, orderly shutdown): waits until every pull
    // handed to the queue so far has run, at most `seconds`; false when
    // the time ran out first.
    bool waitForQueuedPulls(double seconds);

private:
    struct Pull;
    class PullSlots;

    void passThrough(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info);
    void handToQueue(qint64 frame, quint64 frames, const ZEPAudioStreamRenderInfo &info) noexcept;
    // The queue's side: waits for pulls and runs them until stopped.
    void servePulls();
    void runPull(const Pull &pull);
    void silenceUnstoredFramesBefore(qint64 frame);
    void finishedPull();

    std::unique_ptr<PullSlots> slots_;
    ZEPAudioStreamRenderInfo renderInfo_;
    std::shared_ptr<ZEPAudioBufferList> renderBuffer_;
    std::shared_ptr<ZEPAudioRingBufferList> ringBuffer_;
    std::mutex renderBufferLock_;

    // Render thread only (reset at initialisation).
    qint64 ringBufferFrame_ = 0;
    // The render thread's ring frame after its last delivery, for the
    // queue to skip pulls that come too late.
    std::atomic<qint64> deliveredThrough_{0};
    // Fixed at initialisation.
    quint64 maxFrames_ = 0;
    quint64 ringLatency_ = queuedLatency;
    // Pulls carry the initialisation they were made for; older ones are
    // skipped.
    std::atomic<quint64> generation_{0};
    // Ring frames below this one hold delivered-ready audio (stored by the
    // queue, or silence); released by the queue, acquired by render.
    std::atomic<qint64> storedThrough_{0};

    std::atomic<bool> enabled_{true};
    std::atomic<quint64> latency_{queuedLatency};
    std::atomic<bool> stopping_{false};

    std::atomic<quint64> handedPulls_{0};
    quint64 finishedPulls_ = 0;
    std::mutex finishedLock_;
    std::condition_variable pullFinished_;

    // Last, so the queue (which runs servePulls) goes first.
    std::unique_ptr<ZEPDispatchQueue> queue_;
};
