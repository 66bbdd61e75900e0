#pragma once

#include "audio/ZEPAudioBufferList.h"

#include <memory>

/*
    A waveform overview: for every overview point (frame, standing for a
    run of samples) and channel, a positive value (the run's largest
    sample) and a negative value (its smallest). Both halves are float
    channels of one ZEPAudioBufferList, so the overview is scaled and
    cleared with the list's vector operations: buffer 2c holds channel c's
    positive values, buffer 2c + 1 its negative values.

        ZEPWaveformBuffer overview(2, 1000, &error);
        overview.setPositiveValue(0.8f, 10, 1);
        overview.scale(0.5f);

    A buffer whose storage could not be made still exists: its queries give
    0 or null and its changes do nothing. Value accesses are bounded by the
    frame capacity. No allocation after construction; one thread at a time.
*/
class ZEPWaveformBuffer
{
public:
    // Storage for channels x 2 buffers of frameCapacity zeroed values; on
    // failure the error (ZEPBufferListError) and no storage.
    ZEPWaveformBuffer(quint64 channels, quint64 frameCapacity, ZEPErrorRef *error = nullptr);

    ZEPWaveformBuffer(const ZEPWaveformBuffer &) = delete;
    ZEPWaveformBuffer &operator=(const ZEPWaveformBuffer &) = delete;

    // The inner list; null without storage.
    ZEPAudioBufferList *buffer() const noexcept { return buffer_.get(); }

    quint64 numberOfChannels() const noexcept { return buffer_ ? buffer_->numberOfBuffers() / 2 : 0; }
    quint64 frames() const noexcept { return buffer_ ? buffer_->frames() : 0; }
    quint64 frameCapacity() const noexcept { return buffer_ ? buffer_->frameCapacity() : 0; }
    // Beyond the capacity (or without storage): false, the error, and the
    // frames stay.
    [[nodiscard]] bool setFrames(quint64 frames, ZEPErrorRef *error = nullptr);

    // Zero every value; multiply every value by a factor; multiply value f
    // of both halves of every channel by scalars[f] over the current frames.
    void clear() noexcept;
    void scale(float factor) noexcept;
    void scaleWithScalars(const float *scalars) noexcept;

    // A channel's values; null beyond the last channel.
    float *positiveValuesForChannel(quint64 channel) noexcept;
    float *negativeValuesForChannel(quint64 channel) noexcept;

    // One value: 0 outside the bounds; stores outside them are ignored.
    float positiveValueAtFrame(quint64 frame, quint64 channel = 0) const noexcept;
    float negativeValueAtFrame(quint64 frame, quint64 channel = 0) const noexcept;
    void setPositiveValue(float value, quint64 frame, quint64 channel = 0) noexcept;
    void setNegativeValue(float value, quint64 frame, quint64 channel = 0) noexcept;

    // Which frames of the source the overview covers.
    _NSLongRange range() const noexcept { return buffer_ ? buffer_->range() : _NSLongRange(); }
    void setRange(_NSLongRange range) noexcept;

private:
    // Inner buffer index of a channel's half; beyond the list for channels
    // past the last (which the list's accessors treat as absent).
    static quint64 innerIndex(quint64 channel, bool negative) noexcept;

    std::shared_ptr<ZEPAudioBufferList> buffer_;
};
