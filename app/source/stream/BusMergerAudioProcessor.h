#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <limits>

class BusMergerInputAudioBus;

// Why a bus merger refused; the strings tables key the reasons by number.
ZEP_DECLARE_ERROR_WITH_CODES(BusMergerAudioProcessorError, ChannelsDoNotAddUp = 2)

/*
    Joins several sources into one buffer: each input bus
    (BusMergerInputAudioBus) pulls one source, and the merger copies the
    sources' channels one after the other into its output, the first bus's
    channels first. The stream sets the number of buses and each bus's
    channel count; at initialisation the merger gives every bus a buffer
    for the output connection's largest block and gives the bus's
    connection the output's rate, the bus's channel count and the output's
    largest block.

    A bus with no channels contributes nothing and shifts nothing. A bus
    whose connection is inactive delivers silence in its channels.

    Threads: initialisation and unbuilding on the main thread while the
    graph is stopped; `render` on the render thread, where it allocates
    nothing and takes no lock of its own.
*/
class BusMergerAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(BusMergerAudioProcessor)

public:
    quint64 maximumNumberOfInputBuses() const override { return std::numeric_limits<quint32>::max(); }
    std::shared_ptr<ZEPAudioInputBus> newInputBus() override;

    // Makes the buses' buffers and sets their connections' formats. False
    // with the buffer's error when one cannot be made, or with a
    // BusMergerAudioProcessorError of code 2 when the buses' channels do
    // not add up to the output connection's.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Drops the buses' buffers; true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Clears `buffer`, pulls every bus and copies its channels in bus
    // order. Render thread.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // The input bus at `index` (null past the end).
    BusMergerInputAudioBus *mergerBusAtIndex(quint64 index) const noexcept;
};
