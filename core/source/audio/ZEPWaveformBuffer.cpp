/*
 * Stores the positive and negative values of each channel as neighbouring buffers of one audio
 * buffer list, and turns requests by channel and half into that list's indices. The constructor
 * makes the list; the methods check buffer_ and forward to it, so an object whose list could not
 * be made stays inert. Frame and channel limits are left to the list's own accessors.
 */
#include "audio/ZEPWaveformBuffer.h"

#include <limits>

ZEPWaveformBuffer::ZEPWaveformBuffer(quint64 channels, quint64 frameCapacity, ZEPErrorRef *error)
{
    // 2 x channels must not wrap around to a small count.
    if (channels > std::numeric_limits<quint64>::max() / 2) {
        ZEPBufferListError::report(error, ZEPBufferListError::NoMemoryForChannels, "ZEPBufferList_action_create");
        return;
    }
    buffer_ = ZEPAudioBufferList::create(2 * channels, frameCapacity, error);
}

quint64 ZEPWaveformBuffer::innerIndex(quint64 channel, bool negative) noexcept
{
    // The largest channel let through is 2^63 - 1, whose negative half is 2 * (2^63 - 1) + 1 =
    // 2^64 - 1 and still fits; channel 2^63 would wrap to 0 and reach channel 0's values. In the
    // normal case channel 3 gives buffers 6 and 7.
    if (channel > (std::numeric_limits<quint64>::max() - 1) / 2)
        return std::numeric_limits<quint64>::max();
    return 2 * channel + (negative ? 1 : 0);
}

bool ZEPWaveformBuffer::setFrames(quint64 frames, ZEPErrorRef *error)
{
    return buffer_ && buffer_->setFrames(frames, error);
}

void ZEPWaveformBuffer::clear() noexcept
{
    if (buffer_)
        buffer_->clear();
}

void ZEPWaveformBuffer::scale(float factor) noexcept
{
    if (buffer_)
        buffer_->scale(factor);
}

void ZEPWaveformBuffer::scaleWithScalars(const float *scalars) noexcept
{
    if (!buffer_ || !scalars)
        return;
    // scalars needs at least frames() entries: entry f is shared by both halves of every channel.
    const quint64 frames = buffer_->frames();
    for (quint64 b = 0; b < buffer_->numberOfBuffers(); ++b) {
        float *values = buffer_->channel(b);
        for (quint64 f = 0; f < frames; ++f)
            values[f] *= scalars[f];
    }
}

float *ZEPWaveformBuffer::positiveValuesForChannel(quint64 channel) noexcept
{
    return buffer_ ? buffer_->channel(innerIndex(channel, false)) : nullptr;
}

float *ZEPWaveformBuffer::negativeValuesForChannel(quint64 channel) noexcept
{
    return buffer_ ? buffer_->channel(innerIndex(channel, true)) : nullptr;
}

float ZEPWaveformBuffer::positiveValueAtFrame(quint64 frame, quint64 channel) const noexcept
{
    return buffer_ ? buffer_->valueAtFrame(frame, innerIndex(channel, false)) : 0.0f;
}

float ZEPWaveformBuffer::negativeValueAtFrame(quint64 frame, quint64 channel) const noexcept
{
    return buffer_ ? buffer_->valueAtFrame(frame, innerIndex(channel, true)) : 0.0f;
}

void ZEPWaveformBuffer::setPositiveValue(float value, quint64 frame, quint64 channel) noexcept
{
    if (buffer_)
        buffer_->setValue(value, frame, innerIndex(channel, false));
}

void ZEPWaveformBuffer::setNegativeValue(float value, quint64 frame, quint64 channel) noexcept
{
    if (buffer_)
        buffer_->setValue(value, frame, innerIndex(channel, true));
}

void ZEPWaveformBuffer::setRange(_NSLongRange range) noexcept
{
    if (buffer_)
        buffer_->setRange(range);
}
