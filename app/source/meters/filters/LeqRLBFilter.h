#pragma once

#include "audio/ZEPKWeighting.h"
#include "meters/filters/BiquadFilter.h"

// The revised low-frequency B curve of loudness measurement: the high-pass
// stage of the first K-weighting design (ZEPKWeighting), fixed at 33 Hz,
// 2.8 octaves wide, whatever the trace's frequency and bandwidth.
class LeqRLBFilter : public BiquadFilter
{
    FILTER_CLASS(LeqRLBFilter)

public:
    void updateCoefficients() override;

    static Coefficients coefficientsForSampleRate(double sampleRate) noexcept
    {
        return coefficientsOfStage(ZEPKWeighting::shelfAndHighpassDesign(sampleRate).highpass);
    }
    // A K-weighting stage as the biquad's b0, b1, b2, a1, a2.
    static Coefficients coefficientsOfStage(const ZEPKWeighting::Stage &stage) noexcept
    {
        return {stage.b0, stage.b1, stage.b2, stage.a1, stage.a2};
    }
};
