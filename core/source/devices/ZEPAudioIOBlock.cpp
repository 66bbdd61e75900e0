/*
 * Keeps all channels in one vector, maxFrames_ samples apart, and points the AudioBufferList
 * entries into it; between prepares only byte sizes and samples change.
 */
#include "devices/ZEPAudioIOBlock.h"

#include <algorithm>

bool ZEPAudioIOBlock::prepare(quint32 channels, quint32 maxFrames)
{
    channels_ = channels;
    maxFrames_ = maxFrames;
    samples_.assign(std::size_t(channels) * maxFrames, 0.0f);
    record_ = ZEPMakeAudioBufferList(channels);
    if (!record_) {
        // Zero channels make list() return null and keep setFrames off the missing record.
        channels_ = maxFrames_ = 0;
        return false;
    }
    for (quint32 index = 0; index < channels; ++index) {
        record_->mBuffers[index].mNumberChannels = 1;
        record_->mBuffers[index].mData = channel(index);
    }
    setFrames(maxFrames);
    return true;
}

void ZEPAudioIOBlock::setFrames(quint32 frames) noexcept
{
    // The cap keeps a buffer from reaching into the next channel; 256 frames give 1024 bytes each.
    frames_ = std::min(frames, maxFrames_);
    for (quint32 index = 0; index < channels_; ++index)
        record_->mBuffers[index].mDataByteSize = frames_ * quint32(sizeof(float));
}

void ZEPAudioIOBlock::clear() noexcept
{
    std::fill(samples_.begin(), samples_.end(), 0.0f);
}

AudioBufferList *ZEPAudioIOBlock::list() noexcept
{
    return channels_ == 0 ? nullptr : record_.get();
}
