#pragma once

#include <QtGlobal>

/*
    An RMS reading with a ballistic, taken sample by sample so that a
    steady tone reads steadily whatever the block length and however its
    periods fall in the blocks. The squared samples are averaged with a
    short time constant (`integrationTime`); the root of that average goes
    through two equal first-order stages, each stepping toward its input
    by rise or fall, which together leave `amount` of a step from silence
    after `time` seconds (a critically damped movement). The root of the
    mean square lags a step by a mean of (2 - 2 ln 2) integration times
    as it rises and 2 as it falls; the stages are timed that much shorter,
    so the whole reading keeps the rule's times to within a few
    milliseconds (a time shorter than the lag jumps).

    Two stages because one is not enough: a single stage slow enough to
    take 300 ms still passes a 50 Hz tone's ripple (at 100 Hz) at a few
    hundredths of a dB, two at a thousandth; and stepping a reading once
    per block turns what ripple is left into a slow beat with the block
    length. The hold stands the second stage still until `holdTime`
    seconds after its last rise, timed on the caller's clock.

        shown = ZEPRmsFollower(rise, riseTime, fall, fallTime)
                    .valueAfterBlock(state, samples, frames, seconds, {now, holdTime, peakTime});

    Render thread: allocates nothing, takes no lock.
*/
class ZEPRmsFollower
{
public:
    // The mean square's time constant in seconds: short beside any
    // ballistic's rise, long enough that what its root ripples on a 50 Hz
    // tone lowers the reading by only about a hundredth of a dB.
    static constexpr double integrationTime = 0.008;
    static constexpr double riseLag = (2 - 2 * 0.69314718055994531) * integrationTime;
    static constexpr double fallLag = 2 * integrationTime;

    // What is carried from block to block (zero is silence), with the
    // per-sample shares worked out for the last block's numbers.
    struct State
    {
        double meanSquare = 0;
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
    // infinite) leaves the state at the ceiling, from which it falls.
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
