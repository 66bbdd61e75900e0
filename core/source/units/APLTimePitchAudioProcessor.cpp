/*
 * Registers two time-pitch processors that share their code and differ in the subtype their
 * subType() override returns, "tmpt" or "nutp", which decides the unit that init asks for.
 */
#include "units/APLTimePitchAudioProcessor.h"

ZEP_REGISTER_PROCESSOR(APLTimePitchAudioProcessor)
ZEP_REGISTER_PROCESSOR(APLNewTimePitchAudioProcessor)

bool APLTimePitchAudioProcessor::init(ZEPErrorRef *error)
{
    return initWithComponent(ZEPAudioUnit::TypeFormatConverter, subType(), ZEPAudioUnit::ManufacturerBuiltIn, error);
}

bool APLTimePitchAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    clock_.firstRender = true;
    return APLAudioUnitAudioProcessor::initializeForRender(error);
}

void APLTimePitchAudioProcessor::renderCallback(ZEPAudioBufferList &buffer)
{
    pullWithClock(clock_, playbackRate(), buffer);
}
