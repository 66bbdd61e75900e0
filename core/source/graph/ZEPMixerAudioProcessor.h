#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <limits>
#include <memory>

ZEP_DECLARE_ERROR(ZEPMixerAudioProcessorError)

/*
    Sums any number of input buses into its one output, render side only
    (input-side initialisation fails with ZEPAudioProcessorError 6).

    Each input is pulled in turn into one block, `inputBuffer`, which is
    added onto the output. The block is not cleared between inputs: an
    input whose pull leaves it untouched (a connection whose format does
    not fit) adds the previous input's audio again; an unconnected input
    bus clears it and adds nothing.

    Threads: initialisation on the controlling thread; `render` on the
    render thread, allocation-free and without locks of its own.
*/
class ZEPMixerAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPMixerAudioProcessor)

public:
    quint64 maximumNumberOfInputBuses() const override { return std::numeric_limits<quint32>::max(); }

    // Every input connection takes the output connection's format; then
    // `inputBuffer` is made. Fails with the buffer list's error.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Clears `inputBuffer`.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;

    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    std::shared_ptr<ZEPAudioBufferList> inputBuffer_;
};
