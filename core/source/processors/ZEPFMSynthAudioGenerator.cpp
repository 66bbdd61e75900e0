/*
 * Turns notes and settings into an FM tone, one block at a time. Note calls leave target
 * frequencies and a target level in atomics, which render loads at the start of a block. Every 32
 * frames tick steps the carriers' low-frequency oscillators and envelopes; between ticks each
 * sample runs the modulator, the carriers, the drive and then the delay. The envelope shapes the
 * depth of modulation, while loudness follows the note level and the release fade.
 * initializeForRender has to size the delay line before the delay can sound.
 */
#include "processors/ZEPFMSynthAudioGenerator.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPFMSynthAudioGenerator)

namespace {

constexpr double fmSynthTwoPi = 6.28318530717959;
constexpr float fmSynthTwoPiFloat = 6.2831855f;

} // namespace

// What a block's samples share.
struct ZEPFMSynthAudioGenerator::Block
{
    double radiansPerHertz; // 2 pi / fs
    // Envelope and LFO steps per second, fs / 32: 1500 at 48 kHz.
    double ticksPerSecond;
    double lfoRadiansPerHertz;
};

ZEPFMSynthCarrier *ZEPFMSynthAudioGenerator::carrierAtIndex(quint64 index) noexcept
{
    return index < carriers_.size() ? &carriers_[index] : nullptr;
}

void ZEPFMSynthAudioGenerator::setTranspose(float semitones) noexcept
{
    transpose_.store(ZEPFMSynthCarrier::finiteOrZero(semitones), std::memory_order_relaxed);
}

void ZEPFMSynthAudioGenerator::setDistortion(float drive) noexcept
{
    distortion_.store(std::max(ZEPFMSynthCarrier::finiteOrZero(drive), 0.0f), std::memory_order_relaxed);
}

void ZEPFMSynthAudioGenerator::setDelayTime(double seconds) noexcept
{
    // std::clamp would let a NaN through, hence the finite test; an infinite time becomes 0, not 2
    // s.
    delayTime_.store(std::isfinite(seconds) ? std::clamp(seconds, 0.0, longestDelay) : 0.0, std::memory_order_relaxed);
}

void ZEPFMSynthAudioGenerator::setDelayFeedback(float feedback) noexcept
{
    delayFeedback_.store(std::clamp(ZEPFMSynthCarrier::finiteOrZero(feedback), -1.0f, 1.0f), std::memory_order_relaxed);
}

bool ZEPFMSynthAudioGenerator::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    if (!ZEPAudioGenerator::setSettings(settings, error))
        return false;
    const QVariantList carriers = settings.value(Key::carriers).toList();
    // A shorter list leaves the remaining carriers as they were, and a missing key leaves both.
    for (int i = 0; i < std::min<int>(carrierCount, int(carriers.size())); ++i)
        carriers_[size_t(i)].setProperties(carriers.at(i).toMap());
    setDistortion(settings.value(Key::distortion).toFloat());
    setDelayTime(settings.value(Key::delayTime).toDouble());
    setDelayFeedback(settings.value(Key::delayFeedback).toFloat());
    setTranspose(settings.value(Key::transpose).toFloat());
    return true;
}

bool ZEPFMSynthAudioGenerator::initializeForRender(ZEPErrorRef *)
{
    const ZEPAudioConnection *output = outputConnection();
    const double rate = output ? output->sampleRate() : 0;
    modPhase_ = 0;
    amp_ = nextAmp_.load(std::memory_order_relaxed);
    // Sized for the longest delay: 96000 floats at 48 kHz, none without an output.
    delayBuffer_.assign(rate > 0 ? size_t(std::llround(longestDelay * rate)) : 0, 0.0f);
    delayIndex_ = 0;
    return true;
}

bool ZEPFMSynthAudioGenerator::uninitialize(ZEPErrorRef *)
{
    delayBuffer_.clear();
    delayBuffer_.shrink_to_fit();
    return true;
}

void ZEPFMSynthAudioGenerator::notesBegan(std::span<const ZEPMusicalNote> notes)
{
    notesChanged(notes);
    controlIndex_.store(0, std::memory_order_relaxed);
    releasing_.store(false, std::memory_order_relaxed);
}

void ZEPFMSynthAudioGenerator::notesChanged(std::span<const ZEPMusicalNote> notes)
{
    if (notes.empty())
        return;
    const ZEPMusicalNote &note = notes.front();
    // Transpose and tuning enter the frequencies here, so a change to either is heard from the
    // next note call on. With note 69, transpose 0 and tuning 12 the modulator gets 440 Hz, the
    // carrier 880 Hz.
    modFreq_.store(float(note.frequency(transpose())), std::memory_order_relaxed);
    for (ZEPFMSynthCarrier &carrier : carriers_)
        carrier.setFrequency(float(note.frequency(transpose() + carrier.tuning())));
    nextAmp_.store(std::pow(10.0f, note.level() * 0.05f), std::memory_order_relaxed);
}

void ZEPFMSynthAudioGenerator::notesEnded(std::span<const ZEPMusicalNote>)
{
    releasing_.store(true, std::memory_order_relaxed);
    controlIndex_.store(0, std::memory_order_relaxed);
}

// Works out the modulation envelope from ticks counted since the last note start or end. At 48
// kHz, attack 0.1 s and decay 0.2 s are 150 and 300 ticks; with sustain 0.5, tick 75 gives 0.5,
// tick 300 gives 0.75, and tick 450 onwards 0.5.
float ZEPFMSynthAudioGenerator::envelope(const ZEPFMSynthCarrier &carrier, double ticksPerSecond,
                                         quint64 tick) const noexcept
{
    const float sustain = carrier.sustainLength();
    const auto n = float(tick);
    if (releasing_.load(std::memory_order_relaxed)) {
        // At least one tick, so the division is defined; the fall starts at the sustain level.
        const auto release = float(std::trunc(std::max(1.0, double(carrier.releaseLength()) * ticksPerSecond)));
        return std::max(sustain - (n / release) * sustain, 0.0f);
    }
    const auto attack = float(std::trunc(double(carrier.attackLength()) * ticksPerSecond));
    const auto decay = float(std::trunc(double(carrier.decayLength()) * ticksPerSecond));
    // n starts at 1, so a zero attack skips this division by zero, and a zero decay skips the next
    // one.
    if (n <= attack)
        return n / attack;
    if (n < attack + decay)
        return 1.0f - (1.0f - sustain) * (n - attack) / decay;
    return sustain;
}

void ZEPFMSynthAudioGenerator::tick(const Block &block, float &amplitude) noexcept
{
    const quint64 n = controlIndex_.fetch_add(1, std::memory_order_relaxed) + 1;
    for (ZEPFMSynthCarrier &carrier : carriers_) {
        carrier.lfoPhase += float(double(carrier.lfoFrequency()) * block.lfoRadiansPerHertz);
        carrier.lfoValue = carrier.lfoDepth() * float(std::sin(double(carrier.lfoPhase)));
        carrier.envelopeValue = envelope(carrier, block.ticksPerSecond, n);
    }
    // The fade is computed from amp_, which stays fixed during the block, not accumulated: tick 50
    // leaves 0.75 of it, tick 200 and later 0.
    if (releasing_.load(std::memory_order_relaxed))
        amplitude = std::max(amp_ + (float(n) / -releaseFadeTicks) * amp_, 0.0f);
}

float ZEPFMSynthAudioGenerator::delayed(float value, double sampleRate) noexcept
{
    const auto length = quint64(delayTime() * sampleRate);
    // Passes the sample through when there is no delay or the line is too short for it; a zero
    // length would also break the modulo below.
    if (length == 0 || length > delayBuffer_.size())
        return value;
    // The next slot is the oldest in the ring. The sum is stored, not the input, so echoes repeat:
    // with feedback 0.5 an impulse returns as 0.5, 0.25, 0.125.
    const quint64 next = (delayIndex_ + 1) % length;
    value += delayBuffer_[next] * delayFeedback();
    delayBuffer_[std::min<quint64>(delayIndex_, delayBuffer_.size() - 1)] = value;
    delayIndex_ = next;
    return value;
}

void ZEPFMSynthAudioGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &)
{
    const ZEPAudioConnection *output = outputConnection();
    const double fs = output ? output->sampleRate() : 0;
    const quint64 frames = buffer.frames();
    buffer.clear();
    if (!(fs > 0) || frames == 0 || buffer.numberOfChannels() == 0)
        return;
    // Wrapping once per block keeps the phases small, since a growing float loses the precision
    // the sine needs.
    modPhase_ = std::fmod(modPhase_, fmSynthTwoPiFloat);
    for (ZEPFMSynthCarrier &carrier : carriers_) {
        carrier.phase = std::fmod(carrier.phase, fmSynthTwoPiFloat);
        carrier.lfoPhase = std::fmod(carrier.lfoPhase, fmSynthTwoPiFloat);
    }
    const double ticksPerSecond = fs / double(samplesPerTick);
    const Block block{fmSynthTwoPi / fs, ticksPerSecond, fmSynthTwoPi / ticksPerSecond};
    const float modFreq = modFreq_.load(std::memory_order_relaxed);
    const float nextAmp = nextAmp_.load(std::memory_order_relaxed);
    const auto modIncrement = float(double(modFreq) * block.radiansPerHertz);
    const float ampStep = (nextAmp - amp_) / float(frames);
    const float drive = distortion();
    float amplitude = amp_;
    float *out = buffer.channel(0);
    for (quint64 i = 0; i < frames; ++i) {
        if (i % samplesPerTick == 0)
            tick(block, amplitude);
        modPhase_ += modIncrement;
        // Scaled by modFreq so the deviation is in hertz: index 2, full envelope and no LFO swing
        // the carrier by 880 Hz either way at 440 Hz.
        const float m = float(std::sin(double(modPhase_))) * modFreq;
        float y = 0;
        for (ZEPFMSynthCarrier &carrier : carriers_) {
            const float depth = (carrier.lfoValue + carrier.modulationIndex() * carrier.envelopeValue) * m;
            carrier.phase += float(double(carrier.frequency() + depth) * block.radiansPerHertz);
            y += float(std::sin(double(carrier.phase))) * carrier.mix();
        }
        // Drive 0 leaves y unchanged; the tanh share grows until drive 1, beyond which only its
        // curve steepens.
        const float shaped = y + std::min(drive, 1.0f) * float(std::tanh(double(y * drive)));
        out[i] = delayed((amplitude + float(i) * ampStep) * shaped, fs);
    }
    amp_ = nextAmp;
    for (quint64 ch = 1; ch < buffer.numberOfChannels(); ++ch)
        std::copy_n(out, frames, buffer.channel(ch));
}
