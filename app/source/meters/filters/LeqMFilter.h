#pragma once

#include "meters/filters/Filter.h"
#include "meters/filters/ITUR468Sections.h"

// Leq(M) weighting (the BS.468 curve 5.6 dB lower): four sections chosen per block by the trace's sample rate.
// At a rate the sections are not designed for, and when disabled, the
// block passes unchanged and the state stays.
class LeqMFilter : public Filter
{
    FILTER_CLASS(LeqMFilter)

public:
    void process(float *samples, quint64 frames) noexcept override;
    void reset() noexcept override;

    const ITUR468Sections::History &z() const noexcept { return z_; }

private:
    ITUR468Sections::History z_{};
};
