/*
 * Compresses loud and expands quiet audio with one gain for all channels. For each frame
 * renderFrames takes the peak across channels, asks staticGain what gain that level calls for,
 * moves gain_ towards it and scales the samples in place. gain_ carries over between blocks, while
 * the parameters are read once a block.
 */
#include "units/ZEPDynamicsAudioUnit.h"

#include "units/ZEPAudioComponent.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_AUDIO_COMPONENT(ZEPDynamicsAudioUnit, "aufx", "dcmp", "appl", "Dynamics Processor")

using namespace ZEPAudioUnit;

namespace {

constexpr double silenceDecibels = -200;

// The share of the remaining distance covered per sample, about 63% over the given time: 0.001 s
// at 48000 Hz is 48 samples, giving 0.0206. The floor of one sample avoids dividing by zero.
double coefficient(double seconds, double sampleRate) noexcept
{
    return 1.0 - std::exp(-1.0 / std::max(seconds * sampleRate, 1.0));
}

} // namespace

ZEPDynamicsAudioUnit::ZEPDynamicsAudioUnit(const ZEPAudioComponent &component) : ZEPAudioComponentInstance(component)
{
    declareParameters({{CompressionThreshold, "compressionThreshold", UnitDecibels, -40, 20, -20},
                       {CompressionHeadroom, "compressionHeadroom", UnitDecibels, 0.1f, 40, 5},
                       {ExpansionRatio, "expansionRatio", UnitRate, 1, 50, 2},
                       {ExpansionThreshold, "expansionThreshold", UnitDecibels, -120, 0, -100},
                       {AttackTime, "attackTime", UnitSeconds, 0.0001f, 0.2f, 0.001f},
                       {ReleaseTime, "releaseTime", UnitSeconds, 0.01f, 3, 0.05f},
                       {OutputGain, "outputGain", UnitDecibels, -40, 40, 0},
                       {CurrentGain, "currentGain", UnitDecibels, -200, 40, 0, false}});
}

// With threshold -20 and headroom 5, a level of -10 gives -20 + 4.32 + 10 = -5.68 dB. With
// expansion threshold -100 and ratio 2, -110 gives -10 dB. Where the two ranges overlap,
// compression wins because it is tested first.
double ZEPDynamicsAudioUnit::staticGain(double level, double threshold, double headroom, double expansionThreshold,
                                        double expansionRatio) noexcept
{
    if (level > threshold)
        return threshold + headroom * (1 - std::exp(-(level - threshold) / headroom)) - level;
    if (level < expansionThreshold)
        return (level - expansionThreshold) * (expansionRatio - 1);
    return 0;
}

ZEPAudioUnitStatus ZEPDynamicsAudioUnit::renderFrames(ZEPAudioUnitRenderActionFlags *,
                                                      const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                      AudioBufferList &data) noexcept
{
    if (ZEPAudioUnitStatus status = pullInput(timeStamp, frames, data))
        return status;
    const double threshold = parameter(CompressionThreshold), headroom = parameter(CompressionHeadroom);
    const double expansionThreshold = parameter(ExpansionThreshold), ratio = parameter(ExpansionRatio);
    const double attack = coefficient(parameter(AttackTime), sampleRate());
    const double release = coefficient(parameter(ReleaseTime), sampleRate());
    const double output = parameter(OutputGain);
    for (quint32 i = 0; i < frames; ++i) {
        float peak = 0;
        for (quint32 c = 0; c < data.mNumberBuffers; ++c)
            peak = std::max(peak, std::fabs(static_cast<float *>(data.mBuffers[c].mData)[i]));
        // The logarithm of 0 is minus infinity, which gain_ could not recover from, so silence
        // gets a finite level.
        const double level = peak > 0 ? 20 * std::log10(double(peak)) : silenceDecibels;
        const double target = staticGain(level, threshold, headroom, expansionThreshold, ratio);
        gain_ += (target - gain_) * (target < gain_ ? attack : release);
        const float factor = float(std::pow(10.0, (gain_ + output) / 20));
        for (quint32 c = 0; c < data.mNumberBuffers; ++c)
            static_cast<float *>(data.mBuffers[c].mData)[i] *= factor;
    }
    // Published without outputGain, which is added only to the factor.
    publishParameter(CurrentGain, float(gain_));
    return NoError;
}
