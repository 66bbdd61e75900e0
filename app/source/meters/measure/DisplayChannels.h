#pragma once

#include <QVariantList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

/*
    The frames a trace shows, handed from the render thread to the
    drawing: a fixed number of channels of a fixed capacity, made once
    with the trace, and the count of frames in use. The render thread
    writes samples and then the count; the drawing reads them without a
    lock, so a figure may mix two blocks, never read outside the storage
    or a torn sample. Writing allocates nothing and waits for nothing.

        display.setFrames(width);                 // render thread
        display.write(0, samples, width);
        display.copyChannel(0, points);           // main thread
*/
class DisplayChannels
{
public:
    // Zeroed storage for channels x capacity samples, no frames in use.
    DisplayChannels(quint64 channels, quint64 capacity);

    DisplayChannels(const DisplayChannels &) = delete;
    DisplayChannels &operator=(const DisplayChannels &) = delete;

    quint64 numberOfChannels() const noexcept { return channels_; }
    quint64 frameCapacity() const noexcept { return capacity_; }
    quint64 frames() const noexcept { return frames_.load(std::memory_order_acquire); }
    // Beyond the capacity the count becomes the capacity.
    void setFrames(quint64 frames) noexcept;

    // Writes up to `frames` samples (within the capacity) into a channel
    // from frame 0 on; nothing for a channel beyond the last.
    void write(quint64 channel, const float *samples, quint64 frames) noexcept;
    // Zeroes every sample and uses no frames.
    void clear() noexcept;

    // One sample; 0 beyond the frames in use or the channels.
    float value(quint64 channel, quint64 frame) const noexcept;
    // The channel's frames in use (none beyond the channels). Main thread.
    void copyChannel(quint64 channel, std::vector<float> &samples) const;
    // The frames in use as one list of numbers per channel, for a trace's
    // `value`. Main thread.
    QVariantList variantChannels() const;

private:
    std::atomic<float> *sample(quint64 channel, quint64 frame) const noexcept;

    const quint64 channels_;
    const quint64 capacity_;
    std::unique_ptr<std::atomic<float>[]> samples_;
    std::atomic<quint64> frames_{0};
};
