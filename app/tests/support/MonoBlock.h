#pragma once

#include "audio/ZEPAudioBufferList.h"

#include <algorithm>
#include <memory>
#include <vector>

// A one-channel buffer list holding `samples`, as a meter's analysis gets it.
inline std::shared_ptr<ZEPAudioBufferList> blockOf(const std::vector<float> &samples)
{
    auto block = ZEPAudioBufferList::create(1, samples.size());
    std::copy(samples.begin(), samples.end(), block->channel(0));
    return block;
}
