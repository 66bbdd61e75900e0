#include "units/ZEPPeakLimiterAudioUnit.h"

#include "units/ZEPAudioComponent.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_AUDIO_COMPONENT(ZEPPeakLimiterAudioUnit, "aufx", "lmtr", "appl", "Peak Limiter")

using namespace ZEPAudioUnit;

ZEPPeakLimiterAudioUnit::ZEPPeakLimiterAudioUnit(const ZEPAudioComponent &component)
    : ZEPAudioComponentInstance(component)
{
    declareParameters({{AttackTime, "attackTime", UnitSeconds, 0.001f, maximumAttackTime, 0.012f},
                       {DecayTime, "decayTime", UnitSeconds, 0.001f, 0.06f, 0.024f},
                       {PreGain, "preGain", UnitDecibels, -40, 40, 0}});
}

quint32 ZEPPeakLimiterAudioUnit::windowFrames() const noexcept
{
    return std::max<quint32>(1, quint32(std::lround(double(parameter(AttackTime)) * sampleRate())));
}

double ZEPPeakLimiterAudioUnit::latencySeconds() const noexcept
{
    return sampleRate() > 0 ? double(windowFrames() - 1) / sampleRate() : 0.0;
}

ZEPAudioUnitStatus ZEPPeakLimiterAudioUnit::willInitialize()
{
    const quint32 capacity = quint32(std::ceil(double(maximumAttackTime) * sampleRate())) + 1;
    delay_.assign(std::size_t(capacity) * channels(), 0.0f);
    needed_.assign(capacity, 1.0f);
    minimumQueue_.assign(capacity, 0);
    released_.assign(capacity, 1.0f);
    return NoError;
}

void ZEPPeakLimiterAudioUnit::resetState() noexcept
{
    window_ = std::min<quint32>(windowFrames(), quint32(needed_.size()));
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    std::fill(released_.begin(), released_.end(), 1.0f);
    releasedSum_ = window_;
    position_ = queueHead_ = queueSize_ = 0;
    release_ = 1;
    count_ = 0;
}

// One step of the gain path: sliding minimum of the needed gain over the
// window, release towards 1, then the window's average.
float ZEPPeakLimiterAudioUnit::gainFor(float needed) noexcept
{
    const quint32 capacity = quint32(minimumQueue_.size());
    needed_[position_] = needed;
    while (queueSize_ > 0 && needed_[minimumQueue_[(queueHead_ + queueSize_ - 1) % capacity]] >= needed)
        --queueSize_;
    minimumQueue_[(queueHead_ + queueSize_++) % capacity] = position_;
    // Drop the front when it left the window.
    if (queueSize_ > 1 && (position_ + capacity - minimumQueue_[queueHead_]) % capacity >= window_) {
        queueHead_ = (queueHead_ + 1) % capacity;
        --queueSize_;
    }
    const float held = needed_[minimumQueue_[queueHead_]];
    const float coefficient = float(1.0 - std::exp(-1.0 / (double(parameter(DecayTime)) * sampleRate())));
    release_ = held < release_ ? held : release_ + (held - release_) * coefficient;
    const quint32 slot = quint32(count_ % window_);
    releasedSum_ += double(release_) - double(released_[slot]);
    released_[slot] = release_;
    return float(releasedSum_ / window_);
}

ZEPAudioUnitStatus ZEPPeakLimiterAudioUnit::renderFrames(ZEPAudioUnitRenderActionFlags *,
                                                         const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                         AudioBufferList &data) noexcept
{
    if (ZEPAudioUnitStatus status = pullInput(timeStamp, frames, data))
        return status;
    if (windowFrames() != window_ && windowFrames() <= needed_.size())
        resetState(); // a new attack time starts a new window
    const float preGain = std::pow(10.0f, parameter(PreGain) / 20.0f);
    const quint32 capacity = quint32(needed_.size());
    const quint32 delay = window_ - 1;
    const quint32 n = data.mNumberBuffers;
    for (quint32 i = 0; i < frames; ++i) {
        float peak = 0;
        for (quint32 c = 0; c < n; ++c)
            peak = std::max(peak, std::fabs(static_cast<float *>(data.mBuffers[c].mData)[i] * preGain));
        const float gain = gainFor(peak > 1.0f ? 1.0f / peak : 1.0f);
        const quint32 readPosition = (position_ + capacity - delay) % capacity;
        for (quint32 c = 0; c < n; ++c) {
            float *samples = static_cast<float *>(data.mBuffers[c].mData);
            delay_[std::size_t(position_) * n + c] = samples[i] * preGain;
            samples[i] = std::clamp(delay_[std::size_t(readPosition) * n + c] * gain, -1.0f, 1.0f);
        }
        position_ = (position_ + 1) % capacity;
        ++count_;
    }
    return NoError;
}
