/*
 * Delays audio by writing each block into a ring ahead of a read cursor and then reading at the
 * cursor. initializeForRender must succeed first: it sizes the ring and records the largest delay
 * the ring can hold. render pulls the input into a scratch buffer, writes it the delay ahead,
 * reads the output and advances the cursor, which carries over between blocks.
 */
#include "graph/ZEPDelayAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>

ZEP_REGISTER_PROCESSOR(ZEPDelayAudioProcessor)

bool ZEPDelayAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    maximumFrameDelay_ = 48000;
    frameDelay_ = 0;
    return true;
}

void ZEPDelayAudioProcessor::setFrameDelay(quint64 frames) noexcept
{
    // Clamped against the bound as it stands now: with 48000, a request for 60000 stores 48000.
    // Lowering the bound later does not lower a delay already stored.
    frameDelay_.store(std::min(frames, maximumFrameDelay()), std::memory_order_relaxed);
}

bool ZEPDelayAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    const ZEPAudioConnection *output = outputConnection();
    const quint64 channels = output ? output->numberOfChannels() : 0;
    const quint64 maxFrames = output ? output->maxFrames() : 0;
    const quint64 bound = maximumFrameDelay();
    quint64 ringFrames = 0;
    // A wrapped sum would make a ring shorter than the delay it must hold.
    if (__builtin_add_overflow(bound, maxFrames, &ringFrames))
        return failInitialize<ZEPDelayAudioProcessorError>(error, ZEPDelayAudioProcessorError::RingTooLong,
                                                           "ZEPAudioProcessor_action_initializeForRender");
    readBuffer_ = ZEPAudioBufferList::create(channels, maxFrames, error);
    if (!readBuffer_)
        return false;
    delayBuffer_ = ZEPAudioBufferList::create(channels, ringFrames, error);
    if (!delayBuffer_) {
        readBuffer_.reset();
        return false;
    }
    ringDelayBound_ = bound;
    readCursor_ = 0;
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    return true;
}

bool ZEPDelayAudioProcessor::uninitialize(ZEPErrorRef *)
{
    delayBuffer_.reset();
    readBuffer_.reset();
    return true;
}

void ZEPDelayAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    const quint64 n = buffer.frames();
    // On this path the input is not pulled and the cursor stays where it is.
    if (!delayBuffer_ || !readBuffer_->setFrames(n)) {
        buffer.clear();
        return;
    }
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(*readBuffer_, info);
    else
        readBuffer_->clear();
    const quint64 ring = delayBuffer_->frames();
    // With the delay at most the bound and n at most the connection's maximum, delay + n fits the
    // ring, so a write never wraps past the read cursor.
    const quint64 delay = std::min(frameDelay(), ringDelayBound_);
    writeToRing((readCursor_ + delay) % ring);
    readFromRing(buffer, readCursor_);
    readCursor_ = (readCursor_ + n) % ring;
}

void ZEPDelayAudioProcessor::writeToRing(quint64 position) noexcept
{
    const quint64 ring = delayBuffer_->frames();
    const quint64 n = readBuffer_->frames();
    // In a ring of 48512 frames, 512 frames at position 48300 split into 212 up to the end and 300
    // from frame 0.
    const quint64 first = std::min(n, ring - position);
    // Both parts lie within the ring and the block: the copies cannot fail.
    (void)delayBuffer_->copyFrames({0, first}, *readBuffer_, position);
    (void)delayBuffer_->copyFrames({first, n - first}, *readBuffer_, 0);
}

void ZEPDelayAudioProcessor::readFromRing(ZEPAudioBufferList &buffer, quint64 position) noexcept
{
    const quint64 ring = delayBuffer_->frames();
    const quint64 n = buffer.frames();
    const quint64 first = std::min(n, ring - position);
    if (!buffer.copyFrames({position, first}, *delayBuffer_, 0)
        || !buffer.copyFrames({0, n - first}, *delayBuffer_, first))
        buffer.clear();
}
