#include "processors/ZEPFMSynthCarrier.h"

#include <algorithm>
#include <cmath>

namespace {

float fmCarrierFinite(float value) noexcept
{
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

void ZEPFMSynthCarrier::setModulationIndex(float index) noexcept
{
    modulationIndex_.store(fmCarrierFinite(index), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setTuning(float semitones) noexcept
{
    tuning_.store(fmCarrierFinite(semitones), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setLfoFrequency(float hertz) noexcept
{
    lfoFrequency_.store(fmCarrierFinite(hertz), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setLfoDepth(float depth) noexcept
{
    lfoDepth_.store(fmCarrierFinite(depth), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setAttackLength(float seconds) noexcept
{
    attackLength_.store(fmCarrierFinite(seconds), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setDecayLength(float seconds) noexcept
{
    decayLength_.store(fmCarrierFinite(seconds), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setSustainLength(float level) noexcept
{
    sustainLength_.store(fmCarrierFinite(level), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setReleaseLength(float seconds) noexcept
{
    releaseLength_.store(std::max(fmCarrierFinite(seconds), shortestRelease), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setMix(float gain) noexcept
{
    mix_.store(fmCarrierFinite(gain), std::memory_order_relaxed);
}

void ZEPFMSynthCarrier::setProperties(const QVariantMap &properties)
{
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
