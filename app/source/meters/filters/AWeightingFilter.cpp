#include "meters/filters/AWeightingFilter.h"

#include "meters/filters/WeightingCascade.h"

REGISTER_FILTER(AWeightingFilter)

using namespace WeightingCascade;

void AWeightingFilter::updateCoefficients()
{
    if (!parameters())
        return;
    const double fs = traceSampleRate();
    const double gain = double(cornerGain(737.862, fs)) * double(cornerGain(107.652, fs)) * double(baseGain(fs)) * 1.25;
    exchange_.publish({highpassCoefficient(20.599, fs), highpassCoefficient(107.652, fs),
                       highpassCoefficient(737.862, fs), lowpassCoefficient(fs), float(gain)});
}

void AWeightingFilter::process(float *samples, quint64 frames) noexcept
{
    exchange_.tryRead(active_);
    if (!isFilterEnabled())
        return;
    const auto [c0, c1, c2, c3, gain] = active_;
    for (quint64 i = 0; i < frames; ++i) {
        float v = samples[i];
        highpass(v, z_[0], c0);
        highpass(v, z_[1], c0);
        lowpassPair(v, z_[4], z_[5], c3);
        highpass(v, z_[2], c1);
        highpass(v, z_[3], c2);
        samples[i] = v * gain;
    }
}

void AWeightingFilter::reset() noexcept
{
    z_ = {};
}
