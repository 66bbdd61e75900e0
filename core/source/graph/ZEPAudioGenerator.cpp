/*
 * Builds a source that is pulled through a single output bus and has nothing upstream to pull.
 */
#include "graph/ZEPAudioGenerator.h"

ZEP_REGISTER_PROCESSOR(ZEPAudioGenerator)

bool ZEPAudioGenerator::init(ZEPErrorRef *)
{
    mutableInputBuses().clear();
    mutableOutputBuses() = {std::make_shared<ZEPAudioOutputBus>(this)};
    setAutomationsEmpty();
    setParameters({});
    setChannelConfigurations(std::nullopt);
    return true;
}
