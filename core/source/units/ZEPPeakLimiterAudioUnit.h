#pragma once

#include "units/ZEPAudioComponentInstance.h"

#include <vector>

/*
    The peak limiter unit ('aufx' / 'lmtr' / 'appl'): a look-ahead limiter
    that keeps every output sample within full scale (1.0). The gain that
    each sample needs (1 / its peak across channels after preGain) is held
    at its minimum over a window of L = attack time frames, released towards
    1 with the decay time, and averaged over the same window; the audio is
    delayed by L - 1 frames, so every sample meets a gain at or below what
    it needs. Parameters: attackTime (0, s, 0.001..0.03, default 0.012),
    decayTime (1, s, 0.001..0.06, default 0.024), preGain (2, dB, -40..40,
    default 0). Latency: L - 1 frames.
*/
class ZEPPeakLimiterAudioUnit : public ZEPAudioComponentInstance
{
public:
    enum : ZEPAudioUnitParameterID
    {
        AttackTime = 0,
        DecayTime = 1,
        PreGain = 2
    };
    static constexpr float maximumAttackTime = 0.03f;
    explicit ZEPPeakLimiterAudioUnit(const ZEPAudioComponent &component);

protected:
    ZEPAudioUnitStatus willInitialize() override;
    void resetState() noexcept override;
    double latencySeconds() const noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                  const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                  AudioBufferList &data) noexcept override;

private:
    quint32 windowFrames() const noexcept;
    float gainFor(float needed) noexcept;

    quint32 window_ = 1;
    quint32 position_ = 0;
    std::vector<float> delay_; // window x channels, interleaved
    std::vector<float> needed_; // per-sample needed gain, for the minimum
    std::vector<quint32> minimumQueue_; // positions with increasing needed gain
    quint32 queueHead_ = 0, queueSize_ = 0;
    std::vector<float> released_; // window of released gains for the average
    double releasedSum_ = 0;
    float release_ = 1;
    quint64 count_ = 0;
};
