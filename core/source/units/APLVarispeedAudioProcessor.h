#pragma once

#include "units/APLPlaybackRateAudioProcessor.h"

// The varispeed unit in the graph: plays its upstream faster or slower.
class APLVarispeedAudioProcessor : public APLPlaybackRateAudioProcessor
{
    ZEP_PROCESSOR_CLASS(APLVarispeedAudioProcessor)

protected:
    quint32 subType() const noexcept override { return ZEPFourCharCode("vari"); }
};
