/*
 * Registers the dynamics processor and binds it to the built-in effect of subtype "dcmp".
 */
#include "units/APLDynamicsAudioProcessor.h"

ZEP_REGISTER_PROCESSOR(APLDynamicsAudioProcessor)

bool APLDynamicsAudioProcessor::init(ZEPErrorRef *error)
{
    return initWithComponent(ZEPAudioUnit::TypeEffect, ZEPFourCharCode("dcmp"), ZEPAudioUnit::ManufacturerBuiltIn,
                             error);
}
