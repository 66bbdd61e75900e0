#pragma once

#include "audio/ZEPBufferList.h"

#include <cstddef>
#include <vector>

/*
    The block an I/O thread hands to the device's procedures: one mono
    float buffer per channel behind an AudioBufferList record. Made once
    when the device starts, for the largest block it may run; per block only
    the frame count changes, so the I/O thread allocates nothing.

    prepare: any thread, before the I/O thread starts. The rest: the I/O
    thread that owns the block.
*/
class ZEPAudioIOBlock
{
public:
    // Makes room for `channels` buffers of `maxFrames` frames, all zero;
    // false when the memory cannot be had.
    bool prepare(quint32 channels, quint32 maxFrames);

    // Sets every buffer's size to `frames` (capped at the capacity).
    void setFrames(quint32 frames) noexcept;
    void clear() noexcept;

    quint32 channels() const noexcept { return channels_; }
    quint32 frames() const noexcept { return frames_; }
    quint32 maxFrames() const noexcept { return maxFrames_; }
    float *channel(quint32 index) noexcept { return samples_.data() + std::size_t(index) * maxFrames_; }

    // The record, or null when the block has no channels (the direction
    // is absent).
    AudioBufferList *list() noexcept;

private:
    quint32 channels_ = 0;
    quint32 frames_ = 0;
    quint32 maxFrames_ = 0;
    std::vector<float> samples_;
    ZEPAudioBufferListRecord record_;
};
