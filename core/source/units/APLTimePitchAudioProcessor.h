#pragma once

#include "units/APLPlaybackRateAudioProcessor.h"

/*
    The time-pitch unit in the graph: playbackRate changes the speed, cents
    the pitch, independently. APLNewTimePitchAudioProcessor hosts the newer
    variant of the unit.
*/
class APLTimePitchAudioProcessor : public APLPlaybackRateAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLTimePitchAudioProcessor)

protected:
    quint32 subType() const noexcept override { return ZEPFourCharCode("tmpt"); }
};

class APLNewTimePitchAudioProcessor : public APLTimePitchAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLNewTimePitchAudioProcessor)

protected:
    quint32 subType() const noexcept override { return ZEPFourCharCode("nutp"); }
};
