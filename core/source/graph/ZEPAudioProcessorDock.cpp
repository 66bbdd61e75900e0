/*
 * Forwards state, reset and latency calls to whatever processor is plugged into the dock, and
 * moves audio between the dock's own buses while nothing is. The stream lists the dock, not the
 * docked processor, so its loops over processors reach the docked one through processor_.
 * Initialisation state lives in one place at a time: the docked processor, or the base class when
 * empty.
 */
#include "graph/ZEPAudioProcessorDock.h"

#include "graph/ZEPAudioConnection.h"

ZEP_REGISTER_PROCESSOR(ZEPAudioProcessorDock)

void ZEPAudioProcessorDock::setProcessor(std::shared_ptr<ZEPAudioProcessor> processor)
{
    if (isInitialized() || processor == processor_)
        return;
    processor_ = std::move(processor);
    if (processor_) {
        processor_->dock(*this);
        return;
    }
    // An emptied dock must become the buses' endpoint again, since the graph walks find processors
    // through each bus's destination and source.
    if (ZEPAudioInputBus *input = inputBus())
        input->setDestination(this);
    if (ZEPAudioOutputBus *output = outputBus())
        output->setSource(this);
}

bool ZEPAudioProcessorDock::isInitialized() const noexcept
{
    return processor_ ? processor_->isInitialized() : ZEPAudioProcessor::isInitialized();
}

void ZEPAudioProcessorDock::setInitialized(bool initialized) noexcept
{
    if (processor_)
        processor_->setInitialized(initialized);
    else
        ZEPAudioProcessor::setInitialized(initialized);
}

bool ZEPAudioProcessorDock::uninitialize(ZEPErrorRef *error)
{
    return processor_ ? processor_->uninitialize(error) : true;
}

bool ZEPAudioProcessorDock::reset(ZEPErrorRef *error)
{
    return processor_ ? processor_->reset(error) : true;
}

quint64 ZEPAudioProcessorDock::latency() const
{
    return processor_ ? processor_->latency() : 0;
}

// With something docked the stream reaches the docked processor through
// the shared buses; these run only for an empty dock.
bool ZEPAudioProcessorDock::initializeForRender(ZEPErrorRef *)
{
    // The render walk runs from the head upstream, so the output side was visited first and the
    // input connection follows it. Input initialisation mirrors this.
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(outputConnection());
    return true;
}

bool ZEPAudioProcessorDock::initializeForInput(ZEPErrorRef *)
{
    if (ZEPAudioConnection *output = outputConnection())
        output->conformToConnection(inputConnection());
    return true;
}

void ZEPAudioProcessorDock::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *input = inputBus())
        input->render(buffer, info);
}

void ZEPAudioProcessorDock::input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioOutputBus *output = outputBus())
        output->input(buffer, info);
}
