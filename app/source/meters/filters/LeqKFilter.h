#pragma once

#include "audio/CoefficientExchange.h"
#include "meters/filters/BiquadFilter.h"
#include "meters/filters/Filter.h"

/*
    K weighting of loudness measurement in its simpler design
    (ZEPKWeighting::shelfAndHighpassDesign): a +4 dB high shelf at 1500 Hz
    followed by the RLB high-pass (LeqRLBFilter), each run over the whole
    block in turn with the biquad step. Observes only the sample rate.
*/
class LeqKFilter : public Filter
{
    FILTER_CLASS(LeqKFilter)

public:
    void process(float *samples, quint64 frames) noexcept override;
    void updateCoefficients() override;
    void reset() noexcept override;

    static BiquadFilter::Coefficients shelfCoefficientsForSampleRate(double sampleRate) noexcept;

    // Newest published sets: shelf (preFilterC0-4), then RLB (rlbC0-4).
    std::array<float, 10> coefficients() const noexcept { return exchange_.latest(); }

private:
    CoefficientExchange<10> exchange_;
    CoefficientExchange<10>::Values active_{};
    BiquadFilter::State shelf_; // xa, ya
    BiquadFilter::State rlb_; // xb, yb
};
