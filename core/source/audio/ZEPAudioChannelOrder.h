#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

class ZEPAudioBufferList;

/*
    Which channel of a source goes to which channel of the graph, for
    sources (files) whose channel order is not the one the meters and the
    player's bundles address. Those take a 5.1 source as left, right,
    centre, left surround, right surround and LFE ("sub") last; WAVE and
    FLAC files, and every source that orders its channels by WAVE's
    channel mask, hold the LFE fourth.

        const auto order = ZEPAudioChannelOrder::bundleOrderForChannelMask(0x3F, 6);
        order.apply(*buffer); // channel 5 now holds the file's channel 3

    Made on the controlling thread (it allocates); `apply` allocates
    nothing and reorders the channels in place, so the disk thread and
    the render may call it.
*/
class ZEPAudioChannelOrder
{
public:
    // The speaker positions of WAVE's channel mask, one bit each.
    enum Speaker : quint32
    {
        FrontLeft = 0x1,
        FrontRight = 0x2,
        FrontCenter = 0x4,
        LowFrequency = 0x8,
        BackLeft = 0x10,
        BackRight = 0x20,
        SideLeft = 0x200,
        SideRight = 0x400,
    };

    // The identity: every channel stays where it is.
    ZEPAudioChannelOrder() = default;

    // The order that brings channels laid out by `mask` (channels in
    // ascending bit order, as WAVE stores them) into the bundles' order.
    // Only 5.1 (back or side surrounds) is reordered; every other layout,
    // and a mask that does not name exactly `channels` positions, stays
    // as it is.
    static ZEPAudioChannelOrder bundleOrderForChannelMask(quint32 mask, quint64 channels);
    // The same for channels whose speakers are named one by one, in the
    // file's order (Speaker values; 0 for one without a position), as
    // Vorbis and CAF's channel layouts give them.
    static ZEPAudioChannelOrder bundleOrderForSpeakers(const std::vector<quint32> &speakers);
    // The speakers of channels laid out by `mask`, in ascending bit order;
    // empty when the mask does not name exactly `channels` positions.
    static std::vector<quint32> speakersOfChannelMask(quint32 mask, quint64 channels);

    bool isIdentity() const noexcept { return swaps_.empty(); }
    // For each channel of the graph, the source channel it takes; empty
    // for the identity.
    const std::vector<quint64> &sources() const noexcept { return sources_; }

    // Moves the buffer's channels into this order (a buffer of another
    // channel count is left alone).
    void apply(ZEPAudioBufferList &buffer) const noexcept;

private:
    explicit ZEPAudioChannelOrder(std::vector<quint64> sources);

    std::vector<quint64> sources_;
    // The exchanges of two channels that, in turn, give the order.
    std::vector<std::pair<quint64, quint64>> swaps_;
};
