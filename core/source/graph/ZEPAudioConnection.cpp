/*
 * Gates what crosses between two buses. Both cycles take the active lock and check the flag and
 * the buffer's shape. Only then do they call the bus at the far end, so the lock stays held for
 * everything beyond it too.
 */
#include "graph/ZEPAudioConnection.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioBus.h"

ZEPAudioConnection::~ZEPAudioConnection()
{
    // A bus that has since been attached to another connection keeps that one.
    if (inputBus_ && inputBus_->connection() == this)
        inputBus_->setConnection(nullptr);
    if (outputBus_ && outputBus_->connection() == this)
        outputBus_->setConnection(nullptr);
}

void ZEPAudioConnection::setActive(bool active)
{
    if (active == active_.load(std::memory_order_relaxed))
        return;
    std::lock_guard guard(activeLock_);
    active_.store(active, std::memory_order_relaxed);
}

void ZEPAudioConnection::clear() noexcept
{
    sampleRate_ = 0;
    numberOfChannels_ = 0;
    maxFrames_ = 0;
}

void ZEPAudioConnection::conformToConnection(const ZEPAudioConnection *other) noexcept
{
    sampleRate_ = other ? other->sampleRate_ : 0;
    numberOfChannels_ = other ? other->numberOfChannels_ : 0;
    maxFrames_ = other ? other->maxFrames_ : 0;
}

// With 2 channels and 512 frames set, a buffer of 2 by 256 crosses but 1 by 256 or 2 by 1024 does
// not; after clear() a buffer with any channels is refused.
bool ZEPAudioConnection::fits(const ZEPAudioBufferList &buffer) const noexcept
{
    return buffer.numberOfChannels() == numberOfChannels_ && buffer.frames() <= maxFrames_;
}

void ZEPAudioConnection::render(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    std::lock_guard guard(activeLock_);
    if (!active_.load(std::memory_order_relaxed)) {
        buffer.clear();
        return;
    }
    if (fits(buffer) && outputBus_)
        outputBus_->render(buffer, info);
}

void ZEPAudioConnection::input(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    std::lock_guard guard(activeLock_);
    if (active_.load(std::memory_order_relaxed) && fits(buffer) && inputBus_)
        inputBus_->input(buffer, info);
}
