#include "units/ZEPRTPJitterBuffer.h"

#include <algorithm>
#include <cstring>

void ZEPRTPJitterBuffer::prepare(quint32 channels, quint32 capacityFrames)
{
    channels_ = channels;
    capacity_ = capacityFrames;
    samples_.assign(std::size_t(channels) * capacityFrames, 0.0f);
    writeCount_.store(0);
    readCount_.store(0);
    underruns_.store(0);
    playing_ = refilling_ = false;
    leastDepth_.store(0);
}

void ZEPRTPJitterBuffer::release()
{
    samples_ = {};
    channels_ = 0;
    capacity_ = 0;
}

quint32 ZEPRTPJitterBuffer::depth() const noexcept
{
    const quint32 wanted =
        std::max(chosenDepth_.load(std::memory_order_relaxed), leastDepth_.load(std::memory_order_relaxed));
    return std::min(wanted, capacity_ / 3);
}

quint32 ZEPRTPJitterBuffer::queuedFrames() const noexcept
{
    return quint32(writeCount_.load(std::memory_order_acquire) - readCount_.load(std::memory_order_acquire));
}

template <class Fill>
quint32 ZEPRTPJitterBuffer::append(quint32 frames, Fill fill) noexcept
{
    if (capacity_ == 0)
        return 0;
    const quint64 written = writeCount_.load(std::memory_order_relaxed);
    const quint32 room = capacity_ - quint32(written - readCount_.load(std::memory_order_acquire));
    const quint32 count = std::min(frames, room);
    for (quint32 i = 0; i < count; ++i)
        fill(i, &samples_[std::size_t((written + i) % capacity_) * channels_]);
    writeCount_.store(written + count, std::memory_order_release);
    return count;
}

quint32 ZEPRTPJitterBuffer::write(const float *interleaved, quint32 frames) noexcept
{
    return append(frames, [&](quint32 i, float *frame) {
        std::memcpy(frame, interleaved + std::size_t(i) * channels_, channels_ * sizeof(float));
    });
}

quint32 ZEPRTPJitterBuffer::writeSilence(quint32 frames) noexcept
{
    return append(frames, [&](quint32, float *frame) { std::fill_n(frame, channels_, 0.0f); });
}

void ZEPRTPJitterBuffer::clear() noexcept
{
    readCount_.store(writeCount_.load(std::memory_order_acquire), std::memory_order_release);
    playing_ = false;
    refilling_ = false;
}

void ZEPRTPJitterBuffer::read(AudioBufferList &data, quint32 frames) noexcept
{
    // The depth is the margin beyond the block being read, so a depth
    // shorter than the block (1 ms packets, 10 ms blocks) still plays.
    const quint32 depthInUse = depth();
    const quint32 margin = depthInUse + frames;
    quint32 queued = queuedFrames();
    if (!playing_ && queued >= std::max<quint32>(margin, 1))
        playing_ = true;
    quint64 position = readCount_.load(std::memory_order_relaxed);
    if (playing_ && queued > margin + 2 * depthInUse + frames) {
        // Too much piled up: skip to the margin.
        position += queued - margin;
        queued = margin;
    }
    const quint32 available = playing_ ? std::min(queued, frames) : 0;
    for (quint32 c = 0; c < data.mNumberBuffers; ++c) {
        auto *out = static_cast<float *>(data.mBuffers[c].mData);
        for (quint32 i = 0; i < available; ++i)
            out[i] = c < channels_ ? samples_[std::size_t((position + i) % capacity_) * channels_ + c] : 0.0f;
        std::fill(out + available, out + frames, 0.0f);
    }
    readCount_.store(position + available, std::memory_order_release);
    quint32 silent = 0;
    if (playing_ && available < frames) {
        playing_ = false;
        refilling_ = true;
        underruns_.fetch_add(1, std::memory_order_relaxed);
        silent = frames - available;
    } else if (refilling_) {
        refilling_ = !playing_;
        silent = refilling_ && queued > 0 ? frames : 0;
    }
    dry_.count(frames, silent);
}
