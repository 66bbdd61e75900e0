#pragma once

#include "units/APLAudioUnitAudioProcessor.h"

/*
    The look-ahead peak limiter unit in the graph: keeps every sample
    within full scale. attackTime and decayTime (seconds), preGain (dB).
    Its latency is the attack time. Set-up on the main thread.
*/
class APLPeakLimiterAudioProcessor : public APLAudioUnitAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLPeakLimiterAudioProcessor)

public:
    // The base initialiser, then the unit; false (and no processor from
    // make) when the unit cannot be made.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    float attackTime() const noexcept { return globalValue(0); }
    void setAttackTime(float value) noexcept { setGlobalValue(0, value); }
    float decayTime() const noexcept { return globalValue(1); }
    void setDecayTime(float value) noexcept { setGlobalValue(1, value); }
    float preGain() const noexcept { return globalValue(2); }
    void setPreGain(float value) noexcept { setGlobalValue(2, value); }
};
