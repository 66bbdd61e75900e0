/*
 * Generates a virtual input device's signal one sample at a time and copies it to the block's
 * channels. render() draws from the sine or noise generators, whose state carries over between
 * calls, so consecutive blocks join without a jump until reset() starts them again.
 */
#include "devices/ZEPVirtualAudioSignal.h"

#include "devices/ZEPAudioIOBlock.h"

#include <cmath>
#include <numbers>

namespace {

constexpr quint32 noiseSeed = 0x9E3779B9u;
// Brings the filter's output (RMS about 1.52 for white noise of RMS 0.577)
// to an RMS of about 0.1.
constexpr float pinkGain = 0.066f;

} // namespace

void ZEPVirtualAudioSignal::reset() noexcept
{
    phases_[0] = phases_[1] = 0.0;
    noiseState_ = noiseSeed;
    for (float &section : pink_)
        section = 0.0f;
}

void ZEPVirtualAudioSignal::render(Kind kind, double sampleRate, ZEPAudioIOBlock &block) noexcept
{
    const quint32 frames = block.frames();
    for (quint32 frame = 0; frame < frames; ++frame) {
        // The generators run once per frame, not once per channel, because each call moves their
        // state on. A kind with no branch here keeps these zeros.
        float first = 0.0f;
        float others = 0.0f;
        if (kind == Kind::Sine) {
            first = nextSine(0, sampleRate);
            others = nextSine(1, sampleRate);
        } else if (kind == Kind::Pink) {
            first = others = nextPink();
        }
        for (quint32 channel = 0; channel < block.channels(); ++channel)
            block.channel(channel)[frame] = channel == 0 ? first : others;
    }
}

float ZEPVirtualAudioSignal::nextSine(int which, double sampleRate) noexcept
{
    // At 48000 Hz and 1000 Hz the phase grows by 2 pi / 48 a sample, so a cycle takes 48 samples.
    // The wrap keeps the phase small and its precision steady.
    double &phase = phases_[which];
    const float sample = float(sinePeak * std::sin(phase));
    if (sampleRate > 0.0)
        phase = std::fmod(phase + 2.0 * std::numbers::pi * frequencies_[which] / sampleRate, 2.0 * std::numbers::pi);
    return sample;
}

float ZEPVirtualAudioSignal::nextWhite() noexcept
{
    // xorshift32: a full-period generator, cheap enough for every sample.
    if (noiseState_ == 0)
        noiseState_ = noiseSeed;
    // Zero would stay zero through these shifts, hence the reseeding above, which also covers a
    // render before the first reset().
    noiseState_ ^= noiseState_ << 13;
    noiseState_ ^= noiseState_ >> 17;
    noiseState_ ^= noiseState_ << 5;
    return float(noiseState_) / 2147483648.0f - 1.0f;
}

float ZEPVirtualAudioSignal::nextPink() noexcept
{
    // Paul Kellet's refined pink filter ("pk3").
    const float white = nextWhite();
    float *b = pink_;
    b[0] = 0.99886f * b[0] + white * 0.0555179f;
    b[1] = 0.99332f * b[1] + white * 0.0750759f;
    b[2] = 0.96900f * b[2] + white * 0.1538520f;
    b[3] = 0.86650f * b[3] + white * 0.3104856f;
    b[4] = 0.55000f * b[4] + white * 0.5329522f;
    b[5] = -0.7616f * b[5] - white * 0.0168980f;
    const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
    // Set after the sum, so it adds the previous sample's white noise to the next one.
    b[6] = white * 0.115926f;
    return pink * pinkGain;
}
