#pragma once

#include "audio/CoefficientExchange.h"
#include "meters/filters/Filter.h"

#include <array>

// B weighting: two high-pass stages at 20.599 Hz, the low-pass pair and a
// high-pass stage at 158.502 Hz. Disabled, the block passes unchanged and
// the state stays.
class BWeightingFilter : public Filter
{
    FILTER_CLASS(BWeightingFilter)

public:
    void process(float *samples, quint64 frames) noexcept override;
    void updateCoefficients() override;
    void reset() noexcept override;

    // c0, c1, c2, gain.
    std::array<float, 4> coefficients() const noexcept { return exchange_.latest(); }
    const std::array<float, 5> &z() const noexcept { return z_; }

private:
    CoefficientExchange<4> exchange_;
    CoefficientExchange<4>::Values active_{};
    std::array<float, 5> z_{};
};
