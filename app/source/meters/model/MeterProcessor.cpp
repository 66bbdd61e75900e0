/*
 * Takes a meter's node through its life in the graph: init makes the outgoing connection and ties
 * it to the output bus in both directions, initializeForRender passes the format to the input and
 * readies the meter, and render fills the buffer before the meter reads it. The destructor unties
 * the connection again.
 */
#include "meters/model/MeterProcessor.h"

#include "graph/ZEPAudioBus.h"
#include "meters/model/Meter.h"

ZEP_REGISTER_PROCESSOR(MeterProcessor)

MeterProcessor::~MeterProcessor()
{
    if (outputConnection_) {
        // The bus is cleared only while it still holds this connection; one that was set on it
        // since then stays.
        if (ZEPAudioOutputBus *bus = outputBus(); bus && bus->connection() == outputConnection_.get())
            bus->setConnection(nullptr);
        outputConnection_->setOutputBus(nullptr);
    }
}

bool MeterProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    outputConnection_ = std::make_unique<ZEPAudioConnection>();
    if (ZEPAudioOutputBus *bus = outputBus()) {
        outputConnection_->setOutputBus(bus);
        bus->setConnection(outputConnection_.get());
    }
    return true;
}

bool MeterProcessor::initializeForRender(ZEPErrorRef *error)
{
    ZEPAudioConnection *output = outputConnection();
    if (ZEPAudioConnection *input = inputConnection(); input && output)
        input->conformToConnection(output);
    Meter *owner = meter();
    if (!owner || !output)
        return true;
    return owner->initializeForSampleRate(output->sampleRate(), output->maxFrames(), error);
}

bool MeterProcessor::uninitialize(ZEPErrorRef *error)
{
    Meter *owner = meter();
    return !owner || owner->uninitialize(error);
}

void MeterProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    if (Meter *owner = meter())
        owner->analyze(buffer);
}
