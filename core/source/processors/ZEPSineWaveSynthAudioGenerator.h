#pragma once

#include "processors/ZEPMusicalNotePerformer.h"
#include "processors/ZEPSineWaveAudioGenerator.h"

#include <limits>

/*
    A note-driven sine: a note sets the frequency and the level (dB), and
    the amplitude runs linearly over one block from the level before to the
    new one; ending the notes fades to silence over one block. Silent until
    a note begins. Threads as the tone's; the note calls may come from any
    thread.
*/
class ZEPSineWaveSynthAudioGenerator : public ZEPSineWaveAudioGenerator, public ZEPMusicalNotePerformer
{
    ZEP_PROCESSOR_CLASS(ZEPSineWaveSynthAudioGenerator)

public:
    static constexpr float silence = std::numeric_limits<float>::lowest();

    // The tone's set-up; silent.
    [[nodiscard]] bool init(ZEPErrorRef *error = nullptr) override;

    // Level in dB; the lowest float is silence.
    float level() const noexcept { return level_.load(std::memory_order_relaxed); }
    void setLevel(float dB) noexcept { level_.store(dB, std::memory_order_relaxed); }

    // Phase 0 and silence before the next block. Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool reset(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    void notesBegan(std::span<const ZEPMusicalNote> notes) override;
    void notesChanged(std::span<const ZEPMusicalNote> notes) override;
    void notesEnded(std::span<const ZEPMusicalNote> notes) override;

private:
    std::atomic<float> level_{silence};
    float lastLevel_ = silence;
};
