#pragma once

#include "audio/ZEPKWeighting.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

/*
    The part of a loudness measurement that touches every sample: up to
    six channel positions K-weighted (ZEPKWeighting), squared and summed
    with the weights 1, 1, 1, 1.41, 1.41 over each 100 ms hop. The sixth
    position (the sub of a surround bundle) never counts, so it is not
    filtered. What is left of a measurement (windows, gating) works on the
    hop sums alone, so several readings of one signal can share them.

    The two stages run in single precision as direct form I, the oldest
    feedback term first, so the only chain from one sample to the next is
    one multiply and one subtraction per stage; the squares are summed in
    double precision. Positions are filtered four at a time, one lane of a
    vector each, in one pass over the frames.

    `prepare` allocates (main thread, graph stopped). `analyze` and
    `clear` allocate nothing; the owner serialises them.
*/
class ZEPKWeightedEnergy
{
public:
    static constexpr quint64 maximumPositions = 6;
    static constexpr std::array<double, maximumPositions> weights{1.0, 1.0, 1.0, 1.41, 1.41, 0.0};

    // Ready for audio at the rate, K-weighted by the design; false for a
    // rate below 10 Hz or that is not finite (nothing is then measured).
    [[nodiscard]] bool prepare(double sampleRate, ZEPKWeighting::Design design = ZEPKWeighting::standardDesign);
    void release() noexcept;
    bool isPrepared() const noexcept { return hopFrames_ > 0; }
    quint64 hopFrames() const noexcept { return hopFrames_; }
    // No hop has been begun: the next frame starts one.
    bool isBetweenHops() const noexcept { return hopCursor_ == 0; }

    // Filters and sums a block: the positions' samples (null for a
    // position without a channel; at most six are read), `frames` each;
    // `onHop(sum)` runs with the weighted sum of squares of every hop
    // completed. Render thread.
    template <class OnHop>
    void analyze(std::span<const float *const> positions, quint64 frames, OnHop &&onHop) noexcept
    {
        if (!isPrepared())
            return;
        quint64 offset = 0;
        while (offset < frames) {
            const quint64 chunk = std::min(frames - offset, hopFrames_ - hopCursor_);
            accumulate(positions, offset, chunk);
            offset += chunk;
            hopCursor_ += chunk;
            if (hopCursor_ == hopFrames_) {
                const double sum = hopSum_;
                hopSum_ = 0;
                hopCursor_ = 0;
                onHop(sum);
            }
        }
    }

    // Forgets the filters' memory and the hop begun.
    void clear() noexcept;

private:
    static constexpr size_t lanes = 4;
    static constexpr size_t groups = 2;
    using Lanes = float __attribute__((vector_size(lanes * sizeof(float))));
    struct StageState
    {
        Lanes x1{}, x2{}, y1{}, y2{};
    };
    struct GroupState
    {
        StageState shelf, highpass;
    };
    using LaneSamples = std::array<const float *, lanes>;
    using LaneSums = std::array<double, lanes>;

    void accumulate(std::span<const float *const> positions, quint64 offset, quint64 frames) noexcept;
    template <size_t Count>
    LaneSums filterAndSquare(GroupState &state, const LaneSamples &samples, quint64 frames) const noexcept;
    LaneSums filterGroup(GroupState &state, const LaneSamples &samples, size_t count, quint64 frames) const noexcept;

    ZEPKWeighting::Coefficients coefficients_;
    std::array<GroupState, groups> groups_{};
    // Read in place of a position without a channel.
    std::vector<float> silence_;
    quint64 hopFrames_ = 0;
    quint64 hopCursor_ = 0;
    double hopSum_ = 0;
};
