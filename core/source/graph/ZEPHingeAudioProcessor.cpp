#include "graph/ZEPHingeAudioProcessor.h"

#include "audio/ZEPAudioRingBufferList.h"
#include "foundation/dispatch/ZEPDispatchQueue.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include <semaphore.h>

ZEP_REGISTER_PROCESSOR(ZEPHingeAudioProcessor)

// What the queue needs of one render cycle.
struct ZEPHingeAudioProcessor::Pull
{
    quint64 generation = 0;
    qint64 frame = 0;
    quint64 frames = 0;
    quint64 hostTime = 0;
    qint64 sampleTime = 0;
    bool running = false;
    bool reverse = false;
    ZEPConductorAudioProcessor *conductor = nullptr;
};

/*
    A fixed ring of pull slots with one writer (the render thread) and one
    reader (the queue), plus the semaphore that wakes the reader. Posting a
    POSIX semaphore never blocks and never allocates, so the render thread
    may do it.
*/
class ZEPHingeAudioProcessor::PullSlots
{
public:
    PullSlots() { sem_init(&ready_, 0, 0); }
    ~PullSlots() { sem_destroy(&ready_); }
    PullSlots(const PullSlots &) = delete;
    PullSlots &operator=(const PullSlots &) = delete;

    // Writer. False (pull dropped) when every slot is waiting.
    bool push(const Pull &pull) noexcept
    {
        const quint64 written = written_.load(std::memory_order_relaxed);
        if (written - read_.load(std::memory_order_acquire) == slots_.size())
            return false;
        slots_[written % slots_.size()] = pull;
        written_.store(written + 1, std::memory_order_release);
        return true;
    }

    // Reader.
    bool pop(Pull &pull) noexcept
    {
        const quint64 read = read_.load(std::memory_order_relaxed);
        if (read == written_.load(std::memory_order_acquire))
            return false;
        pull = slots_[read % slots_.size()];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

    void wake() noexcept { sem_post(&ready_); }
    void waitForWake() noexcept
    {
        while (sem_wait(&ready_) != 0 && errno == EINTR) {}
    }

private:
    // Enough for 512 frames of blocks down to 8 frames, with room to spare.
    std::array<Pull, 64> slots_{};
    std::atomic<quint64> written_{0};
    std::atomic<quint64> read_{0};
    sem_t ready_;
};

ZEPHingeAudioProcessor::ZEPHingeAudioProcessor() = default;

ZEPHingeAudioProcessor::~ZEPHingeAudioProcessor()
{
    if (!queue_)
        return;
    stopping_.store(true, std::memory_order_release);
    slots_->wake();
    queue_.reset();
}

bool ZEPHingeAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    enabled_.store(true, std::memory_order_relaxed);
    if (queue_)
        return true;
    slots_ = std::make_unique<PullSlots>();
    queue_ = std::make_unique<ZEPDispatchQueue>(QStringLiteral("com.mirovan.ZEPCore.ZEPHingeAudioProcessor"),
                                                ZEPDispatchQueue::Priority::High);
    // The queue's one block serves every pull until the hinge goes away.
    queue_->async([this] { servePulls(); });
    return true;
}

bool ZEPHingeAudioProcessor::initializeForRender(ZEPErrorRef *)
{
    const ZEPAudioConnection *output = outputConnection();
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    const quint64 channels = output ? output->numberOfChannels() : 0;
    const quint64 maxFrames = output ? output->maxFrames() : 0;

    std::lock_guard guard(renderBufferLock_);
    generation_.fetch_add(1, std::memory_order_relaxed);
    maxFrames_ = maxFrames;
    ringLatency_ = std::max(queuedLatency, maxFrames);
    renderBuffer_ = ZEPAudioBufferList::create(channels, maxFrames);
    ringBuffer_ = ZEPAudioRingBufferList::create(channels, ringLatency_ + 2 * maxFrames);
    ringBufferFrame_ = 0;
    deliveredThrough_.store(0, std::memory_order_relaxed);
    // The ring's first `latency` frames are its initial silence.
    storedThrough_.store(static_cast<qint64>(ringLatency_), std::memory_order_release);
    return true;
}

bool ZEPHingeAudioProcessor::uninitialize(ZEPErrorRef *)
{
    std::lock_guard guard(renderBufferLock_);
    renderBuffer_.reset();
    ringBuffer_.reset();
    return true;
}

void ZEPHingeAudioProcessor::passThrough(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    latency_.store(0, std::memory_order_relaxed);
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    else
        buffer.clear();
}

void ZEPHingeAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (!isEnabled() || !info.isRealtime() || !queue_)
        return passThrough(buffer, info);
    latency_.store(ringLatency_, std::memory_order_relaxed);
    const quint64 frames = buffer.frames();
    if (!ringBuffer_ || frames > maxFrames_) {
        buffer.clear();
        return;
    }
    const qint64 frame = ringBufferFrame_;
    handToQueue(frame, frames, info);
    if (storedThrough_.load(std::memory_order_acquire) >= frame + static_cast<qint64>(frames))
        ringBuffer_->retrieveBuffer(buffer, frame);
    else
        buffer.clear(); // its pull is late: silence rather than a lap-old block
    ringBufferFrame_ = frame + static_cast<qint64>(frames);
    deliveredThrough_.store(ringBufferFrame_, std::memory_order_relaxed);
}

void ZEPHingeAudioProcessor::handToQueue(qint64 frame, quint64 frames, const ZEPAudioStreamRenderInfo &info) noexcept
{
    Pull pull;
    pull.generation = generation_.load(std::memory_order_relaxed);
    pull.frame = frame;
    pull.frames = frames;
    pull.hostTime = info.hostTime();
    pull.sampleTime = info.sampleTime();
    pull.running = info.isRunning();
    pull.reverse = info.isReverse();
    pull.conductor = info.conductor();
    if (!slots_->push(pull))
        return; // the queue is far behind: this block's audio will be silence
    handedPulls_.fetch_add(1, std::memory_order_release);
    slots_->wake();
}

void ZEPHingeAudioProcessor::servePulls()
{
    for (;;) {
        slots_->waitForWake();
        if (stopping_.load(std::memory_order_acquire))
            return;
        Pull pull;
        if (!slots_->pop(pull))
            continue;
        runPull(pull);
        finishedPull();
    }
}

void ZEPHingeAudioProcessor::runPull(const Pull &pull)
{
    std::lock_guard guard(renderBufferLock_);
    if (pull.generation != generation_.load(std::memory_order_relaxed) || !renderBuffer_ || !ringBuffer_)
        return;
    const qint64 start = pull.frame + static_cast<qint64>(ringLatency_);
    // A queue that fell behind skips the pulls whose audio would arrive
    // after its delivery, and goes on with the present; running them all
    // would keep it behind for good when it is only as fast as real time.
    if (start + static_cast<qint64>(pull.frames) <= deliveredThrough_.load(std::memory_order_relaxed))
        return;
    silenceUnstoredFramesBefore(start);
    (void)renderBuffer_->setFrames(pull.frames); // `render` hands over no more than the largest block
    renderInfo_.setHostTime(pull.hostTime);
    renderInfo_.setSampleTime(pull.sampleTime);
    renderInfo_.setRealtime(true);
    renderInfo_.setRunning(pull.running);
    renderInfo_.setReverse(pull.reverse);
    renderInfo_.setConductor(pull.conductor);
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(*renderBuffer_, renderInfo_);
    else
        renderBuffer_->clear();
    ringBuffer_->storeBuffer(*renderBuffer_, start);
    storedThrough_.store(start + static_cast<qint64>(pull.frames), std::memory_order_release);
}

// A dropped pull leaves a hole between the audio stored last and the next
// block; it is filled with silence so that no lap-old audio is delivered.
void ZEPHingeAudioProcessor::silenceUnstoredFramesBefore(qint64 frame)
{
    const auto ringFrames = static_cast<qint64>(ringBuffer_->frames());
    qint64 from = std::max(storedThrough_.load(std::memory_order_relaxed), frame - ringFrames);
    if (from >= frame)
        return;
    (void)renderBuffer_->setFrames(renderBuffer_->frameCapacity()); // the capacity always fits
    renderBuffer_->clear();
    while (from < frame) {
        const quint64 chunk = std::min(static_cast<quint64>(frame - from), renderBuffer_->frameCapacity());
        (void)renderBuffer_->setFrames(chunk); // at most the capacity
        ringBuffer_->storeBuffer(*renderBuffer_, from);
        from += static_cast<qint64>(chunk);
    }
}

void ZEPHingeAudioProcessor::finishedPull()
{
    {
        std::lock_guard guard(finishedLock_);
        ++finishedPulls_;
    }
    pullFinished_.notify_all();
}

bool ZEPHingeAudioProcessor::waitForQueuedPulls(double seconds)
{
    const quint64 handed = handedPulls_.load(std::memory_order_acquire);
    std::unique_lock lock(finishedLock_);
    return pullFinished_.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [&] { return finishedPulls_ >= handed; });
}
