#pragma once

#include <QtGlobal>

#include <array>

/*
    An RMS reading with a ballistic, taken sample by sample so that a
    steady tone reads steadily whatever the block length and however its
    periods fall in the blocks, and reads its RMS whatever the ballistic.

    The squared samples are averaged through `integrationStages` equal
    first-order stages of `integrationTime`. A sine's square ripples at
    twice its frequency, and a ballistic that rises faster than it falls
    reads the crests of what ripple is left; four stages of 4.5 ms pass a
    50 Hz tone's ripple at 1.2 %, so every ballistic reads a steady sine
    from 50 Hz up within 0.06 dB of its RMS (40 Hz within 0.12 dB). That
    is what a reading of low tones can rise by: from silence a tone reads
    within 1 dB after 25 ms and within 0.1 dB after 41 ms, however short
    the ballistic's rise.

    The root of that mean square goes through two equal first-order
    stages, each stepping toward its input by rise or fall, which together
    leave `amount` of a step from silence after `time` seconds (a
    critically damped movement, whose second stage also smooths what
    ripple is left, so that stepping a reading once per block leaves no
    slow beat with the block length). The root of the mean square lags a
    step by a mean of `riseLag` as it rises and `fallLag` as it falls; the
    stages are timed that much shorter, so the whole reading keeps the
    rule's times to within a few milliseconds (a time shorter than the lag
    jumps). The hold stands the second stage still until `holdTime`
    seconds after its last rise, timed on the caller's clock.

        shown = ZEPRmsFollower(rise, riseTime, fall, fallTime)
                    .valueAfterBlock(state, samples, frames, seconds, {now, holdTime, peakTime});

    Render thread: allocates nothing, takes no lock.
*/
class ZEPRmsFollower
{
public:
    // The mean square's stages and the time constant of each, in seconds.
    static constexpr int integrationStages = 4;
    static constexpr double integrationTime = 0.0045;
    // The mean lag of the root of the stages' step, in stage times: the
    // integrals of 1 - sqrt(P(t)) as it rises and sqrt(1 - P(t)) as it
    // falls, P being the stages' step from silence (worked out numerically).
    static constexpr double riseLag = 2.9418934 * integrationTime;
    static constexpr double fallLag = 5.7367875 * integrationTime;

    // What is carried from block to block (zero is silence), with the
    // per-sample shares worked out for the last block's numbers.
    struct State
    {
        std::array<double, integrationStages> meanSquare{};
        double inner = 0;
        double shown = 0;
        double sampleSeconds = -1;
        double riseAmount = -1;
        double riseTime = -1;
        double fallAmount = -1;
        double fallTime = -1;
        double integrationTake = 1;
        double riseTake = 1;
        double fallTake = 1;
    };

    // The hold: the block ends at `now` (seconds of the caller's clock); a
    // rise sets `peakTime` to its sample's time.
    struct Hold
    {
        double now;
        double holdTime;
        double &peakTime;
    };

    ZEPRmsFollower(double riseAmount, double riseTime, double fallAmount, double fallTime) noexcept
        : riseAmount_(riseAmount), riseTime_(riseTime), fallAmount_(fallAmount), fallTime_(fallTime)
    {
    }

    // The RMS shown after the block's `frames` samples, lasting `seconds`
    // in all, capped at `ceiling`; a sample that is not a number (or is
    // infinite) leaves the state at the ceiling, from which it falls as
    // after an overload (held first, when the hold has a time).
    double valueAfterBlock(State &state, const float *samples, quint64 frames, double seconds, Hold hold,
                           double ceiling = 1.0) const noexcept;

    // The share of the distance one stage takes in `sampleSeconds` so that
    // two leave `amount` of a step after `time` seconds: 1 (a jump) for a
    // time or an amount of 0, 0 for an amount of 1 or more.
    static double stageTake(double amount, double time, double sampleSeconds) noexcept;

private:
    void updateShares(State &state, double sampleSeconds) const noexcept;

    double riseAmount_;
    double riseTime_;
    double fallAmount_;
    double fallTime_;
};
