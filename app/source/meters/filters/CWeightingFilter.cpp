#include "meters/filters/CWeightingFilter.h"

#include "meters/filters/WeightingCascade.h"

REGISTER_FILTER(CWeightingFilter)

using namespace WeightingCascade;

void CWeightingFilter::updateCoefficients()
{
    if (!parameters())
        return;
    const double fs = traceSampleRate();
    exchange_.publish({highpassCoefficient(20.599, fs), lowpassCoefficient(fs), float(double(baseGain(fs)) * 1.007)});
}

void CWeightingFilter::process(float *samples, quint64 frames) noexcept
{
    exchange_.tryRead(active_);
    if (!isFilterEnabled())
        return;
    const auto [c0, c1, gain] = active_;
    for (quint64 i = 0; i < frames; ++i) {
        float v = samples[i];
        highpass(v, z_[0], c0);
        highpass(v, z_[1], c0);
        lowpassPair(v, z_[2], z_[3], c1);
        samples[i] = v * gain;
    }
}

void CWeightingFilter::reset() noexcept
{
    z_ = {};
}
