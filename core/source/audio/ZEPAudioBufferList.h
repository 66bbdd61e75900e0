#pragma once

#include "audio/ZEPBufferList.h"

#include <limits>

/*
    The audio buffer of the whole engine: a ZEPBufferList whose buffers are
    channels of non-interleaved 32-bit float samples (4 bytes a frame,
    full scale at 1.0). Channel c is buffer c; the frame count is the byte
    length / 4 and the frame capacity the byte capacity / 4.

    Lists are made when a graph initialises, sized for the largest block,
    and setFrames() is called per render cycle; nothing here allocates after
    creation, takes a lock or logs, so every operation may run on the
    render thread.

    Frame ranges are clipped to {0, frames}; an empty clipped range, or a
    channel index beyond the last, does nothing (levels then give 0).
    clearRange() here takes frames, while the base class's takes bytes.

        auto buffer = ZEPAudioBufferList::create(2, 512, &error);
        buffer->setFrames(256);
        buffer->scaleWithRampStart(1.0f, 0.0f);      // fade out
        const float peak = buffer->magnitude();

    Errors are the base class's ZEPBufferListError codes.
*/
class ZEPAudioBufferList : public ZEPBufferList
{
public:
    // Frame index result of a search that found nothing.
    static constexpr quint64 notFound = std::numeric_limits<qint64>::max();

    // An owned list of channels x frameCapacity zeroed samples, frames =
    // frameCapacity; null on failure (codes 1-4; 4 also when 4 x
    // frameCapacity does not fit a buffer).
    [[nodiscard]] static std::shared_ptr<ZEPAudioBufferList> create(quint64 channels, quint64 frameCapacity,
                                                                    ZEPErrorRef *error = nullptr);
    // A list over the caller's record of mono float buffers (codes 5-10).
    [[nodiscard]] static std::shared_ptr<ZEPAudioBufferList> wrap(AudioBufferList *bufferList,
                                                                  ZEPErrorRef *error = nullptr);

    quint64 numberOfChannels() const noexcept { return numberOfBuffers(); }
    // The channel's samples; null beyond the last channel.
    float *channel(quint64 channel) noexcept { return static_cast<float *>(bufferAtIndex(channel)); }
    const float *channel(quint64 channel) const noexcept { return static_cast<const float *>(bufferAtIndex(channel)); }

    quint64 frames() const noexcept { return length() / 4; }
    // Code 17 beyond the frame capacity, and then nothing changes.
    [[nodiscard]] bool setFrames(quint64 frames, ZEPErrorRef *error = nullptr);
    quint64 frameCapacity() const noexcept { return capacity() / 4; }

    // One sample; bounded by the frame capacity (not the current frames):
    // reads outside give 0, writes outside are ignored.
    float valueAtFrame(quint64 frame, quint64 channel = 0) const noexcept;
    void setValue(float value, quint64 frame, quint64 channel = 0) noexcept;

    // Zero the current frames of a channel, or a frame range of all
    // channels or of one.
    void clearChannel(quint64 channel) noexcept { clearBufferAtIndex(channel); }
    void clearRange(_NSLongRange range) noexcept;
    void clearRange(_NSLongRange range, quint64 channel) noexcept;

    // The base class's copies with frames for bytes.
    [[nodiscard]] bool copyFrames(_NSLongRange range, const ZEPAudioBufferList &source, quint64 position,
                                  ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool copyChannel(quint64 sourceChannel, const ZEPAudioBufferList &source, quint64 destinationChannel,
                                   ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool copyFrames(_NSLongRange range, quint64 sourceChannel, const ZEPAudioBufferList &source,
                                  quint64 position, quint64 destinationChannel, ZEPErrorRef *error = nullptr);

    // Adds the source over the channels and frames both lists have. Always
    // true; the error is never filled.
    [[nodiscard]] bool mixAudioBufferList(const ZEPAudioBufferList &source, ZEPErrorRef *error = nullptr) noexcept;

    // Multiply by a factor over a range of one channel or of all channels
    // (no range: the current frames).
    void scale(float factor, quint64 channel, _NSLongRange range) noexcept;
    void scale(float factor, quint64 channel) noexcept;
    void scale(float factor, _NSLongRange range) noexcept;
    void scale(float factor) noexcept;

    // Multiply by a linear ramp over the clipped range of n frames: gain i
    // is start + i x (end - start) / n, so the last gain is one step short
    // of end. Equal start and end scale by start.
    void scaleWithRampStart(float start, float end, quint64 channel, _NSLongRange range) noexcept;
    void scaleWithRampStart(float start, float end, _NSLongRange range) noexcept;
    void scaleWithRampStart(float start, float end) noexcept;
    void fadeIn() noexcept { scaleWithRampStart(0.0f, 1.0f); }
    void fadeOut() noexcept { scaleWithRampStart(1.0f, 0.0f); }

    // x = -x over the current frames of every channel.
    void invert() noexcept;
    // Reverse the order of the samples in a range.
    void reverseChannel(quint64 channel, _NSLongRange range) noexcept;
    void reverseRange(_NSLongRange range) noexcept;
    void reverse() noexcept;

    // Levels over the current frames. Per channel: largest and smallest
    // sample (minus and plus infinity for 0 frames), largest absolute
    // sample, root mean square, the AES17 level (the root mean square
    // times the square root of 2, so that a full-scale sine reads 1), mean
    // absolute sample (0 for 0 frames, as the two before), sum of squares. Whole list: largest maximum, smallest minimum,
    // largest magnitude, root of the mean squared channel rms, mean of the
    // channel averages and of the channel energies.
    float maximumOfChannel(quint64 channel) const noexcept;
    float minimumOfChannel(quint64 channel) const noexcept;
    float magnitudeOfChannel(quint64 channel) const noexcept;
    float rmsOfChannel(quint64 channel) const noexcept;
    float aes17OfChannel(quint64 channel) const noexcept;
    float averageOfChannel(quint64 channel) const noexcept;
    float energyOfChannel(quint64 channel) const noexcept;
    float maximum() const noexcept;
    float minimum() const noexcept;
    float magnitude() const noexcept;
    float rms() const noexcept;
    float average() const noexcept;
    float energy() const noexcept;

    // The first frame (from the start, or from the end backwards) whose
    // absolute sample reaches the threshold; notFound when none does or the
    // channel does not exist.
    quint64 frameGreaterThanOrEqualToMagnitude(float threshold, quint64 channel, bool backwards) const noexcept;
    // Channel 0, 1, 2 ... in turn: the first channel's found frame.
    quint64 frameGreaterThanOrEqualToMagnitude(float threshold, bool backwards) const noexcept;

protected:
    ZEPAudioBufferList() = default;

    // Finishes a new owned list; see create().
    [[nodiscard]] bool initWithChannels(quint64 channels, quint64 frameCapacity, ZEPErrorRef *error);

    // The part of a frame range inside {0, frames}.
    _NSLongRange clippedToFrames(_NSLongRange range) const noexcept;
};
