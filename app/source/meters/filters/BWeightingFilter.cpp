#include "meters/filters/BWeightingFilter.h"

#include "meters/filters/WeightingCascade.h"

REGISTER_FILTER(BWeightingFilter)

using namespace WeightingCascade;

void BWeightingFilter::updateCoefficients()
{
    if (!parameters())
        return;
    const double fs = traceSampleRate();
    const double gain = double(cornerGain(158.502, fs)) * double(baseGain(fs)) * 1.015;
    exchange_.publish(
        {highpassCoefficient(20.599, fs), highpassCoefficient(158.502, fs), lowpassCoefficient(fs), float(gain)});
}

void BWeightingFilter::process(float *samples, quint64 frames) noexcept
{
    exchange_.tryRead(active_);
    if (!isFilterEnabled())
        return;
    const auto [c0, c1, c2, gain] = active_;
    for (quint64 i = 0; i < frames; ++i) {
        float v = samples[i];
        highpass(v, z_[0], c0);
        highpass(v, z_[1], c0);
        lowpassPair(v, z_[3], z_[4], c2);
        highpass(v, z_[2], c1);
        samples[i] = v * gain;
    }
}

void BWeightingFilter::reset() noexcept
{
    z_ = {};
}
