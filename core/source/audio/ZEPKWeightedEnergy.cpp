/*
 * Filters blocks of up to five channels through the two K-weighting stages and adds their weighted
 * squares to a running hop sum. prepare must succeed first: it fetches the coefficients, sizes the
 * hop and the silent buffer and clears the state. analyze then hands accumulate chunks that never
 * cross the end of a hop; accumulate splits the positions into groups of four lanes, and
 * filterGroup picks the loop compiled for the number of lanes in use. Filter memory lives on in
 * groups_ between chunks and hops, while hopSum_ starts again with each hop.
 */
#include "audio/ZEPKWeightedEnergy.h"

#include <cmath>
#include <utility>

namespace {
// Below this rate a 100 ms hop holds no whole frame.
constexpr double lowestRate = 10;
constexpr double hopSeconds = 0.1;
} // namespace

bool ZEPKWeightedEnergy::prepare(double sampleRate, ZEPKWeighting::Design design)
{
    // Releasing first means that a refused rate or a null design leaves the object unprepared, so
    // analyze returns at once.
    release();
    if (!std::isfinite(sampleRate) || sampleRate < lowestRate || !design)
        return false;
    coefficients_ = design(sampleRate);
    // Truncated to whole frames: 48000 Hz gives 4800, 11025 Hz gives 1102.
    hopFrames_ = quint64(sampleRate * hopSeconds);
    // One hop of zeros is enough, as a chunk is never longer than a hop and silence is read from
    // its start, without the offset.
    silence_.assign(size_t(hopFrames_), 0.0f);
    clear();
    return true;
}

void ZEPKWeightedEnergy::release() noexcept
{
    hopFrames_ = 0;
    silence_ = {};
    clear();
}

void ZEPKWeightedEnergy::clear() noexcept
{
    groups_ = {};
    hopCursor_ = 0;
    hopSum_ = 0;
}

void ZEPKWeightedEnergy::accumulate(std::span<const float *const> positions, quint64 offset, quint64 frames) noexcept
{
    // The sub's position weighs nothing: it is not filtered at all.
    const size_t count = std::min(positions.size(), size_t(maximumPositions - 1));
    for (size_t group = 0; group * lanes < count; ++group) {
        LaneSamples samples{};
        size_t used = 0;
        for (size_t lane = 0; lane < lanes; ++lane) {
            const size_t position = group * lanes + lane;
            const bool present = position < count && positions[position];
            samples[lane] = present ? positions[position] + offset : silence_.data();
            // used reaches to the last present lane: with positions 0 and 2 it is 3, and lane 1
            // runs on silence.
            if (present)
                used = lane + 1;
        }
        // A group without channels keeps its filters as they were.
        if (used == 0)
            continue;
        const LaneSums sums = filterGroup(groups_[group], samples, used, frames);
        // An absent lane's filter can still ring from earlier audio, so its sum is left out.
        for (size_t lane = 0; lane < used; ++lane)
            if (positions[group * lanes + lane])
                hopSum_ += weights[group * lanes + lane] * sums[lane];
    }
}

ZEPKWeightedEnergy::LaneSums ZEPKWeightedEnergy::filterGroup(GroupState &state, const LaneSamples &samples,
                                                             size_t count, quint64 frames) const noexcept
{
    switch (count) {
    case 1:
        return filterAndSquare<1>(state, samples, frames);
    case 2:
        return filterAndSquare<2>(state, samples, frames);
    case 3:
        return filterAndSquare<3>(state, samples, frames);
    default:
        return filterAndSquare<4>(state, samples, frames);
    }
}

namespace {

template <class Lanes, class Samples, size_t... Lane>
Lanes gather(const Samples &samples, quint64 frame, std::index_sequence<Lane...>) noexcept
{
    Lanes x{};
    ((x[Lane] = samples[Lane][frame]), ...);
    return x;
}

} // namespace

template <size_t Count>
ZEPKWeightedEnergy::LaneSums ZEPKWeightedEnergy::filterAndSquare(GroupState &state, const LaneSamples &samples,
                                                                 quint64 frames) const noexcept
{
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));
    const ZEPKWeighting::Stage &s = coefficients_.shelf;
    const ZEPKWeighting::Stage &h = coefficients_.highpass;
    const Lanes sb0 = Lanes{} + s.b0, sb1 = Lanes{} + s.b1, sb2 = Lanes{} + s.b2;
    const Lanes sa1 = Lanes{} + s.a1, sa2 = Lanes{} + s.a2;
    const Lanes hb0 = Lanes{} + h.b0, hb1 = Lanes{} + h.b1, hb2 = Lanes{} + h.b2;
    const Lanes ha1 = Lanes{} + h.a1, ha2 = Lanes{} + h.a2;
    StageState a = state.shelf;
    StageState b = state.highpass;
    Pair low{};
    Pair high{};
    for (quint64 i = 0; i < frames; ++i) {
        const Lanes x = gather<Lanes>(samples, i, std::make_index_sequence<Count>());
        // The newest output enters last: everything before it is off the
        // sample-to-sample chain.
        const Lanes y = sb0 * x + sb1 * a.x1 + sb2 * a.x2 - sa2 * a.y2 - sa1 * a.y1;
        // Shifted oldest first, or x1 would be lost before x2 takes it.
        a.x2 = a.x1;
        a.x1 = x;
        a.y2 = a.y1;
        a.y1 = y;
        const Lanes z = hb0 * y + hb1 * b.x1 + hb2 * b.x2 - ha2 * b.y2 - ha1 * b.y1;
        b.x2 = b.x1;
        b.x1 = y;
        b.y2 = b.y1;
        b.y1 = z;
        // Widened before squaring, so that small squares are not rounded away in a long sum.
        const Pair first{double(z[0]), double(z[1])};
        low += first * first;
        if constexpr (Count > 2) {
            const Pair second{double(z[2]), double(z[3])};
            high += second * second;
        }
    }
    // Written back so that the next chunk goes on without a break in the filters.
    state.shelf = a;
    state.highpass = b;
    return {low[0], low[1], high[0], high[1]};
}
