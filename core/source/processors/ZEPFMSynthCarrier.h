#pragma once

#include <QString>
#include <QVariantMap>

#include <atomic>

/*
    One carrier of the FM synthesizer: its tuning (semitones over the
    note), modulation index, output mix, attack/decay/sustain/release
    envelope and low-frequency oscillator, and the run-time state the
    synthesizer's render advances (frequency, phases, envelope).

    A value that is not a finite number is stored as 0 (the release as its
    shortest, 1e-06 s), so a document cannot make the synthesizer's output
    NaN. The settings may be set from any thread while the render thread
    plays; the run-time state belongs to the render thread, except the
    frequency, which a note sets.
*/
class ZEPFMSynthCarrier
{
public:
    struct Key
    {
        static inline const QString tuning = QStringLiteral("tuning");
        static inline const QString modulationIndex = QStringLiteral("modulationIndex");
        static inline const QString mix = QStringLiteral("mix");
        static inline const QString attack = QStringLiteral("attack");
        static inline const QString decay = QStringLiteral("decay");
        static inline const QString sustain = QStringLiteral("sustain");
        static inline const QString release = QStringLiteral("release");
        static inline const QString lfoFrequency = QStringLiteral("lfoFrequency");
        static inline const QString lfoDepth = QStringLiteral("lfoDepth");
    };

    static constexpr float shortestRelease = 1e-06f;

    // The value, or 0 when it is not a finite number: what the carrier and
    // the synthesizer store in place of NaN and the infinities.
    static float finiteOrZero(float value) noexcept;

    float modulationIndex() const noexcept { return modulationIndex_.load(std::memory_order_relaxed); }
    void setModulationIndex(float index) noexcept;
    float tuning() const noexcept { return tuning_.load(std::memory_order_relaxed); }
    void setTuning(float semitones) noexcept;
    float lfoFrequency() const noexcept { return lfoFrequency_.load(std::memory_order_relaxed); }
    void setLfoFrequency(float hertz) noexcept;
    float lfoDepth() const noexcept { return lfoDepth_.load(std::memory_order_relaxed); }
    void setLfoDepth(float depth) noexcept;
    float attackLength() const noexcept { return attackLength_.load(std::memory_order_relaxed); }
    void setAttackLength(float seconds) noexcept;
    float decayLength() const noexcept { return decayLength_.load(std::memory_order_relaxed); }
    void setDecayLength(float seconds) noexcept;
    // The sustain level, 0 to 1.
    float sustainLength() const noexcept { return sustainLength_.load(std::memory_order_relaxed); }
    void setSustainLength(float level) noexcept;
    // Stored as at least 1e-06 s.
    float releaseLength() const noexcept { return releaseLength_.load(std::memory_order_relaxed); }
    void setReleaseLength(float seconds) noexcept;
    float mix() const noexcept { return mix_.load(std::memory_order_relaxed); }
    void setMix(float gain) noexcept;

    // Sets every setting from its key ("tuning", "modulationIndex", "mix",
    // "attack", "decay", "sustain", "release", "lfoFrequency",
    // "lfoDepth"); a missing key sets 0.
    void setProperties(const QVariantMap &properties);

    // Run-time state.
    float frequency() const noexcept { return frequency_.load(std::memory_order_relaxed); }
    void setFrequency(float hertz) noexcept { frequency_.store(hertz, std::memory_order_relaxed); }
    float phase = 0;
    float lfoPhase = 0;
    float lfoValue = 0;
    float envelopeValue = 0;

private:
    std::atomic<float> modulationIndex_{1.0f};
    std::atomic<float> tuning_{0};
    std::atomic<float> lfoFrequency_{0};
    std::atomic<float> lfoDepth_{0};
    std::atomic<float> attackLength_{0};
    std::atomic<float> decayLength_{0};
    std::atomic<float> sustainLength_{0};
    std::atomic<float> releaseLength_{shortestRelease};
    std::atomic<float> mix_{0};
    std::atomic<float> frequency_{0};
};
