#pragma once

#include "audio/CoefficientExchange.h"
#include "meters/filters/Filter.h"
#include "meters/filters/WeightingCascade.h"

#include <array>
#include <cstddef>

/*
    The A, B and C weightings' one skeleton: two high-pass stages at
    20.599 Hz, the low-pass pair, then a high-pass stage at each further
    corner of the curve, scaled by the gains of the corners, the base gain
    and the curve's trim (which put 1 kHz at 0 dB). A curve names its
    corners, lowest first, and its trim. Disabled, the block passes
    unchanged and the state stays.
*/
template <std::size_t Corners>
class WeightingFilter : public Filter
{
public:
    // The 20.599 Hz stages', one per further corner, the low-pass pair's,
    // the gain.
    using Coefficients = std::array<float, Corners + 3>;
    // The two 20.599 Hz stages, one per further corner, the low-pass pair.
    using State = std::array<float, Corners + 4>;

    void process(float *samples, quint64 frames) noexcept override
    {
        using namespace WeightingCascade;
        exchange_.tryRead(active_);
        if (!isFilterEnabled())
            return;
        const Coefficients &c = active_;
        for (quint64 i = 0; i < frames; ++i) {
            float v = samples[i];
            highpass(v, z_[0], c[0]);
            highpass(v, z_[1], c[0]);
            lowpassPair(v, z_[Corners + 2], z_[Corners + 3], c[Corners + 1]);
            for (std::size_t k = 0; k != Corners; ++k)
                highpass(v, z_[2 + k], c[1 + k]);
            samples[i] = v * c[Corners + 2];
        }
    }

    void updateCoefficients() override
    {
        using namespace WeightingCascade;
        if (!parameters())
            return;
        const double fs = traceSampleRate();
        Coefficients next{};
        next[0] = highpassCoefficient(20.599, fs);
        // The corners' gains multiply highest first, then the base gain and
        // the trim: the order, and so the rounding, the curves' tables were
        // checked with.
        double gain = 1.0;
        for (std::size_t k = Corners; k != 0;) {
            --k;
            next[1 + k] = highpassCoefficient(corners_[k], fs);
            gain *= double(cornerGain(corners_[k], fs));
        }
        next[Corners + 1] = lowpassCoefficient(fs);
        next[Corners + 2] = float(gain * double(baseGain(fs)) * trim_);
        exchange_.publish(next);
    }

    void reset() noexcept override { z_ = {}; }

    Coefficients coefficients() const noexcept { return exchange_.latest(); }
    const State &z() const noexcept { return z_; }

protected:
    WeightingFilter(const std::array<double, Corners> &corners, double trim) : corners_(corners), trim_(trim) {}

private:
    const std::array<double, Corners> corners_;
    const double trim_;
    CoefficientExchange<Corners + 3> exchange_;
    Coefficients active_{};
    State z_{};
};
