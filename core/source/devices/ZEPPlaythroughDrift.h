#pragma once

#include <QtGlobal>

#include <limits>

/*
    Measures the drift between a playthrough's input and output clocks and
    gives the rate at which its reader reads the input: two devices that
    count frames on clocks of their own (a sound card's crystal, a server
    paced by another, the host clock) part by some frames a minute, so a
    reader that kept its place on the output's clock would end up reading
    frames not stored yet, or falling a whole ring behind.

    The render thread tells it, at every block, how many frames the newest
    stored input is ahead of the reader (`headroom`). Over windows of
    `windowFrames` rendered frames it averages the headroom, which the
    arrival of input blocks and the threads' waking move around but not
    away; the first window after an alignment is the reference. While the
    clocks agree the ratio stays exactly 1 (the input is copied as it is).
    Once two windows in a row found the average more than `tolerance` away
    from the reference on the same side (one late block cannot do that),
    a loop takes over: the deviation, smoothed from window to window, sets
    the ratio (input frames read per output frame) in proportion, and its
    sum the drift it has learnt, so the reader comes back to its place and
    stays there at the clocks' own ratio. The loop pulls hard for its first
    windows, then gently, so that the blocks' arrival, which makes the
    average swing by up to half an input block as the two clocks' blocks
    slide past each other, barely moves the ratio: a ratio that swung would
    wobble the pitch of every tone. Each new ratio is reached gradually,
    block by block over the next window.

        drift.restart();                    // at every alignment
        drift.measure(newest - start, frames);
        resampler.render(block, drift.ratio());

    Arithmetic only; one thread (the render thread), no allocation.
*/
class ZEPPlaythroughDrift
{
public:
    // Set before the render thread starts; forgets the drift learnt.
    void configure(quint64 windowFrames, qint64 tolerance, double maximumDeviation) noexcept;

    // Forgets the drift learnt: the clocks may be others.
    void forget() noexcept;
    // Measures a new reference: the reader was placed anew. The drift
    // learnt stays (the clocks are the same).
    void restart() noexcept;

    // One rendered block of `frames`, the newest input `headroom` frames
    // ahead of where it read from.
    void measure(qint64 headroom, quint64 frames) noexcept;

    // Input frames to read per output frame.
    double ratio() const noexcept { return ratio_; }

private:
    static constexpr double unmeasured = std::numeric_limits<double>::lowest();

    void endWindow() noexcept;
    void follow(double deviation) noexcept;
    // Moves the ratio towards its target by `frames` frames' worth.
    void slide(quint64 frames) noexcept;
    bool isAway(double deviation) const noexcept { return deviation > tolerance_ || deviation < -tolerance_; }

    quint64 windowFrames_ = 1;
    double tolerance_ = 0.0;
    double maximumDeviation_ = 0.0;
    double reference_ = unmeasured;
    double headroomSum_ = 0.0; // headroom times frames, over the window
    quint64 rendered_ = 0;
    double lastDeviation_ = 0.0;
    // The loop: windows it ran, the smoothed deviation, the drift learnt.
    quint64 following_ = 0;
    double smoothed_ = 0.0;
    double learnt_ = 0.0;
    // The ratio in use slides to the loop's newest over a window, so that
    // a tone's pitch glides rather than steps.
    double ratio_ = 1.0;
    double target_ = 1.0;
    double slew_ = 0.0;
};
