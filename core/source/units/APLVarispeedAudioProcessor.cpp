#include "units/APLVarispeedAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"

ZEP_REGISTER_PROCESSOR(APLVarispeedAudioProcessor)

bool APLVarispeedAudioProcessor::init(ZEPErrorRef *error)
{
    return initWithComponent(ZEPAudioUnit::TypeFormatConverter, ZEPFourCharCode("vari"),
                             ZEPAudioUnit::ManufacturerBuiltIn, error);
}

bool APLVarispeedAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    clock_.firstRender = true;
    return APLAudioUnitAudioProcessor::initializeForRender(error);
}

void APLVarispeedAudioProcessor::renderCallback(ZEPAudioBufferList &buffer)
{
    pullWithClock(clock_, playbackRate(), buffer);
}
