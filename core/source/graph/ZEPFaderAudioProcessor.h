#pragma once

#include "graph/ZEPAudioProcessor.h"

#include <atomic>
#include <mutex>

class ZEPAudioAutomation;

/*
    The graph's gain stage: one input and one output bus, every channel
    multiplied by a factor (`scalar`), also settable in decibels (`gain`).
    A new factor never jumps: the next processed block ramps linearly from
    the applied factor to the target, and the target applies from then on.

    The fader plays its automations of "scalar" (factors) and "gain"
    (decibels) in list order, each multiplying the audio in turn: sample by
    sample when the cycle renders offline with a running transport, as
    ramps per stretch otherwise (a stopped transport holds the value at the
    stretch's start). Times are the render info's sample time over the
    output connection's sample rate.

    Works on both sides of the graph. Parameters "scalar" (0 to the largest
    float) and "gain" (dB, any float); settings "scalar" and "enabled".

    Threads: setters on any thread except the render thread; `setScalar`
    waits at most one block for a render in progress. `render`, `input` and
    `process` run on the render thread, take only the scalar lock and
    allocate nothing. The automation list is read without a lock, so edit
    it only while the graph is not rendering.
*/
class ZEPFaderAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPFaderAudioProcessor)

public:
    // Factor 1, enabled, with the "scalar" and "gain" parameter descriptions.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // The factor applied at the end of the last processed block.
    float scalar() const noexcept { return scalar_.load(std::memory_order_relaxed); }
    // The target factor the next processed block ramps to.
    void setScalar(float scalar);
    // The applied factor in dB (20 log10).
    float gain() const noexcept;
    // setScalar with 10^(gain / 20).
    void setGain(float gain);

    // A disabled fader passes the audio unchanged and keeps its factors.
    bool isEnabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }

    // The base's settings plus "scalar" and "enabled"; both are restored
    // only when present, after the base accepted the settings.
    QVariantMap settings() const override;
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

    // Conform the far connection to the near one and apply the target at
    // once (no ramp at start). Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool initializeForInput(ZEPErrorRef *error = nullptr) override;

    // Render: pull the input, then process. Input: process, then push on.
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;
    void input(ZEPAudioBufferList &buffer, ZEPAudioInputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // Applies the gain (automations, else the ramp to the target) to the
    // buffer in place. Render thread.
    void process(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info) noexcept;

private:
    struct Block;

    void applyTarget() noexcept;
    bool playAutomation(const ZEPAudioAutomation &automation, ZEPAudioBufferList &buffer, const Block &block) noexcept;

    std::atomic<float> scalar_{1.0f};
    std::atomic<float> nextScalar_{1.0f};
    std::mutex scalarLock_;
    std::atomic<bool> enabled_{true};
};
