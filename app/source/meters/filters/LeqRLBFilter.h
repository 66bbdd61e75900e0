#pragma once

#include "meters/filters/BiquadFilter.h"

// The revised low-frequency B curve of loudness measurement: the biquad as
// a fixed high-pass at 33 Hz, 2.8 octaves wide, whatever the trace's
// frequency and bandwidth.
class LeqRLBFilter : public BiquadFilter
{
    FILTER_CLASS(LeqRLBFilter)

public:
    void updateCoefficients() override;

    static Coefficients coefficientsForSampleRate(double sampleRate) noexcept
    {
        return design(Shape::Highpass, sampleRate, 33.0, 2.8);
    }
};
