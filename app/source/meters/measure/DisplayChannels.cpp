/*
 * Hands samples from a writing thread to readers without a lock: the samples are atomic floats in
 * one flat block, and one packed atomic word says which frames are in use. The writer stores
 * samples first and publishes the window last, with release; readers load the window with acquire
 * and then the samples it names. `write` fills from storage frame 0 and goes with `setFrames`,
 * while `append` for each channel and then one `advance` use the storage as a ring.
 */
#include "meters/measure/DisplayChannels.h"

#include <algorithm>
#include <limits>

namespace {

// The window's two halves: the first frame above, the count below.
constexpr int displayWindowShift = 32;
// Also the mask for the word's lower half. The capacity is capped to it, so that a first frame and
// a count each fit in 32 bits.
constexpr quint64 displayLargestCapacity = std::numeric_limits<quint32>::max();

} // namespace

DisplayChannels::DisplayChannels(quint64 channels, quint64 capacity)
    : channels_(channels),
      capacity_(std::min(capacity, displayLargestCapacity)),
      samples_(std::make_unique<std::atomic<float>[]>(channels * capacity_))
{
    clear();
}

DisplayChannels::Window DisplayChannels::shown() const noexcept
{
    const quint64 word = window_.load(std::memory_order_acquire);
    return {word >> displayWindowShift, word & displayLargestCapacity};
}

void DisplayChannels::show(Window window) noexcept
{
    // First frame 5 with 3 frames becomes 5 * 2^32 + 3; in `shown` the shift gives back 5 and the
    // mask 3.
    window_.store(window.first << displayWindowShift | window.frames, std::memory_order_release);
}

void DisplayChannels::setFrames(quint64 frames) noexcept
{
    show({0, std::min(frames, capacity_)});
}

std::atomic<float> *DisplayChannels::sample(quint64 channel, quint64 frame) const noexcept
{
    // Channels lie one after another: with a capacity of 100, frame 7 of channel 2 is at 207.
    // Nothing is checked here, so callers keep both indexes in range.
    return &samples_[channel * capacity_ + frame];
}

float DisplayChannels::shownSample(quint64 channel, const Window &window, quint64 frame) const noexcept
{
    quint64 at = window.first + frame;
    // One subtraction is enough, since the first frame is below the capacity and `frame` below the
    // count. With a capacity of 10, first 8 and frame 3 give 11, which wraps to 1.
    if (at >= capacity_)
        at -= capacity_;
    return sample(channel, at)->load(std::memory_order_relaxed);
}

void DisplayChannels::write(quint64 channel, const float *samples, quint64 frames) noexcept
{
    if (channel >= channels_)
        return;
    const quint64 count = std::min(frames, capacity_);
    std::atomic<float> *shown = sample(channel, 0);
    for (quint64 frame = 0; frame < count; ++frame)
        shown[frame].store(samples[frame], std::memory_order_relaxed);
}

void DisplayChannels::append(quint64 channel, const float *samples, quint64 frames) noexcept
{
    if (channel >= channels_ || capacity_ == 0)
        return;
    const quint64 count = std::min(frames, capacity_);
    // The last `count` samples, if there are more than the ring holds.
    const float *from = samples + (frames - count);
    // A copy, so that every channel of the block starts at the same place; `next_` moves once, in
    // `advance`.
    quint64 at = next_;
    for (quint64 frame = 0; frame < count; ++frame) {
        sample(channel, at)->store(from[frame], std::memory_order_relaxed);
        if (++at == capacity_)
            at = 0;
    }
}

void DisplayChannels::advance(quint64 frames, quint64 shown) noexcept
{
    if (capacity_ == 0)
        return;
    // Capped as in `append`, so both move alike: 12 frames in a ring of 10 write 10 and bring
    // `next_` back to where it was.
    const quint64 count = std::min(frames, capacity_);
    next_ = (next_ + count) % capacity_;
    held_ = std::min(held_ + count, capacity_);
    const quint64 inUse = std::min(held_, shown);
    // Adding the capacity first keeps the unsigned difference from going below zero. With a
    // capacity of 10, `next_` at 3 and 5 frames in use, the oldest is at 8 and the window covers
    // 8, 9, 0, 1, 2.
    show({(next_ + capacity_ - inUse) % capacity_, inUse});
}

void DisplayChannels::clear() noexcept
{
    for (quint64 i = 0; i < channels_ * capacity_; ++i)
        samples_[i].store(0.0f, std::memory_order_relaxed);
    next_ = 0;
    held_ = 0;
    show({});
}

float DisplayChannels::value(quint64 channel, quint64 frame) const noexcept
{
    // Loaded once, so the frame is checked against the same window it is then read from.
    const Window window = shown();
    if (channel >= channels_ || frame >= window.frames)
        return 0.0f;
    return shownSample(channel, window, frame);
}

void DisplayChannels::copyShown(quint64 channel, const Window &window, std::vector<float> &samples) const
{
    samples.resize(window.frames);
    if (window.frames == 0)
        return;
    // Two runs, each in storage order: from the oldest frame towards the
    // storage's end, then on from its start.
    const quint64 beforeWrap = std::min(window.frames, capacity_ - window.first);
    const std::atomic<float> *oldest = sample(channel, window.first);
    for (quint64 frame = 0; frame < beforeWrap; ++frame)
        samples[frame] = oldest[frame].load(std::memory_order_relaxed);
    const std::atomic<float> *wrapped = sample(channel, 0);
    for (quint64 frame = beforeWrap; frame < window.frames; ++frame)
        samples[frame] = wrapped[frame - beforeWrap].load(std::memory_order_relaxed);
}

void DisplayChannels::copyChannel(quint64 channel, std::vector<float> &samples) const
{
    samples.clear();
    if (channel < channels_)
        copyShown(channel, shown(), samples);
}

void DisplayChannels::copyChannels(std::vector<std::vector<float>> &channels) const
{
    const Window window = shown();
    channels.resize(channels_);
    for (quint64 channel = 0; channel < channels_; ++channel)
        copyShown(channel, window, channels[channel]);
}

QVariantList DisplayChannels::variantChannels() const
{
    std::vector<std::vector<float>> samples;
    copyChannels(samples);
    QVariantList channels;
    for (const std::vector<float> &channel : samples) {
        QVariantList values;
        values.reserve(qsizetype(channel.size()));
        for (float sample : channel)
            values.append(double(sample));
        // Wrapped in a QVariant because appending the bare list would join its values to the outer
        // list instead of nesting it.
        channels.append(QVariant(values));
    }
    return channels;
}
