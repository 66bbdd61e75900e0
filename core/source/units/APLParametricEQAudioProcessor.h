#pragma once

#include "units/APLAudioUnitAudioProcessor.h"

/*
    The parametric equaliser unit in the graph: one peaking band per
    channel. frequency (Hz), bandwidth (octaves), gain (dB); global scope.
    Set-up on the main thread; the values may change while it renders.
*/
class APLParametricEQAudioProcessor : public APLAudioUnitAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLParametricEQAudioProcessor)

public:
    // The base initialiser, then the unit; false (and no processor from
    // make) when the unit cannot be made.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    float frequency() const noexcept { return globalValue(0); }
    void setFrequency(float value) noexcept { setGlobalValue(0, value); }
    float bandwidth() const noexcept { return globalValue(1); }
    void setBandwidth(float value) noexcept { setGlobalValue(1, value); }
    float gain() const noexcept { return globalValue(2); }
    void setGain(float value) noexcept { setGlobalValue(2, value); }
};
