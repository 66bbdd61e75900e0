#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <limits>
#include <memory>

ZEP_DECLARE_ERROR(ZEPSplitterAudioProcessorError)

/*
    Feeds one input to any number of output buses.

    Render side: the input is pulled once per cycle, when output bus 0
    renders, into `buffer`; every output, bus 0 included, receives a copy
    of that block. Output 0 must therefore render first in a cycle; an
    output rendered alone repeats the block output 0 pulled last.
    Input side: each pushed block is passed on, unchanged, to every output
    bus in order.

    The stream's initialisation reaches a splitter once for every output
    path; only the first render-side initialisation does anything.

    Threads: initialisation on the controlling thread; `render` on the
    render thread and `input` on the input thread, allocation-free and
    without locks of their own.
*/
class ZEPSplitterAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPSplitterAudioProcessor)

public:
    quint64 maximumNumberOfOutputBuses() const override { return std::numeric_limits<quint32>::max(); }

    // Once initialised, succeeds at once. Otherwise makes `buffer` in the
    // first output connection's format and gives the input connection
    // that format; fails with the buffer list's error.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Every output connection takes the input connection's format.
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Clears `buffer`.
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;

    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

private:
    std::shared_ptr<ZEPAudioBufferList> buffer_;
};
