#include "units/ZEPParametricEQAudioUnit.h"

#include "units/ZEPAudioComponent.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZEP_REGISTER_AUDIO_COMPONENT(ZEPParametricEQAudioUnit, "aufx", "pmeq", "appl", "Parametric EQ")

using namespace ZEPAudioUnit;

ZEPParametricEQAudioUnit::ZEPParametricEQAudioUnit(const ZEPAudioComponent &component)
    : ZEPAudioComponentInstance(component)
{
    declareParameters({{Frequency, "frequency", UnitHertz, 10, 24000, 2000},
                       {Bandwidth, "bandwidth", UnitOctaves, 0.05f, 5, 0.5f},
                       {Gain, "gain", UnitDecibels, -20, 20, 0}});
}

ZEPParametricEQAudioUnit::Coefficients ZEPParametricEQAudioUnit::peakingCoefficients(double frequency,
                                                                                     double bandwidthOctaves,
                                                                                     double gainDecibels,
                                                                                     double sampleRate) noexcept
{
    const double f = std::clamp(frequency, 1.0, 0.49 * sampleRate);
    const double a = std::pow(10.0, gainDecibels / 40.0);
    const double w0 = 2 * std::numbers::pi * f / sampleRate;
    const double alpha = std::sin(w0) * std::sinh(std::numbers::ln2 / 2 * bandwidthOctaves * w0 / std::sin(w0));
    const double a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w0) / a0, (1 - alpha * a) / a0, -2 * std::cos(w0) / a0,
            (1 - alpha / a) / a0};
}

ZEPAudioUnitStatus ZEPParametricEQAudioUnit::willInitialize()
{
    state_.assign(channels(), {0, 0});
    designedFor_ = {-1, -1, -1};
    return NoError;
}

void ZEPParametricEQAudioUnit::resetState() noexcept
{
    std::fill(state_.begin(), state_.end(), std::array<double, 2>{0, 0});
}

void ZEPParametricEQAudioUnit::updateCoefficients() noexcept
{
    const std::array<float, 3> wanted{parameter(Frequency), parameter(Bandwidth), parameter(Gain)};
    if (wanted == designedFor_)
        return;
    designedFor_ = wanted;
    coefficients_ = peakingCoefficients(wanted[0], wanted[1], wanted[2], sampleRate());
}

ZEPAudioUnitStatus ZEPParametricEQAudioUnit::renderFrames(ZEPAudioUnitRenderActionFlags *,
                                                          const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                          AudioBufferList &data) noexcept
{
    if (ZEPAudioUnitStatus status = pullInput(timeStamp, frames, data))
        return status;
    updateCoefficients();
    const Coefficients &k = coefficients_;
    for (quint32 c = 0; c < data.mNumberBuffers && c < state_.size(); ++c) {
        auto *samples = static_cast<float *>(data.mBuffers[c].mData);
        double s1 = state_[c][0], s2 = state_[c][1];
        for (quint32 i = 0; i < frames; ++i) {
            const double x = samples[i];
            const double y = k.b0 * x + s1;
            s1 = k.b1 * x - k.a1 * y + s2;
            s2 = k.b2 * x - k.a2 * y;
            samples[i] = float(y);
        }
        state_[c] = {s1, s2};
    }
    return NoError;
}
