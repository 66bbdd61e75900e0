/*
 * Stores a carrier's settings, each in its own relaxed atomic once a non-finite value has been
 * replaced, so the render thread reads them without a lock. setProperties goes through the same
 * setters; as these are separate stores, a render may see some new and some old values.
 */
#include "processors/ZEPFMSynthCarrier.h"

#include <algorithm>
#include <cmath>

float ZEPFMSynthCarrier::finiteOrZero(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}

void ZEPFMSynthCarrier::setModulationIndex(float index) noexcept
{
    modulationIndex_.store(finiteOrZero(index), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setTuning(float semitones) noexcept
{
    // Heard from the next note call on, when the synthesizer adds it to the note's pitch.
    tuning_.store(finiteOrZero(semitones), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setLfoFrequency(float hertz) noexcept
{
    lfoFrequency_.store(finiteOrZero(hertz), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setLfoDepth(float depth) noexcept
{
    lfoDepth_.store(finiteOrZero(depth), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setAttackLength(float seconds) noexcept
{
    attackLength_.store(finiteOrZero(seconds), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setDecayLength(float seconds) noexcept
{
    decayLength_.store(finiteOrZero(seconds), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setSustainLength(float level) noexcept
{
    sustainLength_.store(finiteOrZero(level), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setReleaseLength(float seconds) noexcept
{
    // finiteOrZero has to come first, because std::max with a NaN as its first argument returns
    // the NaN.
    releaseLength_.store(std::max(finiteOrZero(seconds), shortestRelease), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setMix(float gain) noexcept
{
    mix_.store(finiteOrZero(gain), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setProperties(const QVariantMap &properties)
{
    // A missing key yields an invalid QVariant, whose toFloat is 0; the modulation index then
    // becomes 0, not its initial 1.
    const auto number = [&properties](const QString &key) { return properties.value(key).toFloat(); };
    setTuning(number(Key::tuning));
    setModulationIndex(number(Key::modulationIndex));
    setMix(number(Key::mix));
    setAttackLength(number(Key::attack));
    setDecayLength(number(Key::decay));
    setSustainLength(number(Key::sustain));
    setReleaseLength(number(Key::release));
    setLfoFrequency(number(Key::lfoFrequency));
    setLfoDepth(number(Key::lfoDepth));
}
