#pragma once

#include "audio/CoefficientExchange.h"
#include "meters/filters/Filter.h"

#include <array>

// C weighting: two high-pass stages at 20.599 Hz and the low-pass pair.
// Disabled, the block passes unchanged and the state stays.
class CWeightingFilter : public Filter
{
    FILTER_CLASS(CWeightingFilter)

public:
    void process(float *samples, quint64 frames) noexcept override;
    void updateCoefficients() override;
    void reset() noexcept override;

    // c0, c1, gain.
    std::array<float, 3> coefficients() const noexcept { return exchange_.latest(); }
    const std::array<float, 4> &z() const noexcept { return z_; }

private:
    CoefficientExchange<3> exchange_;
    CoefficientExchange<3>::Values active_{};
    std::array<float, 4> z_{};
};
