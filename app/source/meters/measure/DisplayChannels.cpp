#include "meters/measure/DisplayChannels.h"

#include <algorithm>

DisplayChannels::DisplayChannels(quint64 channels, quint64 capacity)
    : channels_(channels), capacity_(capacity), samples_(std::make_unique<std::atomic<float>[]>(channels * capacity))
{
    clear();
}

void DisplayChannels::setFrames(quint64 frames) noexcept
{
    frames_.store(std::min(frames, capacity_), std::memory_order_release);
}

std::atomic<float> *DisplayChannels::sample(quint64 channel, quint64 frame) const noexcept
{
    return &samples_[channel * capacity_ + frame];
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

void DisplayChannels::clear() noexcept
{
    for (quint64 i = 0; i < channels_ * capacity_; ++i)
        samples_[i].store(0.0f, std::memory_order_relaxed);
    frames_.store(0, std::memory_order_release);
}

float DisplayChannels::value(quint64 channel, quint64 frame) const noexcept
{
    if (channel >= channels_ || frame >= frames())
        return 0.0f;
    return sample(channel, frame)->load(std::memory_order_relaxed);
}

void DisplayChannels::copyChannel(quint64 channel, std::vector<float> &samples) const
{
    samples.clear();
    if (channel >= channels_)
        return;
    const quint64 count = frames();
    samples.resize(count);
    for (quint64 frame = 0; frame < count; ++frame)
        samples[frame] = sample(channel, frame)->load(std::memory_order_relaxed);
}

QVariantList DisplayChannels::variantChannels() const
{
    QVariantList channels;
    std::vector<float> samples;
    for (quint64 channel = 0; channel < channels_; ++channel) {
        copyChannel(channel, samples);
        QVariantList values;
        values.reserve(qsizetype(samples.size()));
        for (float sample : samples)
            values.append(double(sample));
        channels.append(QVariant(values));
    }
    return channels;
}
