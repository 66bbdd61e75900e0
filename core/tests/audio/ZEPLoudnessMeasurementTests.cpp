#include "audio/ZEPLoudnessMeasurement.h"

#include "support/SoxTestSupport.h"

#include <ebur128.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// The loudness measurement checked against what we did not write:
// libebur128 fed the same audio hop by hop, and the EBU Tech 3341 cases
// made with sox.

namespace {

using Kind = ZEPLoudnessMeasurement::Kind;

// libebur128 over the same channels; 5-channel audio is mapped L, R, C,
// Ls, Rs (its default would take the fourth channel for the LFE).
class ReferenceMeter
{
public:
    ReferenceMeter(unsigned channels, double sampleRate)
        : state_(ebur128_init(channels, (unsigned long)(sampleRate), EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I))
    {
        if (channels >= 5) {
            ebur128_set_channel(state_.get(), 3, EBUR128_LEFT_SURROUND);
            ebur128_set_channel(state_.get(), 4, EBUR128_RIGHT_SURROUND);
        }
        for (unsigned channel = 5; channel < channels; ++channel)
            ebur128_set_channel(state_.get(), channel, EBUR128_UNUSED);
    }
    void add(const float *interleaved, size_t frames) { ebur128_add_frames_float(state_.get(), interleaved, frames); }
    // In LU (LUFS + 23).
    double momentary() const { return read(ebur128_loudness_momentary); }
    double shortTerm() const { return read(ebur128_loudness_shortterm); }
    double integrated() const { return read(ebur128_loudness_global); }

private:
    double read(int (*reading)(ebur128_state *, double *)) const
    {
        double value = 0;
        reading(state_.get(), &value);
        return value + 23;
    }
    struct Free
    {
        void operator()(ebur128_state *state) const { ebur128_destroy(&state); }
    };
    std::unique_ptr<ebur128_state, Free> state_;
};

// Interleaved audio handed to a measurement in chunks of whole channels.
class Feeder
{
public:
    Feeder(ZEPLoudnessMeasurement &measurement, unsigned channels) : measurement_(measurement), channels_(channels) {}

    template <class AfterStep>
    void feed(const float *interleaved, size_t frames, Kind kind, AfterStep &&afterStep)
    {
        split_.assign(channels_, std::vector<float>(frames));
        std::vector<const float *> positions;
        for (unsigned channel = 0; channel < channels_; ++channel) {
            for (size_t frame = 0; frame < frames; ++frame)
                split_[channel][frame] = interleaved[frame * channels_ + channel];
            positions.push_back(split_[channel].data());
        }
        measurement_.analyze(positions, frames, kind, afterStep);
    }
    void feed(const float *interleaved, size_t frames, Kind kind)
    {
        feed(interleaved, frames, kind, [] {});
    }
    void feed(const std::vector<float> &interleaved, Kind kind)
    {
        feed(interleaved.data(), interleaved.size() / channels_, kind);
    }

private:
    ZEPLoudnessMeasurement &measurement_;
    unsigned channels_;
    std::vector<std::vector<float>> split_;
};

// A sine of the peak level (dBFS) in every channel, interleaved.
std::vector<float> sine(double sampleRate, unsigned channels, double seconds, double frequency, double decibels)
{
    const auto frames = size_t(sampleRate * seconds);
    const double amplitude = std::pow(10.0, decibels / 20);
    std::vector<float> samples(frames * channels);
    for (size_t frame = 0; frame < frames; ++frame)
        for (unsigned channel = 0; channel < channels; ++channel)
            samples[frame * channels + channel] =
                float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame) / sampleRate));
    return samples;
}

// A 1 kHz tone from sox, peak-referenced like the EBU cases.
std::vector<float> soxTone(double sampleRate, unsigned channels, double seconds, double decibels)
{
    return soxtest::soxGenerated({"-r", QString::number(sampleRate), "-c", QString::number(channels), "-t", "f32", "-",
                                  "synth", QString::number(seconds), "sine", "1000", "vol",
                                  QString::number(decibels) + "dB"});
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Mono channels of equal length, interleaved.
std::vector<float> interleaved(const std::vector<std::vector<float>> &channels)
{
    std::vector<float> all(channels.size() * channels.front().size());
    for (size_t channel = 0; channel < channels.size(); ++channel)
        for (size_t frame = 0; frame < channels[channel].size(); ++frame)
            all[frame * channels.size() + channel] = channels[channel][frame];
    return all;
}

// The worst difference between the measurement and libebur128 over
// every 100 ms step of the audio, momentary or short-term.
double largestHopDifference(const std::vector<float> &audio, unsigned channels, double sampleRate, Kind kind)
{
    ZEPLoudnessMeasurement measurement;
    EXPECT_TRUE(measurement.prepare(sampleRate));
    ReferenceMeter reference(channels, sampleRate);
    Feeder feeder(measurement, channels);
    const size_t hop = measurement.hopFrames();
    const size_t frames = audio.size() / channels;
    double worst = 0;
    for (size_t frame = 0; frame + hop <= frames; frame += hop) {
        const float *chunk = audio.data() + frame * channels;
        feeder.feed(chunk, hop, kind);
        reference.add(chunk, hop);
        const double expected = kind == Kind::ShortTerm ? reference.shortTerm() : reference.momentary();
        worst = std::max(worst, std::abs(double(measurement.value()) - expected));
    }
    return worst;
}

float measuredAfter(const std::vector<float> &audio, unsigned channels, double sampleRate, Kind kind)
{
    ZEPLoudnessMeasurement measurement;
    EXPECT_TRUE(measurement.prepare(sampleRate));
    Feeder(measurement, channels).feed(audio, kind);
    return measurement.value();
}

} // namespace

// After every 100 ms step, momentary and short-term equal libebur128's
// readings of the same audio, on sines across the band and pink noise.
TEST(ZEPLoudnessMeasurement, EveryStepAgreesWithTheReferenceOnTonesAndNoise)
{
    for (const double sampleRate : {48000.0, 44100.0}) {
        for (const double frequency : {20.0, 50.0, 100.0, 997.0, 5000.0, 20000.0}) {
            const std::vector<float> tone = sine(sampleRate, 2, 4, frequency, -20);
            EXPECT_LT(largestHopDifference(tone, 2, sampleRate, Kind::Momentary), 0.01)
                << sampleRate << " " << frequency << " Hz";
            EXPECT_LT(largestHopDifference(tone, 2, sampleRate, Kind::ShortTerm), 0.01)
                << sampleRate << " " << frequency << " Hz";
        }
        const std::vector<float> pink = soxtest::soxGenerated({"-r", QString::number(sampleRate), "-c", "2", "-t",
                                                               "f32", "-", "synth", "4", "pinknoise", "vol", "-20dB"});
        ASSERT_EQ(pink.size(), size_t(sampleRate) * 4 * 2);
        EXPECT_LT(largestHopDifference(pink, 2, sampleRate, Kind::Momentary), 0.01) << sampleRate << " pink";
        EXPECT_LT(largestHopDifference(pink, 2, sampleRate, Kind::ShortTerm), 0.01) << sampleRate << " pink";
    }
}

// Five channels weigh as L, R, C, Ls, Rs: each at its own level.
TEST(ZEPLoudnessMeasurement, FiveChannelsAgreeWithTheReferenceMappedAsSurround)
{
    const double sampleRate = 48000;
    std::vector<std::vector<float>> channels;
    for (const double decibels : {-28.0, -26.0, -24.0, -30.0, -32.0}) {
        std::vector<float> tone = sine(sampleRate, 1, 4, 1000 + 100 * double(channels.size()), decibels);
        channels.push_back(std::move(tone));
    }
    const std::vector<float> audio = interleaved(channels);
    EXPECT_LT(largestHopDifference(audio, 5, sampleRate, Kind::Momentary), 0.01);
    EXPECT_LT(largestHopDifference(audio, 5, sampleRate, Kind::ShortTerm), 0.01);
}

// EBU Tech 3341's minimum requirements (1 kHz tones at the peak levels
// given, made with sox): each reads -23 LUFS, 0 LU, within 0.1 LU (case
// 2 -33 LUFS), momentary and short-term at the end of the steady tone
// and integrated over the whole case.
TEST(ZEPLoudnessMeasurement, TheEBUCasesReadTheirLoudness)
{
    const double sampleRate = 48000;
    const auto tone = [sampleRate](double seconds, double decibels) {
        return soxTone(sampleRate, 2, seconds, decibels);
    };
    const struct
    {
        const char *name;
        std::vector<float> audio;
        double expected;
        bool steady;
    } cases[] = {
        {"1", tone(20, -23), 0, true},
        {"2", tone(20, -33), -10, true},
        {"3", joined({tone(10, -36), tone(60, -23), tone(10, -36)}), 0, false},
        {"4", joined({tone(10, -72), tone(10, -36), tone(60, -23), tone(10, -36), tone(10, -72)}), 0, false},
        {"5", joined({tone(20, -26), tone(20.1, -20), tone(20, -26)}), 0, false},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(measuredAfter(c.audio, 2, sampleRate, Kind::Integrated), c.expected, 0.1) << "case " << c.name;
        if (!c.steady)
            continue;
        EXPECT_NEAR(measuredAfter(c.audio, 2, sampleRate, Kind::Momentary), c.expected, 0.1) << "case " << c.name;
        EXPECT_NEAR(measuredAfter(c.audio, 2, sampleRate, Kind::ShortTerm), c.expected, 0.1) << "case " << c.name;
    }
    // Case 6: 5.0 at L -28, R -28, C -24, Ls -30, Rs -30 dBFS.
    std::vector<std::vector<float>> surround;
    for (const double decibels : {-28.0, -28.0, -24.0, -30.0, -30.0})
        surround.push_back(soxTone(sampleRate, 1, 20, decibels));
    EXPECT_NEAR(measuredAfter(interleaved(surround), 5, sampleRate, Kind::Integrated), 0, 0.1) << "case 6";
    // Case 1 at 44.1 kHz too.
    EXPECT_NEAR(measuredAfter(soxTone(44100, 2, 20, -23), 2, 44100, Kind::Integrated), 0, 0.1) << "case 1, 44.1 kHz";
}

// A programme longer than five minutes is judged as a whole: 200 s at
// -30 dBFS then 200 s at -20 dBFS reads as libebur128 reads it (keeping
// only the last 300 s would read a whole LU louder).
TEST(ZEPLoudnessMeasurement, IntegratedLoudnessCoversTheWholeProgramme)
{
    const double sampleRate = 48000;
    ZEPLoudnessMeasurement measurement;
    ASSERT_TRUE(measurement.prepare(sampleRate));
    ReferenceMeter reference(2, sampleRate);
    Feeder feeder(measurement, 2);
    const size_t chunk = 4800;
    std::vector<float> audio(chunk * 2);
    for (size_t start = 0; start < size_t(400 * sampleRate); start += chunk) {
        const double amplitude = std::pow(10.0, (start < size_t(200 * sampleRate) ? -30.0 : -20.0) / 20);
        for (size_t frame = 0; frame < chunk; ++frame) {
            const auto sample =
                float(amplitude * std::sin(2 * std::numbers::pi * 1000 * double(start + frame) / sampleRate));
            audio[2 * frame] = audio[2 * frame + 1] = sample;
        }
        feeder.feed(audio.data(), chunk, Kind::Integrated);
        reference.add(audio.data(), chunk);
    }
    EXPECT_GT(measurement.countOfIntegratedBlocks(), 3000u);
    EXPECT_NEAR(measurement.value(), reference.integrated(), 0.1);
    EXPECT_NEAR(measurement.value(), -22.59 + 23, 0.05);
}

// What the meter reads at the edges: silence, the window filling after a
// clear, pauses, and short programmes whose partial blocks must not count.
TEST(ZEPLoudnessMeasurement, SilenceClearingAndPausesReadAsTheyShould)
{
    const double sampleRate = 48000;
    const std::vector<float> silence(size_t(sampleRate) * 2 * 2, 0.0f);
    EXPECT_FLOAT_EQ(measuredAfter(silence, 2, sampleRate, Kind::Momentary), -73);
    EXPECT_FLOAT_EQ(measuredAfter(silence, 2, sampleRate, Kind::ShortTerm), -73);
    EXPECT_FLOAT_EQ(measuredAfter(silence, 2, sampleRate, Kind::Integrated), -96) << "nothing passes the gate";

    // A steady tone after a clear: the first three momentary values lack
    // 3/4, 1/2 and 1/4 of the window.
    ZEPLoudnessMeasurement measurement;
    ASSERT_TRUE(measurement.prepare(sampleRate));
    Feeder feeder(measurement, 2);
    const std::vector<float> tone = sine(sampleRate, 2, 2, 997, -20);
    feeder.feed(tone, Kind::Momentary);
    const float steady = measurement.value();
    measurement.clear();
    EXPECT_FLOAT_EQ(measurement.value(), -96);
    std::vector<float> firstValues;
    feeder.feed(tone.data(), size_t(0.3 * sampleRate), Kind::Momentary,
                [&] { firstValues.push_back(measurement.value()); });
    ASSERT_EQ(firstValues.size(), 3u);
    const double expectedDrops[] = {-6.02, -3.01, -1.25};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(firstValues[i] - steady, expectedDrops[i], 0.02) << "value " << i + 1;

    // A second of tone: only whole blocks count, so the integrated value
    // is the tone's loudness (the three partial blocks would read 0.75 LU low).
    EXPECT_NEAR(measuredAfter(sine(sampleRate, 2, 1, 997, -20), 2, sampleRate, Kind::Integrated), steady, 0.01);

    // Once the tone has left the window, a pause below the absolute gate
    // keeps the integrated value.
    measurement.clear();
    feeder.feed(tone, Kind::Integrated);
    feeder.feed(silence.data(), size_t(0.5 * sampleRate), Kind::Integrated);
    const float integrated = measurement.value();
    feeder.feed(silence, Kind::Integrated);
    EXPECT_FLOAT_EQ(measurement.value(), integrated);
    // A change of measurement keeps the blocks; a clear forgets them.
    const quint64 blocks = measurement.countOfIntegratedBlocks();
    measurement.restartWindow();
    EXPECT_EQ(measurement.countOfIntegratedBlocks(), blocks);
    measurement.clear();
    EXPECT_EQ(measurement.countOfIntegratedBlocks(), 0u);
}

// Positions 3 and 4 weigh 1.41 (+1.49 LU), the sixth not at all, and a
// seventh channel is never read.
TEST(ZEPLoudnessMeasurement, PositionsWeighAsSurroundChannels)
{
    const double sampleRate = 48000;
    const std::vector<float> tone = sine(sampleRate, 1, 1, 997, -20);
    const std::vector<float> silence(tone.size(), 0.0f);
    const auto loudnessWithToneAt = [&](size_t position, size_t count) {
        std::vector<std::vector<float>> channels(count, silence);
        channels[position] = tone;
        return measuredAfter(interleaved(channels), unsigned(count), sampleRate, Kind::Momentary);
    };
    const float front = loudnessWithToneAt(0, 6);
    for (size_t position : {1u, 2u})
        EXPECT_NEAR(loudnessWithToneAt(position, 6), front, 1e-4) << position;
    for (size_t position : {3u, 4u})
        EXPECT_NEAR(loudnessWithToneAt(position, 6) - front, 10 * std::log10(1.41), 1e-3) << position;
    EXPECT_FLOAT_EQ(loudnessWithToneAt(5, 6), -73) << "the sub does not count";
    EXPECT_FLOAT_EQ(loudnessWithToneAt(6, 8), -73) << "channels beyond six are not read";
}
