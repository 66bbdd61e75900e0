#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

/*
    The accumulate and overlap steps of the spectrum traces: gathers
    samples until N are there, hands the N to the analysis, then keeps
    the last `keep` of them as the start of the next N (overlap), so
    successive analyses start N - keep samples apart. A long block gives
    several analyses in one call, a short one may give none.

    The store is made once with the largest N the trace allows; setting N
    later allocates nothing. `keep` is held below N, so every analysis
    consumes at least one new sample. Render thread for `feed` and
    `clear`, under the trace's analysis lock; allocates nothing.
*/
class SpectrumAccumulator
{
public:
    explicit SpectrumAccumulator(quint64 capacity) : samples_(capacity) {}

    quint64 capacity() const noexcept { return samples_.size(); }
    quint64 length() const noexcept { return length_; }
    // Samples gathered toward the next analysis.
    quint64 cursor() const noexcept { return cursor_; }
    // Sets N (within the capacity) and drops what was gathered.
    void setLength(quint64 length) noexcept;
    // Drops what was gathered and zeroes the store.
    void clear() noexcept;

    // The samples kept for overlap: trunc(N x speed / 2), speed taken
    // within 0 .. 1 (not a number gives none).
    static quint64 overlapForSpeed(quint64 length, double speed) noexcept;

    // Gathers count samples; analyse(const float *block) runs on every N
    // gathered, before `keep` of them move to the front.
    template <class Analyse>
    void feed(const float *input, quint64 count, quint64 keep, Analyse &&analyse) noexcept
    {
        feed(
            input, count, keep, [](quint64, const float *, quint64) {}, analyse);
    }
    // As above, and gather(position, samples, n) runs on each run of n
    // samples as it takes its place among the N (the kept ones too), so a
    // caller can window them on the way while they are in the cache.
    template <class Gather, class Analyse>
    void feed(const float *input, quint64 count, quint64 keep, Gather &&gather, Analyse &&analyse) noexcept
    {
        if (length_ == 0)
            return;
        keep = keep < length_ ? keep : length_ - 1;
        quint64 position = 0;
        while (position < count) {
            const quint64 n = std::min(count - position, length_ - cursor_);
            std::copy(input + position, input + position + n, samples_.begin() + qsizetype(cursor_));
            gather(cursor_, static_cast<const float *>(input + position), n);
            cursor_ += n;
            position += n;
            if (cursor_ < length_)
                continue;
            analyse(static_cast<const float *>(samples_.data()));
            std::copy(samples_.begin() + qsizetype(length_ - keep), samples_.begin() + qsizetype(length_),
                      samples_.begin());
            cursor_ = keep;
            if (keep > 0)
                gather(quint64(0), static_cast<const float *>(samples_.data()), keep);
        }
    }

private:
    std::vector<float> samples_;
    quint64 length_ = 0;
    quint64 cursor_ = 0;
};
