/*
 * Makes pink noise by summing, for each channel, random rows renewed at different rates plus one
 * fresh value per sample. nextSample keeps a channel's rows and running sum, drawing from the one
 * seed that all instances share. initializeForRender has to make the channel records first;
 * without them render writes silence.
 */
#include "processors/ZEPPinkNoiseAudioGenerator.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <atomic>
#include <bit>

ZEP_REGISTER_PROCESSOR(ZEPPinkNoiseAudioGenerator)

namespace {

// Shared by every instance and thread; atomic, so concurrent renders
// interleave their draws instead of racing on the value.
std::atomic<std::uint64_t> pinkNoiseSeed{22222};
// 1 / (10 x 2^23), as a float.
constexpr float pinkNoiseScale = 1.1920929e-08f;

} // namespace

std::int64_t ZEPPinkNoiseAudioGenerator::randomPinkNumber() noexcept
{
    std::uint64_t seed = pinkNoiseSeed.load(std::memory_order_relaxed);
    std::uint64_t next = 0;
    do {
        // A linear congruential step, wrapping modulo 2^64. A failed exchange reloads seed, so the
        // step is worked out again from the current value.
        next = seed * 196314165u + 907633515u;
    } while (!pinkNoiseSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    // The signed shift keeps the top 24 bits: -2^23 to 2^23 - 1.
    return std::int64_t(next) >> 40;
}

std::uint64_t ZEPPinkNoiseAudioGenerator::randomSeed() noexcept
{
    return pinkNoiseSeed.load(std::memory_order_relaxed);
}

bool ZEPPinkNoiseAudioGenerator::initializeForRender(ZEPErrorRef *)
{
    const ZEPAudioConnection *output = outputConnection();
    channels_.assign(output ? output->numberOfChannels() : 0, Channel());
    return true;
}

bool ZEPPinkNoiseAudioGenerator::uninitialize(ZEPErrorRef *)
{
    channels_.clear();
    channels_.shrink_to_fit();
    return true;
}

float ZEPPinkNoiseAudioGenerator::nextSample(Channel &channel) noexcept
{
    channel.index = (channel.index + 1) & indexMask;
    if (channel.index != 0) {
        // The trailing zeros pick the row: odd indices renew row 0, indices 2 and 6 row 1, index 4
        // row 2, so higher rows change more slowly. Index 0 has no set bit and renews none.
        const int row = std::countr_zero(std::uint32_t(channel.index));
        const std::int64_t value = randomPinkNumber();
        // Adding the difference keeps the sum current without adding up all rows for each sample.
        channel.runningSum += value - channel.rows[size_t(row)];
        channel.rows[size_t(row)] = value;
    }
    return float(randomPinkNumber() + channel.runningSum) * pinkNoiseScale;
}

void ZEPPinkNoiseAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &)
{
    const quint64 count = std::min(buffer.numberOfChannels(), quint64(channels_.size()));
    // Channels beyond the records made at initialisation stay silent.
    for (quint64 ch = count; ch < buffer.numberOfChannels(); ++ch)
        buffer.clearChannel(ch);
    for (quint64 frame = 0; frame < buffer.frames(); ++frame)
        for (quint64 ch = 0; ch < count; ++ch)
            buffer.channel(ch)[frame] = nextSample(channels_[ch]);
}
