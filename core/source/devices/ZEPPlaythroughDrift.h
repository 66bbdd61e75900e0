#pragma once

#include <QtGlobal>

#include <limits>

/*
    Takes up the drift between a playthrough's input and output clocks: two
    devices that count frames on clocks of their own (a sound card's
    crystal, a server paced by another, the host clock) part by some frames
    a minute, so a reader that keeps its place on the output's clock ends
    up reading frames not yet stored, or falling behind by a whole ring.

    The render thread tells it, at every block, how many frames the newest
    stored input is ahead of the reader (`headroom`). Over windows of
    `windowFrames` rendered frames it averages the headroom, which the
    arrival of input blocks and the threads' waking move around but not
    away; the first window after an alignment is the reference. Once two
    windows in a row found the average more than `tolerance` away from it
    on the same side (one late block cannot do that), the reader owes the
    smaller of the two distances, renewed at every window that still finds
    it away, and slips one frame a block until it is paid: a frame skipped
    where the input ran ahead, one repeated where it fell behind. At one
    frame per block this follows clocks a frame per block apart, far more
    than real clocks are; a frame now and then is nothing a meter shows,
    where a reader that ran out of input lost part of every block.

        drift.restart();                          // at every alignment
        start += drift.slip();                    // -1, 0 or +1
        drift.measure(newest - start, frames);

    Arithmetic only; one thread (the render thread), no allocation.
*/
class ZEPPlaythroughDrift
{
public:
    // Set before the render thread starts.
    void configure(quint64 windowFrames, qint64 tolerance) noexcept;

    // Forgets what was measured: the reader was placed anew.
    void restart() noexcept;

    // How far to move the reader for this block: +1 skips a frame, -1
    // repeats one.
    int slip() noexcept;

    // One rendered block of `frames`, the newest input `headroom` frames
    // ahead of where it read from.
    void measure(qint64 headroom, quint64 frames) noexcept;

    // Frames the reader still has to slip (tests).
    qint64 owed() const noexcept { return owed_; }

private:
    static constexpr qint64 unmeasured = std::numeric_limits<qint64>::min();

    void endWindow() noexcept;
    bool isAway(qint64 deviation) const noexcept { return deviation > tolerance_ || deviation < -tolerance_; }

    quint64 windowFrames_ = 0;
    qint64 tolerance_ = 0;
    qint64 reference_ = unmeasured;
    qint64 headroomSum_ = 0; // headroom times frames, over the window
    quint64 rendered_ = 0;
    qint64 lastDeviation_ = 0;
    qint64 owed_ = 0;
};
