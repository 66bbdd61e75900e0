#pragma once

#include "meters/filters/Filter.h"
#include "meters/filters/ITUR468Sections.h"

// ITU-R BS.468 noise weighting (+12.2 dB at 6.3 kHz): four sections chosen per block by the trace's sample rate.
// At a rate the sections are not designed for, and when disabled, the
// block passes unchanged and the state stays.
class ITUR468Filter : public Filter
{
    FILTER_CLASS(ITUR468Filter)

public:
    void process(float *samples, quint64 frames) noexcept override;
    void reset() noexcept override;

    const ITUR468Sections::History &z() const noexcept { return z_; }

private:
    ITUR468Sections::History z_{};
};
