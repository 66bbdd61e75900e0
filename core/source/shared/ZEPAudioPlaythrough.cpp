#include "ZEPAudioPlaythrough.h"

#include "platform/ZEPFormat.h"
#include "shared/ZEPAudioConnection.h"
#include "shared/ZEPAudioStream.h"
#include "shared/ZEPAudioStreamRenderInfo.h"
#include "shared/ZEPOSXHardwareAudioProcessor.h"

#include <limits>

ZEP_REGISTER_PROCESSOR(ZEPAudioPlaythrough)

namespace {

constexpr quint64 ringBlocks = 4;

// A device count as frames: the failure value (and anything negative)
// counts 0, as a missing device does.
quint64 framesOrZero(qint64 count) noexcept
{
    return count < 0 || count == ZEPAudioDeviceNotFound ? 0 : quint64(count);
}

quint64 headLatency(ZEPHeadAudioProcessor *head, ZEPAudioObjectPropertyScope scope)
{
    const auto *deviceHead = dynamic_cast<ZEPOSXHardwareAudioProcessor *>(head);
    const ZEPAudioDeviceRef device = deviceHead ? deviceHead->device() : nullptr;
    if (!device)
        return 0;
    return framesOrZero(device->safetyOffsetForScope(scope)) + framesOrZero(device->bufferFramesForScope(scope));
}

quint64 saturatingSum(quint64 a, quint64 b) noexcept
{
    quint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<quint64>::max() : sum;
}

} // namespace

bool ZEPAudioPlaythrough::initializeForInput(ZEPErrorRef *error)
{
    return initializeSide(InputSide, error);
}

bool ZEPAudioPlaythrough::initializeForRender(ZEPErrorRef *error)
{
    return initializeSide(RenderSide, error);
}

bool ZEPAudioPlaythrough::initializeSide(Side side, ZEPErrorRef *error)
{
    const ZEPAudioConnection *connection = side == InputSide ? inputConnection() : outputConnection();
    const quint64 channels = connection ? connection->numberOfChannels() : 0;
    maxFrames_[side] = connection ? connection->maxFrames() : 0;

    if (!ring_) {
        quint64 frames = 0;
        if (__builtin_mul_overflow(maxFrames_[side], ringBlocks, &frames))
            frames = std::numeric_limits<quint64>::max();  // the ring refuses it
        return makeRing(channels, frames, error);
    }
    if (channels != ring_->numberOfChannels()) {
        if (!error)
            return false;
        const char *actionKey = side == InputSide ? "ZEPAudioProcessor_action_initializeForInput"
                                                  : "ZEPAudioProcessor_action_initializeForRender";
        const QString action = ZEPStringWithFormat(ZEPLocalizedString(QString::fromLatin1(actionKey)), className());
        return ZEPAudioPlaythroughError::reportWithAction(error, 1, action);
    }
    latency_ = latencyOfHeads();
    // The writer may be a whole input block ahead while the reader takes a
    // whole output block `latency` frames behind: the ring must hold both
    // blocks and the distance, or new frames overwrite unread ones.
    const quint64 needed = saturatingSum(saturatingSum(latency_, maxFrames_[InputSide]), maxFrames_[RenderSide]);
    if (needed > ring_->frames())
        return makeRing(channels, needed, error);
    return true;
}

bool ZEPAudioPlaythrough::makeRing(quint64 channels, quint64 frames, ZEPErrorRef *error)
{
    ring_ = ZEPAudioRingBufferList::create(channels, frames, error);
    firstStoredFrame_.store(-1, std::memory_order_release);
    firstRenderFrame_.store(-1, std::memory_order_release);
    return ring_ != nullptr;
}

quint64 ZEPAudioPlaythrough::latencyOfHeads() const
{
    const ZEPAudioStream *owner = stream();
    if (!owner)
        return 0;
    return headLatency(owner->inputHeadProcessor(), kZEPAudioObjectPropertyScopeInput) +
           headLatency(owner->renderHeadProcessor(), kZEPAudioObjectPropertyScopeOutput);
}

bool ZEPAudioPlaythrough::uninitialize(ZEPErrorRef *)
{
    ring_.reset();
    latency_ = 0;
    maxFrames_[InputSide] = maxFrames_[RenderSide] = 0;
    return true;
}

bool ZEPAudioPlaythrough::reset(ZEPErrorRef *)
{
    if (ring_)
        ring_->clear();
    return true;
}

void ZEPAudioPlaythrough::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (!isEnabled())
        return;
    if (ZEPAudioRingBufferList *ring = ring_.get())
        ring->storeBuffer(buffer, info.sampleTime());
    // Published after the store, so a reader that sees it sees the block.
    qint64 unset = -1;
    firstStoredFrame_.compare_exchange_strong(unset, info.sampleTime(), std::memory_order_release,
                                              std::memory_order_relaxed);
}

void ZEPAudioPlaythrough::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    const ZEPAudioRingBufferList *ring = ring_.get();
    const qint64 firstStored = firstStoredFrame_.load(std::memory_order_acquire);
    const bool ringServes =
        ring && buffer.numberOfChannels() == ring->numberOfChannels() && buffer.frames() <= ring->frames();
    if (!isEnabled() || firstStored == -1 || !ringServes) {
        buffer.clear();
        return;
    }
    qint64 firstRender = firstRenderFrame_.load(std::memory_order_relaxed);
    if (firstRender == -1) {
        firstRender = info.sampleTime();
        firstRenderFrame_.store(firstRender, std::memory_order_relaxed);
    }
    ring->retrieveBuffer(buffer, info.sampleTime() - firstRender + firstStored - qint64(latency_));
}
