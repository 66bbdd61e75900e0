#pragma once

#include "audio/CoefficientExchange.h"
#include "meters/filters/Filter.h"

#include <array>

// A weighting: two high-pass stages at 20.599 Hz, the low-pass pair and
// high-pass stages at 107.652 and 737.862 Hz. Disabled, the block passes
// unchanged and the state stays.
class AWeightingFilter : public Filter
{
    FILTER_CLASS(AWeightingFilter)

public:
    void process(float *samples, quint64 frames) noexcept override;
    void updateCoefficients() override;
    void reset() noexcept override;

    // c0, c1, c2, c3, gain.
    std::array<float, 5> coefficients() const noexcept { return exchange_.latest(); }
    const std::array<float, 6> &z() const noexcept { return z_; }

private:
    CoefficientExchange<5> exchange_;
    CoefficientExchange<5>::Values active_{};
    std::array<float, 6> z_{};
};
