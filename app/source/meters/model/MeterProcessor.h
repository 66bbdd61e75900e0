#pragma once

#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioProcessor.h"

#include <atomic>
#include <memory>

class Meter;

/*
    A meter's node in the processing graph: it pulls its input into the
    buffer, lets the meter analyse it and hands it on unchanged, so every
    meter in the chain sees the same merged signal.

    It owns the connection that leaves it (its output bus is the upstream
    end; the stream links the downstream end to the next meter). Its meter
    is not owned and may be none: then it only passes audio on.
*/
class MeterProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(MeterProcessor)

public:
    MeterProcessor() = default;
    ~MeterProcessor() override;

    // The base set-up plus the output connection.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;
    // The input connection takes the output connection's format; then the
    // meter initialises for its rate and maximum frames.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    // Pulls the input, then the meter analyses the buffer. Render thread.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    ZEPAudioConnection *ownOutputConnection() const noexcept { return outputConnection_.get(); }

    Meter *meter() const noexcept { return meter_.load(std::memory_order_relaxed); }
    void setMeter(Meter *meter) noexcept { meter_.store(meter, std::memory_order_relaxed); }

private:
    std::unique_ptr<ZEPAudioConnection> outputConnection_;
    std::atomic<Meter *> meter_{nullptr};
};
