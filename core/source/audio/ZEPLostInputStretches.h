#pragma once

#include <QtGlobal>

#include <atomic>

/*
    Stretches of lost input on a real-time hand-over, counted on the render
    thread and read on any other thread, which tells of them (the render
    thread never logs). A stretch begins with the first block that lacks
    input and ends once `quietFrames` frames in a row came whole; only then
    is it published, so a loaded machine that loses a few blocks every
    second is told of once, when it is over, with what it cost:

        lost.count(block.frames(), framesNotDelivered);   // render thread
        const auto last = lost.lastEnded();               // any thread
        if (last.ended > told) log(last.lostFrames, last.spanFrames);

    The frames lost so far, the stretch going on included, are published
    at every block that lost some, for a reader that must not wait for a
    stretch to end. Nothing allocates or locks; a reader retries while the
    render thread publishes a stretch (a sequence count).
*/
class ZEPLostInputStretches
{
public:
    struct Stretch
    {
        quint64 ended = 0; // stretches ended so far, this one included
        quint64 lostFrames = 0; // frames lost in this stretch
        quint64 spanFrames = 0; // from its first block that lacked input to its last
        quint64 totalLostFrames = 0; // in every stretch ended so far
    };

    // Frames in a row that must come whole to end a stretch; set before
    // the render thread counts.
    void setQuietFrames(quint64 frames) noexcept { quietFrames_ = frames; }

    // Render thread: one block of `frames`, of which `lost` did not come
    // from the input.
    void count(quint64 frames, quint64 lost) noexcept;

    // Any thread: the last stretch that ended (all zero before the first).
    Stretch lastEnded() const noexcept;
    // Any thread: every frame lost so far, in the stretches that ended and
    // in the one going on, for a reader that must not wait for its end.
    quint64 lostFramesSoFar() const noexcept { return lostSoFar_.load(std::memory_order_relaxed); }

private:
    void publish() noexcept;

    // Render thread.
    quint64 quietFrames_ = 0;
    bool inStretch_ = false;
    quint64 lost_ = 0;
    quint64 span_ = 0;
    quint64 wholeSince_ = 0;
    quint64 total_ = 0;
    quint64 endedCount_ = 0;

    // Published: even while settled, odd while the render thread writes.
    std::atomic<quint64> sequence_{0};
    std::atomic<quint64> ended_{0};
    std::atomic<quint64> lastLost_{0};
    std::atomic<quint64> lastSpan_{0};
    std::atomic<quint64> totalLost_{0};
    std::atomic<quint64> lostSoFar_{0};
};
