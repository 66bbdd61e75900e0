/*
 * Registers the parametric equaliser processor and binds it to the built-in effect of subtype
 * "pmeq".
 */
#include "units/APLParametricEQAudioProcessor.h"

ZEP_REGISTER_PROCESSOR(APLParametricEQAudioProcessor)

bool APLParametricEQAudioProcessor::init(ZEPErrorRef *error)
{
    return initWithComponent(ZEPAudioUnit::TypeEffect, ZEPFourCharCode("pmeq"), ZEPAudioUnit::ManufacturerBuiltIn,
                             error);
}
