#pragma once

#include <QtGlobal>

#include <optional>

/*
    The rise of a peak reading, taken sample by sample so that it does not
    depend on the block size: every sample whose magnitude is at or above
    the shown value moves it toward that magnitude, leaving
    riseAmount^(sample time / riseTime) of the distance; quieter samples
    leave it alone. The factors compose, so a steady level rises as the
    whole-block rule has it, while a short burst reads the same whatever
    the block size and wherever it falls in the block.

    Only the rise is taken here. A block whose peak stays below the shown
    value, an instant rise (a time of 0) and an empty block are left to the
    caller's whole-block rule, which also holds and falls (its step is
    ZEPBallisticStep's).

        const float peak = buffer.magnitudeOfChannel(0);
        const auto risen = ZEPPeakRise(riseAmount, riseTime)
                               .valueAfterBlock(shown, peak, buffer.channel(0), buffer.frames(), seconds);
        shown = risen ? float(*risen) : wholeBlockRule(shown, peak, seconds);

    Render thread: allocates nothing, takes no lock.
*/
class ZEPPeakRise
{
public:
    // `riseAmount` of the distance is left after `riseTime` seconds.
    ZEPPeakRise(double riseAmount, double riseTime) noexcept : riseAmount_(riseAmount), riseTime_(riseTime) {}

    // The shown value after the block's `frames` samples, lasting
    // `seconds` in all and peaking at `peak` (their largest magnitude),
    // have each taken their step from `shown`; none when the block is the
    // whole-block rule's (see above; also a peak that is not a number).
    std::optional<double> valueAfterBlock(double shown, float peak, const float *samples, quint64 frames,
                                          double seconds) const noexcept;

private:
    static double riseThroughSamples(double shown, const float *samples, quint64 frames, double keep) noexcept;

    double riseAmount_;
    double riseTime_;
};
