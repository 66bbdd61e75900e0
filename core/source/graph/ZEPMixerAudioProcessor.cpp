/*
 * Sums all input buses into one output block by pulling each in turn into a shared scratch block.
 * Initialisation must run before audio flows, because it gives the inputs the output's format and
 * makes that scratch block; uninitialize drops it again.
 */
#include "graph/ZEPMixerAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

ZEP_REGISTER_PROCESSOR(ZEPMixerAudioProcessor)

bool ZEPMixerAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    const ZEPAudioConnection *output = outputConnection();
    for (const auto &bus : inputBuses())
        if (ZEPAudioConnection *input = bus->connection())
            input->conformToConnection(output);
    inputBuffer_ =
        ZEPAudioBufferList::create(output ? output->numberOfChannels() : 0, output ? output->maxFrames() : 0, error);
    return inputBuffer_ != nullptr;
}

bool ZEPMixerAudioProcessor::uninitialize(ZEPErrorRef *)
{
    inputBuffer_.reset();
    return true;
}

bool ZEPMixerAudioProcessor::reset(ZEPErrorRef *)
{
    if (inputBuffer_)
        inputBuffer_->clear();
    return true;
}

void ZEPMixerAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    // Mixing only adds, so the output has to start from silence: inputs of 0.25 and 0.5 then give
    // 0.75. Without a scratch block that silence is the result.
    buffer.clear();
    if (!inputBuffer_)
        return;
    (void)inputBuffer_->setFrames(buffer.frames()); // blocks never exceed the largest block the buffer was made for
    for (const auto &bus : inputBuses()) {
        bus->render(*inputBuffer_, info);
        (void)buffer.mixAudioBufferList(*inputBuffer_); // both have the output connection's channels
    }
}
