/*
 * Rearranges six-channel audio into the bundles' 5.1 order, in place. A channel mask becomes a
 * list of speaker positions, which is matched against the wanted order to give a source channel
 * per target. The constructor turns those sources into a list of exchanges, so apply() only swaps
 * samples and needs no spare buffer. Layouts that are not recognised give an empty order, which
 * changes nothing.
 */
#include "audio/ZEPAudioChannelOrder.h"

#include "audio/ZEPAudioBufferList.h"

#include <algorithm>
#include <bit>

namespace {

// The bundles' 5.1: left, right, centre, the surrounds, LFE last.
std::vector<quint32> bundleFiveOneOrder(quint32 surroundLeft, quint32 surroundRight)
{
    using Speaker = ZEPAudioChannelOrder::Speaker;
    return {Speaker::FrontLeft, Speaker::FrontRight, Speaker::FrontCenter,
            surroundLeft,       surroundRight,       Speaker::LowFrequency};
}

} // namespace

// The sources must name each channel exactly once, or the search below finds nothing. For sources
// 0, 1, 2, 4, 5, 3 the exchanges are (3, 4) and then (4, 5).
ZEPAudioChannelOrder::ZEPAudioChannelOrder(std::vector<quint64> sources) : sources_(std::move(sources))
{
    // Where each source channel stands while the exchanges are made.
    std::vector<quint64> standing(sources_.size());
    for (quint64 channel = 0; channel < standing.size(); ++channel)
        standing[channel] = channel;
    for (quint64 target = 0; target < sources_.size(); ++target) {
        // Positions before target are already settled, so the search starts at target.
        const auto found = std::find(standing.begin() + std::ptrdiff_t(target), standing.end(), sources_[target]);
        const auto from = quint64(found - standing.begin());
        if (from == target)
            continue;
        swaps_.emplace_back(target, from);
        std::swap(standing[target], standing[from]);
    }
    if (swaps_.empty())
        sources_.clear();
}

ZEPAudioChannelOrder ZEPAudioChannelOrder::bundleOrderForChannelMask(quint32 mask, quint64 channels)
{
    return bundleOrderForSpeakers(speakersOfChannelMask(mask, channels));
}

ZEPAudioChannelOrder ZEPAudioChannelOrder::bundleOrderForSpeakers(const std::vector<quint32> &speakers)
{
    constexpr quint32 fronts = FrontLeft | FrontRight | FrontCenter | LowFrequency;
    quint32 mask = 0;
    for (const quint32 speaker : speakers)
        mask |= speaker;
    std::vector<quint32> wanted;
    if (mask == (fronts | BackLeft | BackRight))
        wanted = bundleFiveOneOrder(BackLeft, BackRight);
    else if (mask == (fronts | SideLeft | SideRight))
        wanted = bundleFiveOneOrder(SideLeft, SideRight);
    // Six channels of six positions: each position names one channel.
    if (wanted.empty() || speakers.size() != wanted.size())
        return {};
    std::vector<quint64> sources;
    sources.reserve(wanted.size());
    for (const quint32 speaker : wanted) {
        const auto found = std::find(speakers.begin(), speakers.end(), speaker);
        if (found == speakers.end())
            return {}; // a channel named for several positions at once
        sources.push_back(quint64(found - speakers.begin()));
    }
    return ZEPAudioChannelOrder(std::move(sources));
}

std::vector<quint32> ZEPAudioChannelOrder::speakersOfChannelMask(quint32 mask, quint64 channels)
{
    // A mask that names more or fewer positions than there are channels cannot be matched to them;
    // the empty list then leads to an empty order.
    if (quint64(std::popcount(mask)) != channels)
        return {};
    std::vector<quint32> speakers;
    speakers.reserve(channels);
    // Positions come out from the lowest bit up: binary 1100 yields 0100, then 1000.
    for (quint32 rest = mask; rest != 0; rest &= rest - 1)
        speakers.push_back(rest & (~rest + 1)); // the lowest bit left
    return speakers;
}

void ZEPAudioChannelOrder::apply(ZEPAudioBufferList &buffer) const noexcept
{
    if (swaps_.empty() || buffer.numberOfChannels() != sources_.size())
        return;
    const quint64 frames = buffer.frames();
    // The exchanges build on each other and must run in stored order.
    for (const auto &[first, second] : swaps_) {
        float *a = buffer.channel(first);
        float *b = buffer.channel(second);
        std::swap_ranges(a, a + frames, b);
    }
}
