/*
 * Serves audio straight from a byte array held in memory. Both reads go through copy(), which
 * turns the requested seconds into sample frames and expects the lock to be held already. getAudio
 * waits for that lock, while renderAudio tries it once and returns false, with the buffer
 * untouched, when another thread has it.
 */
#include "arrangement/ZEPAudioArrangementDataAsset.h"

#include <algorithm>
#include <cstring>

QByteArray ZEPAudioArrangementDataAsset::data() const
{
    const std::lock_guard<std::mutex> locked(lock_);
    return data_;
}

void ZEPAudioArrangementDataAsset::setData(const QByteArray &data)
{
    const std::lock_guard<std::mutex> locked(lock_);
    data_ = data;
}

quint64 ZEPAudioArrangementDataAsset::numberOfFrames() const
{
    const std::lock_guard<std::mutex> locked(lock_);
    return quint64(data_.size()) / sizeof(float);
}

double ZEPAudioArrangementDataAsset::length() const
{
    // A rate of 0 (an asset not set up yet) has no length, not a division by zero.
    return sampleRate_ > 0.0 ? double(numberOfFrames()) / sampleRate_ : 0.0;
}

bool ZEPAudioArrangementDataAsset::getAudio(std::span<float> buffer, _NSDoubleRange range, ZEPErrorRef *)
{
    const std::lock_guard<std::mutex> locked(lock_);
    copy(buffer, range);
    return true;
}

bool ZEPAudioArrangementDataAsset::renderAudio(std::span<float> buffer, _NSDoubleRange range,
                                               std::span<std::byte>) noexcept
{
    const std::unique_lock<std::mutex> locked(lock_, std::try_to_lock);
    if (!locked.owns_lock())
        return false;
    copy(buffer, range);
    return true;
}

void ZEPAudioArrangementDataAsset::copy(std::span<float> buffer, _NSDoubleRange range) const noexcept
{
    // Counted here because numberOfFrames() would lock the non-recursive mutex a second time.
    // Bytes short of a whole sample are dropped: 10 bytes make 2 frames.
    const quint64 frames = quint64(data_.size()) / sizeof(float);
    const Placement placed = placement(range, sampleRate_, frames, buffer.size());
    if (placed.afterEnd) {
        std::fill_n(buffer.begin(), placed.zeros, 0.0f);
        return;
    }
    if (placed.count == 0)
        return;
    std::memcpy(buffer.data() + placed.lead, data_.constData() + placed.start * sizeof(float),
                placed.count * sizeof(float));
}
