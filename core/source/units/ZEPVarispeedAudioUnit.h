#pragma once

#include "units/ZEPResamplingAudioUnit.h"

/*
    The varispeed unit ('aufc' / 'vari' / 'appl'): plays its input faster
    or slower (pitch follows) with libsoxr's variable-rate mode. The two
    parameters are one control in two units and follow each other:
    playbackRate (0, 0.25..4, default 1) and cents (1, -2400..2400,
    default 0; rate = 2^(cents/1200)). The ratio glides to a new value over
    one block.
*/
class ZEPVarispeedAudioUnit : public ZEPResamplingAudioUnit
{
public:
    enum : ZEPAudioUnitParameterID
    {
        PlaybackRate = 0,
        Cents = 1
    };
    explicit ZEPVarispeedAudioUnit(const ZEPAudioComponent &component);

protected:
    double variableRatioBound() const noexcept override { return 4.0; }
    void willRenderBlock(soxr *resampler) noexcept override;
    void parameterDidChange(ZEPAudioUnitParameterID parameter) noexcept override;
};
