/*
 * Groups blocks that lack input into stretches on the render thread and hands each ended one to
 * readers. count() gathers plain members, and publish() copies them to atomics between two steps
 * of a sequence count, which lastEnded() checks to return values of one stretch only.
 */
#include "audio/ZEPLostInputStretches.h"

void ZEPLostInputStretches::count(quint64 frames, quint64 lost) noexcept
{
    if (lost > 0) {
        if (!inStretch_) {
            inStretch_ = true;
            lost_ = span_ = wholeSince_ = 0;
        }
        // Whole blocks between two that lacked input belong to the stretch.
        span_ += wholeSince_ + frames;
        wholeSince_ = 0;
        lost_ += lost;
        lostSoFar_.store(total_ + lost_, std::memory_order_relaxed);
        return;
    }
    if (!inStretch_)
        return;
    wholeSince_ += frames;
    // With 1000 quiet frames and blocks of 512, loss, whole, loss spans 1536; two more whole
    // blocks make 1024 and end it, outside the span.
    if (wholeSince_ >= quietFrames_) {
        inStretch_ = false;
        publish();
    }
}

void ZEPLostInputStretches::publish() noexcept
{
    total_ += lost_;
    ++endedCount_;
    const quint64 sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the values: a reader that met a new value then sees the count
    // changed and retries.
    std::atomic_thread_fence(std::memory_order_release);
    ended_.store(endedCount_, std::memory_order_relaxed);
    lastLost_.store(lost_, std::memory_order_relaxed);
    lastSpan_.store(span_, std::memory_order_relaxed);
    totalLost_.store(total_, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
}

ZEPLostInputStretches::Stretch ZEPLostInputStretches::lastEnded() const noexcept
{
    for (;;) {
        const quint64 before = sequence_.load(std::memory_order_acquire);
        Stretch stretch;
        stretch.ended = ended_.load(std::memory_order_relaxed);
        stretch.lostFrames = lastLost_.load(std::memory_order_relaxed);
        stretch.spanFrames = lastSpan_.load(std::memory_order_relaxed);
        stretch.totalLostFrames = totalLost_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 == 0 && sequence_.load(std::memory_order_relaxed) == before)
            return stretch;
    }
}
