#pragma once

#include "audio/ZEPKWeightedEnergy.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <memory>

class Bundle;
class ZEPAudioBufferList;

/*
    One bundle's K-weighted, squared, 100 ms-summed signal
    (ZEPKWeightedEnergy), shared by every loudness trace of a meter that
    measures that bundle at that rate: however many traces read it (a
    momentary, a short-term and an integrated history of one bundle), the
    channels are filtered once per block, and each trace only adds up the
    hop sums into its own reading.

    The bundle's channels are taken in ascending order, one channel
    position each, skipping channels the block lacks; channels beyond the
    sixth position are not read. An unavailable bundle is silence.

    Each reader keeps a Cursor: where the stream stood when it last read.
    A reader level with the stream is the first to be handed a new block
    and filters it; a reader the stream has moved past (a sibling took
    this block already) only takes the hops it has not read of the last
    block the stream took, so a trace that was disabled for a while goes
    on from there and never makes the stream take a block twice. The last `keptHops` hop sums are
    kept, far more than a block of the graph holds. A reader starts, and
    starts again after a clear, at the next whole hop.

    Threads: `prepare` allocates (main thread, before any reader has the
    stream). `read` runs on the render thread and `cursorAtNextHop` on the
    main thread, both under the owning meter's traces lock.
*/
class LoudnessHopStream
{
public:
    struct Cursor
    {
        // The stream's frames when the reader last read.
        quint64 frames = 0;
        // The next hop the reader takes.
        quint64 hop = 0;
    };
    static constexpr quint64 keptHops = 64;

    explicit LoudnessHopStream(std::shared_ptr<Bundle> bundle);
    ~LoudnessHopStream();
    LoudnessHopStream(const LoudnessHopStream &) = delete;
    LoudnessHopStream &operator=(const LoudnessHopStream &) = delete;

    // Ready for audio at the rate; false for a rate the measurement cannot
    // take (nothing is measured).
    [[nodiscard]] bool prepare(double sampleRate);
    const std::shared_ptr<Bundle> &bundle() const noexcept { return bundle_; }
    double sampleRate() const noexcept { return sampleRate_; }
    quint64 hopFrames() const noexcept { return energy_.hopFrames(); }

    // A cursor from which a reader takes the hops begun after now.
    Cursor cursorAtNextHop() const noexcept { return {frames_, hops_ + (energy_.isBetweenHops() ? 0 : 1)}; }

    // The block as the reader sees it: `onHop(sum)` with the weighted sum
    // of squares of every hop the reader has not taken, oldest first.
    template <class OnHop>
    void read(const ZEPAudioBufferList &block, Cursor &cursor, OnHop &&onHop) noexcept
    {
        if (cursor.frames == frames_)
            advance(block);
        cursor.frames = frames_;
        const quint64 oldestKept = hops_ > keptHops ? hops_ - keptHops : 0;
        for (quint64 hop = std::max({cursor.hop, firstHopOfBlock_, oldestKept}); hop < hops_; ++hop)
            onHop(hopSums_[hop % keptHops]);
        cursor.hop = std::max(cursor.hop, hops_);
    }

private:
    void advance(const ZEPAudioBufferList &block) noexcept;

    std::shared_ptr<Bundle> bundle_;
    double sampleRate_ = 0;
    ZEPKWeightedEnergy energy_;
    std::array<double, keptHops> hopSums_{};
    quint64 hops_ = 0;
    // The first hop the last block completed (if any).
    quint64 firstHopOfBlock_ = 0;
    quint64 frames_ = 0;
};
