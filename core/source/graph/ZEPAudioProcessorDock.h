#pragma once

#include "graph/ZEPAudioProcessor.h"

/*
    A place in the graph into which another processor can be plugged. The
    docked processor takes over the dock's first buses, so cycles through
    the dock reach it directly, and the dock hands it its initialised state,
    uninitialisation, reset and latency. With nothing docked the dock passes
    audio straight through.

    The stream description names the dock; the docked processor is owned by
    the dock, not by the stream. Docking changes only while uninitialised.
*/
class ZEPAudioProcessorDock : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPAudioProcessorDock)

public:
    ZEPAudioProcessor *processor() const noexcept { return processor_.get(); }
    // Ignored while initialised or when the processor is docked already.
    void setProcessor(std::shared_ptr<ZEPAudioProcessor> processor);

    bool isInitialized() const noexcept override;
    void setInitialized(bool initialized) noexcept override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    quint64 latency() const override;

    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    std::shared_ptr<ZEPAudioProcessor> processor_;
};
