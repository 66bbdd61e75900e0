#pragma once

#include "audio/ZEPKWeighting.h"
#include "audio/ZEPLoudnessGate.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <span>

/*
    Loudness after ITU-R BS.1770, measured every 100 ms (the hop) over a
    sliding window: momentary (400 ms), short-term (3 s) or integrated
    (gated 400 ms blocks since the last clear, ZEPLoudnessGate). Up to six
    channel positions are K-weighted (ZEPKWeighting, single precision) and
    summed with the weights 1, 1, 1, 1.41, 1.41; the sixth position (the
    sub of a surround bundle) is filtered but never counts.

    The result is published in LU: the loudness in LUFS plus 23, never
    below -73 LU for a window of silence; -96 LU stands for nothing
    measured yet. The integrated value shows from the first step after a
    change to it (the blocks counted before, if any) and holds through
    pauses below -70 LUFS.

    Each hop's weighted sum of squares is kept (in double precision), so a
    step adds up 4 or 30 hop sums instead of the whole window; the window
    is a whole number of hops, as the reference meters take it. Before a
    window is full after preparing, a clear or a change of measurement, its
    unfilled part counts as silence; an integrated block counts only once
    it is complete.

    `prepare` allocates (main thread, graph stopped). `analyze`, `clear`
    and `restartWindow` allocate nothing; the owner serialises them (a
    meter trace's lock, a processor's render).
*/
class ZEPLoudnessMeasurement
{
public:
    enum class Kind
    {
        Momentary,
        ShortTerm,
        Integrated
    };

    static constexpr quint64 maximumPositions = 6;
    static constexpr float nothingMeasured = -96;
    static constexpr double silenceFloor = -96;
    static constexpr double offsetToLU = 23;
    static constexpr quint64 momentaryHops = 4;
    static constexpr quint64 shortTermHops = 30;

    // Ready for audio at the rate, K-weighted by the design; false for a
    // rate below 10 Hz or that is not finite (nothing is then measured).
    [[nodiscard]] bool prepare(double sampleRate, ZEPKWeighting::Design design = ZEPKWeighting::standardDesign);
    void release() noexcept;
    bool isPrepared() const noexcept { return hopFrames_ > 0; }
    quint64 hopFrames() const noexcept { return hopFrames_; }

    // Measures a block: the positions' samples (at most six are used),
    // `frames` each; `afterStep` runs after every 100 ms step. Render thread.
    template <class AfterStep>
    void analyze(std::span<const float *const> positions, quint64 frames, Kind kind, AfterStep &&afterStep) noexcept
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
                step(kind);
                hopCursor_ = 0;
                afterStep();
            }
        }
    }
    void analyze(std::span<const float *const> positions, quint64 frames, Kind kind) noexcept
    {
        analyze(positions, frames, kind, [] {});
    }

    // The working result in LU.
    float value() const noexcept { return value_; }
    // Forgets everything: filters, window, integrated blocks, value.
    void clear() noexcept;
    // Empties the window for a change of measurement; the hop keeps its
    // phase and the integrated blocks stay.
    void restartWindow() noexcept;
    // The integrated blocks counted since the last clear.
    quint64 countOfIntegratedBlocks() const noexcept { return gate_.countOfBlocks(); }

    static constexpr std::array<double, maximumPositions> weights{1.0, 1.0, 1.0, 1.41, 1.41, 0.0};

private:
    struct FilterState
    {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    struct PositionState
    {
        FilterState shelf, highpass;
    };

    void accumulate(std::span<const float *const> positions, quint64 offset, quint64 frames) noexcept;
    double filterAndSquare(PositionState &state, const float *samples, quint64 frames) noexcept;
    void step(Kind kind) noexcept;
    double windowEnergy(quint64 hops) const noexcept;

    ZEPKWeighting::Coefficients coefficients_;
    std::array<PositionState, maximumPositions> positions_{};
    quint64 hopFrames_ = 0;
    quint64 hopCursor_ = 0;
    double hopSum_ = 0;
    // The weighted sums of squares of the last hops, newest at hopIndex_ - 1.
    std::array<double, shortTermHops> hopSums_{};
    quint64 hopIndex_ = 0;
    quint64 hopsInWindow_ = 0;
    ZEPLoudnessGate gate_;
    float value_ = nothingMeasured;
};
