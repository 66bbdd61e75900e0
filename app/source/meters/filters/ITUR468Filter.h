#pragma once

#include "meters/filters/Filter.h"
#include "meters/filters/ITUR468Sections.h"

#include <array>

/*
    ITU-R BS.468 noise weighting (+12.2 dB at 6.3 kHz): four sections
    chosen per block by the trace's sample rate, then the rate's output
    gain. LeqMFilter is the same curve with gains of its own. At a rate
    the sections are not designed for, and when disabled, the block passes
    unchanged and the state stays.
*/
class ITUR468Filter : public Filter
{
    FILTER_CLASS(ITUR468Filter)

public:
    // Output gains at 44100, 48000, 88200, 96000, 176400, 192000 Hz.
    using Gains = std::array<double, 6>;

    ITUR468Filter();

    void process(float *samples, quint64 frames) noexcept override;
    void reset() noexcept override;

    const ITUR468Sections::History &z() const noexcept { return z_; }

protected:
    // The Leq(M) curve's gains.
    static const Gains leqMGains;

    explicit ITUR468Filter(const Gains &gains) : gains_(gains) {}

private:
    const Gains &gains_;
    ITUR468Sections::History z_{};
};
