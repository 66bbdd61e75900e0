/*
 * Computes one sine per block into channel 0 and copies it to the others. renderSine does the work
 * for this class and for subclasses that need an amplitude ramp; render calls it at constant full
 * scale. lastPhase_ carries the phase from one block to the next, and initialising or resetting
 * returns it to 0.
 */
#include "processors/ZEPSineWaveAudioGenerator.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPSineWaveAudioGenerator)

namespace {

constexpr double sineWaveTwoPi = 6.283185307179586;

} // namespace

bool ZEPSineWaveAudioGenerator::init(ZEPErrorRef *error)
{
    if (!ZEPAudioGenerator::init(error))
        return false;
    setFrequency(1000.0f);
    return true;
}

bool ZEPSineWaveAudioGenerator::initializeForRender(ZEPErrorRef *)
{
    lastPhase_ = 0;
    return true;
}

bool ZEPSineWaveAudioGenerator::reset(ZEPErrorRef *)
{
    lastPhase_ = 0;
    return true;
}

void ZEPSineWaveAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &)
{
    renderSine(buffer, 1.0f, 1.0f);
}

void ZEPSineWaveAudioGenerator::renderSine(ZEPAudioBufferList &buffer, float startAmplitude,
                                           float endAmplitude) noexcept
{
    // Clearing first makes the early return below yield silence; the phase then stays where it
    // was.
    buffer.clear();
    const ZEPAudioConnection *output = outputConnection();
    const double rate = output ? output->sampleRate() : 0;
    const quint64 n = buffer.frames();
    // Without a rate there is no phase step: silence.
    if (!(rate > 0) || n == 0 || buffer.numberOfChannels() == 0)
        return;
    // Read once, so the samples and the phase advance at the end use the same frequency even if it
    // is set meanwhile.
    const double f = double(frequency());
    const double step = f * sineWaveTwoPi / rate;
    float *out = buffer.channel(0);
    const bool ramps = startAmplitude != 1.0f || endAmplitude != 1.0f;
    for (quint64 i = 0; i < n; ++i) {
        // The angle is computed from i rather than summed up, so rounding errors do not build up
        // over the block.
        const float sample = float(std::sin(step * double(i) + double(lastPhase_)));
        // The ramp stops one step short of endAmplitude, which the next block starts on: 0 to 1
        // over four frames gives 0, 0.25, 0.5, 0.75.
        const float amplitude = startAmplitude + (float(i) / float(n)) * (endAmplitude - startAmplitude);
        out[i] = ramps ? sample * amplitude : sample;
    }
    for (quint64 ch = 1; ch < buffer.numberOfChannels(); ++ch)
        std::copy_n(out, n, buffer.channel(ch));
    // Whole cycles are dropped before scaling to radians. 512 frames of 1000 Hz at 48000 Hz are
    // 10.667 cycles, so the phase advances by 0.667 of a turn, about 4.19.
    const double cycles = double(n) / rate * f;
    lastPhase_ = float(std::fmod(double(lastPhase_) + (cycles - std::floor(cycles)) * sineWaveTwoPi, sineWaveTwoPi));
}
