#pragma once

#include <QVariantList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

/*
    The frames a trace shows, handed from the render thread to the
    drawing: a fixed number of channels of a fixed capacity, made on the
    main thread (with the trace, or for a new rate), and the count of
    frames in use. The render thread
    writes samples and then the count; the drawing reads them without a
    lock, so a figure may mix two blocks, never read outside the storage
    or a torn sample. Writing allocates nothing and waits for nothing.

        display.setFrames(width);                 // render thread
        display.write(0, samples, width);
        display.copyChannel(0, points);           // main thread

    A display of the newest frames of a stream keeps them in a ring
    instead: each block is appended after the newest frame and then shown
    with the frames before it, the newest `shown` of all, read oldest
    first wherever they lie in the storage. A capacity larger than the
    frames shown by a block lets the block be written where no reader
    looks.

        display.append(0, samples, block);        // render thread
        display.append(1, others, block);
        display.advance(block, shown);
*/
class DisplayChannels
{
public:
    // Zeroed storage for channels x capacity samples (a capacity of less
    // than 2^32 frames), no frames in use.
    DisplayChannels(quint64 channels, quint64 capacity);

    DisplayChannels(const DisplayChannels &) = delete;
    DisplayChannels &operator=(const DisplayChannels &) = delete;

    quint64 numberOfChannels() const noexcept { return channels_; }
    quint64 frameCapacity() const noexcept { return capacity_; }
    quint64 frames() const noexcept { return shown().frames; }
    // Frames 0 ... frames - 1 of the storage are in use; beyond the
    // capacity the count becomes the capacity.
    void setFrames(quint64 frames) noexcept;

    // Writes up to `frames` samples (within the capacity) into a channel
    // from frame 0 on; nothing for a channel beyond the last.
    void write(quint64 channel, const float *samples, quint64 frames) noexcept;

    // Writes up to `frames` samples (within the capacity) into a channel
    // after the newest frame appended, wrapping at the capacity; they are
    // shown from `advance` on. Nothing for a channel beyond the last.
    void append(quint64 channel, const float *samples, quint64 frames) noexcept;
    // The `frames` appended last become the newest; the frames in use are
    // the newest `shown` of all appended since the last clear (within the
    // capacity), oldest first.
    void advance(quint64 frames, quint64 shown) noexcept;

    // Zeroes every sample and uses no frames.
    void clear() noexcept;

    // One sample; 0 beyond the frames in use or the channels.
    float value(quint64 channel, quint64 frame) const noexcept;
    // The channel's frames in use (none beyond the channels). Main thread.
    void copyChannel(quint64 channel, std::vector<float> &samples) const;
    // Every channel's frames in use, all of the same frames (copied one
    // channel after the other, a ring's channels could each show other
    // blocks). Main thread.
    void copyChannels(std::vector<std::vector<float>> &channels) const;
    // The frames in use as one list of numbers per channel, for a trace's
    // `value`. Main thread.
    QVariantList variantChannels() const;

private:
    // The frames in use: where the oldest lies in the storage, and how many.
    struct Window
    {
        quint64 first = 0;
        quint64 frames = 0;
    };
    Window shown() const noexcept;
    void show(Window window) noexcept;
    // Frame `frame` of the storage.
    std::atomic<float> *sample(quint64 channel, quint64 frame) const noexcept;
    // Frame `frame` of the frames in use.
    float shownSample(quint64 channel, const Window &window, quint64 frame) const noexcept;
    void copyShown(quint64 channel, const Window &window, std::vector<float> &samples) const;

    const quint64 channels_;
    const quint64 capacity_;
    std::unique_ptr<std::atomic<float>[]> samples_;
    // The window, first frame and count in one word, so that a reader never
    // pairs the start of one block's window with the count of another's.
    std::atomic<quint64> window_{0};
    // Ring writing (the writer's own): where the next frame is appended,
    // and how many appended frames the storage holds.
    quint64 next_ = 0;
    quint64 held_ = 0;
};
