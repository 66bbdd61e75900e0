#include "meters/filters/LeqKFilter.h"

#include "meters/filters/LeqRLBFilter.h"

#include <cmath>

REGISTER_FILTER(LeqKFilter)

BiquadFilter::Coefficients LeqKFilter::shelfCoefficientsForSampleRate(double sampleRate) noexcept
{
    // 10^(4/40) and its companions, as single-precision constants.
    const float A = 1.2589254f, Ap1 = 2.2589254f, Am1 = 0.25892544f, twoA = 2.5178509f, k = 1.5867738f;
    const float w = float(9424.77796076938 / sampleRate); // 2 pi 1500 / fs
    const float sn = float(std::sin(double(w)));
    const float cs = float(std::cos(double(w)));
    const float a0 = Ap1 - Am1 * cs + k * sn;
    return {
        A * (Ap1 + Am1 * cs + k * sn) / a0, -twoA * (Am1 + Ap1 * cs) / a0,  A * (Ap1 + Am1 * cs - k * sn) / a0,
        2.0f * (Am1 - Ap1 * cs) / a0,       (Ap1 - Am1 * cs - k * sn) / a0,
    };
}

void LeqKFilter::updateCoefficients()
{
    if (!parameters())
        return;
    const auto shelf = shelfCoefficientsForSampleRate(traceSampleRate());
    const auto rlb = LeqRLBFilter::coefficientsForSampleRate(traceSampleRate());
    CoefficientExchange<10>::Values both;
    std::copy(shelf.begin(), shelf.end(), both.begin());
    std::copy(rlb.begin(), rlb.end(), both.begin() + 5);
    exchange_.publish(both);
}

void LeqKFilter::process(float *samples, quint64 frames) noexcept
{
    exchange_.tryRead(active_);
    BiquadFilter::Coefficients shelf, rlb;
    std::copy(active_.begin(), active_.begin() + 5, shelf.begin());
    std::copy(active_.begin() + 5, active_.end(), rlb.begin());
    BiquadFilter::processSection(samples, frames, shelf, shelf_, isFilterEnabled());
    BiquadFilter::processSection(samples, frames, rlb, rlb_, isFilterEnabled());
}

void LeqKFilter::reset() noexcept
{
    shelf_ = BiquadFilter::State();
    rlb_ = BiquadFilter::State();
}
