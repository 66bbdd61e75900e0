/*
 * Turns note calls into a frequency and a level that render picks up at the next block. Each block
 * ramps from lastLevel_, the level the previous one ended on, to the current level, so level
 * changes make no step.
 */
#include "processors/ZEPSineWaveSynthAudioGenerator.h"

#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPSineWaveSynthAudioGenerator)

namespace {

float sineSynthAmplitude(float dB) noexcept
{
    // -20 dB gives 0.1. The silence value is so low that the power underflows to exactly 0.
    return std::pow(10.0f, dB / 20.0f);
}

} // namespace

bool ZEPSineWaveSynthAudioGenerator::init(ZEPErrorRef *error)
{
    if (!ZEPSineWaveAudioGenerator::init(error))
        return false;
    setLevel(silence);
    return true;
}

bool ZEPSineWaveSynthAudioGenerator::initializeForRender(ZEPErrorRef *error)
{
    // Only the ramp's start is reset; a level still set fades in again over the next block.
    lastLevel_ = silence;
    return ZEPSineWaveAudioGenerator::initializeForRender(error);
}

bool ZEPSineWaveSynthAudioGenerator::reset(ZEPErrorRef *error)
{
    lastLevel_ = silence;
    return ZEPSineWaveAudioGenerator::reset(error);
}

void ZEPSineWaveSynthAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &)
{
    // Read once, so this ramp's end and the next ramp's start are the same value.
    const float target = level();
    renderSine(buffer, sineSynthAmplitude(lastLevel_), sineSynthAmplitude(target));
    lastLevel_ = target;
}

void ZEPSineWaveSynthAudioGenerator::notesBegan(std::span<const ZEPMusicalNote> notes)
{
    notesChanged(notes);
}

void ZEPSineWaveSynthAudioGenerator::notesChanged(std::span<const ZEPMusicalNote> notes)
{
    // An empty list changes nothing. Otherwise only the first note counts, as one sine can play
    // only one.
    if (notes.empty())
        return;
    setFrequency(float(notes.front().frequency()));
    setLevel(notes.front().level());
}

void ZEPSineWaveSynthAudioGenerator::notesEnded(std::span<const ZEPMusicalNote>)
{
    // The frequency is left alone, so the fade-out keeps the note's pitch. Which notes ended is
    // not considered.
    setLevel(silence);
}
