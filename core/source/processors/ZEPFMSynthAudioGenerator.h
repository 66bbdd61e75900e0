#pragma once

#include "graph/ZEPAudioGenerator.h"
#include "processors/ZEPFMSynthCarrier.h"
#include "processors/ZEPMusicalNotePerformer.h"

#include <array>
#include <atomic>
#include <vector>

/*
    A monophonic FM synthesizer: one sine modulator at the note's frequency
    modulates two carriers (ZEPFMSynthCarrier), whose sum goes through a
    tanh drive, an amplitude ramp and a feedback delay of up to 2 s, and is
    written to every output channel. Envelopes and oscillators tick once
    every 32 samples (every block starts with a tick). Silent until a note
    begins and the carriers are mixed in.

    Setters clamp: distortion at least 0, delay time 0 to 2 s, delay
    feedback -1 to 1 (a feedback beyond either would grow without bound);
    a value that is not a finite number is stored as 0.

    Threads: notes and setters from any thread, without a lock, while the
    render thread plays; render allocates nothing (the delay line is made
    at initialisation).
*/
class ZEPFMSynthAudioGenerator : public ZEPAudioGenerator, public ZEPMusicalNotePerformer
{
    ZEP_PROCESSOR_CLASS(ZEPFMSynthAudioGenerator)

public:
    struct Key
    {
        static inline const QString carriers = QStringLiteral("carriers");
        static inline const QString distortion = QStringLiteral("distortion");
        static inline const QString delayTime = QStringLiteral("delayTime");
        static inline const QString delayFeedback = QStringLiteral("delayFeedback");
        static inline const QString transpose = QStringLiteral("transpose");
    };

    static constexpr int carrierCount = 2;
    static constexpr double longestDelay = 2.0;
    static constexpr quint64 samplesPerTick = 32;
    // Ticks over which the amplitude falls to 0 after the notes end.
    static constexpr float releaseFadeTicks = 200.0f;

    // The carrier, or null from index 2 on.
    ZEPFMSynthCarrier *carrierAtIndex(quint64 index) noexcept;

    float transpose() const noexcept { return transpose_.load(std::memory_order_relaxed); }
    void setTranspose(float semitones) noexcept;
    float distortion() const noexcept { return distortion_.load(std::memory_order_relaxed); }
    void setDistortion(float drive) noexcept;
    double delayTime() const noexcept { return delayTime_.load(std::memory_order_relaxed); }
    void setDelayTime(double seconds) noexcept;
    float delayFeedback() const noexcept { return delayFeedback_.load(std::memory_order_relaxed); }
    void setDelayFeedback(float feedback) noexcept;

    // Reads "carriers" (the first two dictionaries), "distortion",
    // "delayTime", "delayFeedback" and "transpose" after the base's keys; a
    // missing key sets 0.
    [[nodiscard]] bool setSettings(const QVariantMap &settings, ZEPErrorRef *error = nullptr) override;

    // Makes the 2 s delay line, silent. Always true.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Releases the delay line. Always true.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    // Retunes and re-levels like notesChanged, then restarts the envelopes.
    void notesBegan(std::span<const ZEPMusicalNote> notes) override;
    void notesChanged(std::span<const ZEPMusicalNote> notes) override;
    // Starts the release and the 200-tick fade.
    void notesEnded(std::span<const ZEPMusicalNote> notes) override;

private:
    struct Block;

    void tick(const Block &block, float &amplitude) noexcept;
    float envelope(const ZEPFMSynthCarrier &carrier, double ticksPerSecond, quint64 tick) const noexcept;
    float delayed(float value, double sampleRate) noexcept;

    std::array<ZEPFMSynthCarrier, carrierCount> carriers_;
    std::atomic<float> transpose_{0};
    std::atomic<float> modFreq_{0};
    float modPhase_ = 0;
    std::atomic<float> distortion_{0};
    float amp_ = 0;
    std::atomic<float> nextAmp_{0};
    std::vector<float> delayBuffer_;
    quint64 delayIndex_ = 0;
    std::atomic<double> delayTime_{0};
    std::atomic<float> delayFeedback_{0};
    std::atomic<quint64> controlIndex_{0};
    std::atomic<bool> releasing_{false};
};
