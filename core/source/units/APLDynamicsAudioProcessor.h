#pragma once

#include "units/APLAudioUnitAudioProcessor.h"

/*
    The dynamics unit in the graph: compression above a threshold,
    downward expansion below another. Thresholds, headroom and gains in dB,
    times in seconds; currentGain (dB, read only) is the gain of the last
    block. Set-up on the main thread.
*/
class APLDynamicsAudioProcessor : public APLAudioUnitAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLDynamicsAudioProcessor)

public:
    // The base initialiser, then the unit; false (and no processor from
    // make) when the unit cannot be made.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    float compressionThreshold() const noexcept { return globalValue(0); }
    void setCompressionThreshold(float value) noexcept { setGlobalValue(0, value); }
    float compressionHeadroom() const noexcept { return globalValue(1); }
    void setCompressionHeadroom(float value) noexcept { setGlobalValue(1, value); }
    float expansionRatio() const noexcept { return globalValue(2); }
    void setExpansionRatio(float value) noexcept { setGlobalValue(2, value); }
    float expansionThreshold() const noexcept { return globalValue(3); }
    void setExpansionThreshold(float value) noexcept { setGlobalValue(3, value); }
    float attackTime() const noexcept { return globalValue(4); }
    void setAttackTime(float value) noexcept { setGlobalValue(4, value); }
    float releaseTime() const noexcept { return globalValue(5); }
    void setReleaseTime(float value) noexcept { setGlobalValue(5, value); }
    float outputGain() const noexcept { return globalValue(6); }
    void setOutputGain(float value) noexcept { setGlobalValue(6, value); }
    float currentGain() const noexcept { return globalValue(1000); }
};
