#pragma once

#include "graph/ZEPAudioGenerator.h"

#include <atomic>

/*
    A test tone: a full-scale sine of `frequency` Hz (1000 at init) on every
    output channel, its phase continuous from block to block. At a sample
    rate of 0 it renders silence.

    Threads: `frequency` may be set from any thread; the render thread
    reads it once per block. Render allocates nothing.
*/
class ZEPSineWaveAudioGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(ZEPSineWaveAudioGenerator)

public:
    // The generator's set-up; 1000 Hz.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    float frequency() const noexcept { return frequency_.load(std::memory_order_relaxed); }
    void setFrequency(float hertz) noexcept { frequency_.store(hertz, std::memory_order_relaxed); }
    // The phase the next block starts at, radians in [0, 2 pi).
    float lastPhase() const noexcept { return lastPhase_; }

    // Phase 0. Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

protected:
    // Writes the sine into channel 0, its amplitude running linearly from
    // `startAmplitude` to `endAmplitude` over the block, copies it to the
    // other channels and advances the phase.
    void renderSine(ZEPAudioBufferList &buffer, float startAmplitude, float endAmplitude) noexcept;

private:
    std::atomic<float> frequency_{1000.0f};
    float lastPhase_ = 0;
};
