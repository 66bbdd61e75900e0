/*
 * Hands one input to several outputs. Rendering goes through a kept block, since the outputs ask
 * one after another for audio that is pulled once; pushed input needs no such block and goes
 * straight from the caller's buffer to each output bus.
 */
#include "graph/ZEPSplitterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

ZEP_REGISTER_PROCESSOR(ZEPSplitterAudioProcessor)

bool ZEPSplitterAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    if (isInitialized())
        return true;
    const ZEPAudioConnection *output = outputConnection();
    buffer_ =
        ZEPAudioBufferList::create(output ? output->numberOfChannels() : 0, output ? output->maxFrames() : 0, error);
    if (!buffer_)
        return false;
    // The input connection is changed only once the block exists, so a failed allocation leaves
    // its format alone.
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    return true;
}

bool ZEPSplitterAudioProcessor::initializeForInput(ZEPErrorRef *)
{
    const ZEPAudioConnection *input = inputConnection();
    for (const auto &bus : outputBuses())
        if (ZEPAudioConnection *output = bus->connection())
            output->conformToConnection(input);
    return true;
}

bool ZEPSplitterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    buffer_.reset();
    return true;
}

bool ZEPSplitterAudioProcessor::reset(ZEPErrorRef *)
{
    if (buffer_)
        buffer_->clear();
    return true;
}

void ZEPSplitterAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus,
                                       ZEPAudioStreamRenderInfo &info)
{
    if (!buffer_)
        return;
    // Buses are told apart by address. Only the first output sets the block's length and refills
    // it; the others go directly to the copy.
    if (&bus == outputBus()) {
        (void)buffer_->setFrames(buffer.frames()); // blocks never exceed the largest block the buffer was made for
        if (ZEPAudioInputBus *input = inputBus())
            input->render(*buffer_, info);
    }
    // A failed copy yields silence instead of leftover samples in the caller's block.
    if (!buffer.copyBufferList(*buffer_))
        buffer.clear();
}

void ZEPSplitterAudioProcessor::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    for (const auto &bus : outputBuses())
        bus->input(buffer, info);
}
