/*
 * Registers the varispeed processor; its rendering comes from the playback-rate base.
 */
#include "units/APLVarispeedAudioProcessor.h"

ZEP_REGISTER_PROCESSOR(APLVarispeedAudioProcessor)
