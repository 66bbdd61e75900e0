/*
 * Registers the peak limiter processor and binds it to the built-in effect of subtype "lmtr".
 */
#include "units/APLPeakLimiterAudioProcessor.h"

ZEP_REGISTER_PROCESSOR(APLPeakLimiterAudioProcessor)

bool APLPeakLimiterAudioProcessor::init(ZEPErrorRef *error)
{
    return initWithComponent(ZEPAudioUnit::TypeEffect, ZEPFourCharCode("lmtr"), ZEPAudioUnit::ManufacturerBuiltIn,
                             error);
}
