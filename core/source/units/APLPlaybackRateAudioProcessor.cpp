/*
 * Hosts the converter unit that the subclass's subType() names, and pulls upstream through one
 * clock that each render initialisation marks for restart and every callback shares.
 */
#include "units/APLPlaybackRateAudioProcessor.h"

bool APLPlaybackRateAudioProcessor::init(ZEPErrorRef *error)
{
    return initWithComponent(ZEPAudioUnit::TypeFormatConverter, subType(), ZEPAudioUnit::ManufacturerBuiltIn, error);
}

bool APLPlaybackRateAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    clock_.firstRender = true;
    return APLAudioUnitAudioProcessor::initializeForRender(error);
}

void APLPlaybackRateAudioProcessor::renderCallback(ZEPAudioBufferList &buffer)
{
    pullWithClock(clock_, playbackRate(), buffer);
}
