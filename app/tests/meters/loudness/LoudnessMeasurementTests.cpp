#include "meters/loudness/KWeighting.h"
#include "meters/loudness/LoudnessMeasurement.h"

#include "support/SoxTestSupport.h"

#include <ebur128.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// The loudness measurement checked against what we did not write: the
// coefficients ITU-R BS.1770-4 tabulates, libebur128 fed the same audio
// hop by hop, and the EBU Tech 3341 cases made with sox.

namespace {

using Kind = LoudnessMeasurement::Kind;

// libebur128 over the same channels; 5-channel audio is mapped L, R, C,
// Ls, Rs (its default would take the fourth channel for the LFE).
class ReferenceMeter
{
public:
    ReferenceMeter(unsigned channels, double rate)
        : state_(ebur128_init(channels, (unsigned long)(rate), EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I))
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
    Feeder(LoudnessMeasurement &measurement, unsigned channels) : measurement_(measurement), channels_(channels) {}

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
    LoudnessMeasurement &measurement_;
    unsigned channels_;
    std::vector<std::vector<float>> split_;
};

// A sine of the peak level (dBFS) in every channel, interleaved.
std::vector<float> sine(double rate, unsigned channels, double seconds, double frequency, double decibels)
{
    const auto frames = size_t(rate * seconds);
    const double amplitude = std::pow(10.0, decibels / 20);
    std::vector<float> samples(frames * channels);
    for (size_t frame = 0; frame < frames; ++frame)
        for (unsigned channel = 0; channel < channels; ++channel)
            samples[frame * channels + channel] =
                float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
    return samples;
}

// A 1 kHz tone from sox, peak-referenced like the EBU cases.
std::vector<float> soxTone(double rate, unsigned channels, double seconds, double decibels)
{
    return soxtest::soxGenerated({"-r", QString::number(rate), "-c", QString::number(channels), "-t", "f32", "-",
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

// The largest difference between the measurement and libebur128 over
// every 100 ms step of the audio, momentary or short-term.
double largestHopDifference(const std::vector<float> &audio, unsigned channels, double rate, Kind kind)
{
    LoudnessMeasurement measurement;
    EXPECT_TRUE(measurement.prepare(rate));
    ReferenceMeter reference(channels, rate);
    Feeder feeder(measurement, channels);
    const size_t hop = measurement.hopFrames();
    const size_t frames = audio.size() / channels;
    double largest = 0;
    for (size_t frame = 0; frame + hop <= frames; frame += hop) {
        const float *chunk = audio.data() + frame * channels;
        feeder.feed(chunk, hop, kind);
        reference.add(chunk, hop);
        const double expected = kind == Kind::ShortTerm ? reference.shortTerm() : reference.momentary();
        largest = std::max(largest, std::abs(double(measurement.value()) - expected));
    }
    return largest;
}

float measuredAfter(const std::vector<float> &audio, unsigned channels, double rate, Kind kind)
{
    LoudnessMeasurement measurement;
    EXPECT_TRUE(measurement.prepare(rate));
    Feeder(measurement, channels).feed(audio, kind);
    return measurement.value();
}

} // namespace

// The first releases' design at 48 kHz gives the coefficients it was
// specified with; its known deviations from the standard filter show why
// the meter no longer measures with it.
TEST(KWeighting, TheFirstReleasesDesignKeepsItsCheckValuesAndDeviations)
{
    const KWeighting::Coefficients release = KWeighting::shelfAndHighpassDesign(48000);
    const float expected[10] = {1.5351827f, -2.691804f,  1.1984262f, -1.6906996f, 0.7325047f,
                                0.9951377f, -1.9902754f, 0.9951377f, -1.9902661f, 0.9902846f};
    const float actual[10] = {release.shelf.b0,    release.shelf.b1,    release.shelf.b2,    release.shelf.a1,
                              release.shelf.a2,    release.highpass.b0, release.highpass.b1, release.highpass.b2,
                              release.highpass.a1, release.highpass.a2};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "coefficient " << i;

    const KWeighting::Coefficients standard = KWeighting::standardDesign(48000);
    const struct
    {
        double frequency, deviation;
    } rows[] = {{20, 1.007}, {31.5, 0.296}, {100, -0.172}, {500, -0.051}, {997, -0.044}, {10000, -0.043}};
    for (const auto &row : rows)
        EXPECT_NEAR(KWeighting::responseInDecibels(release, row.frequency, 48000)
                        - KWeighting::responseInDecibels(standard, row.frequency, 48000),
                    row.deviation, 0.005)
            << row.frequency << " Hz";
}

// At 48 kHz the standard design is the standard's table; at other rates
// the prototypes give the same response within a few hundredths of a dB
// (below 40 Hz, where single-precision poles near 1 move the high-pass a
// little, within a tenth).
TEST(KWeighting, TheStandardDesignFollowsTheTabulatedResponseAtEveryRate)
{
    const KWeighting::Coefficients table = KWeighting::standardDesign(48000);
    EXPECT_FLOAT_EQ(table.shelf.b0, 1.53512485958697f);
    EXPECT_FLOAT_EQ(table.shelf.a1, -1.69065929318241f);
    EXPECT_FLOAT_EQ(table.highpass.b1, -2.0f);
    EXPECT_FLOAT_EQ(table.highpass.a2, 0.99007225036621f);
    const struct
    {
        double rate, tolerance;
    } rates[] = {{44100, 0.01}, {96000, 0.03}, {192000, 0.05}};
    for (const auto &rate : rates) {
        const KWeighting::Coefficients design = KWeighting::standardDesign(rate.rate);
        for (const double frequency : {10.0, 20.0, 40.0, 100.0, 997.0, 4000.0, 15000.0})
            EXPECT_NEAR(KWeighting::responseInDecibels(design, frequency, rate.rate),
                        KWeighting::responseInDecibels(table, frequency, 48000), frequency < 40 ? 0.1 : rate.tolerance)
                << rate.rate << " Hz rate, " << frequency << " Hz";
    }
}

// After every 100 ms step, momentary and short-term equal libebur128's
// readings of the same audio, on sines across the band and pink noise.
TEST(LoudnessMeasurement, EveryStepAgreesWithTheReferenceOnTonesAndNoise)
{
    for (const double rate : {48000.0, 44100.0}) {
        for (const double frequency : {20.0, 50.0, 100.0, 997.0, 5000.0, 20000.0}) {
            const std::vector<float> tone = sine(rate, 2, 4, frequency, -20);
            EXPECT_LT(largestHopDifference(tone, 2, rate, Kind::Momentary), 0.01) << rate << " " << frequency << " Hz";
            EXPECT_LT(largestHopDifference(tone, 2, rate, Kind::ShortTerm), 0.01) << rate << " " << frequency << " Hz";
        }
        const std::vector<float> pink = soxtest::soxGenerated(
            {"-r", QString::number(rate), "-c", "2", "-t", "f32", "-", "synth", "4", "pinknoise", "vol", "-20dB"});
        ASSERT_EQ(pink.size(), size_t(rate) * 4 * 2);
        EXPECT_LT(largestHopDifference(pink, 2, rate, Kind::Momentary), 0.01) << rate << " pink";
        EXPECT_LT(largestHopDifference(pink, 2, rate, Kind::ShortTerm), 0.01) << rate << " pink";
    }
}

// Five channels weigh as L, R, C, Ls, Rs: each at its own level.
TEST(LoudnessMeasurement, FiveChannelsAgreeWithTheReferenceMappedAsSurround)
{
    const double rate = 48000;
    std::vector<std::vector<float>> channels;
    for (const double decibels : {-28.0, -26.0, -24.0, -30.0, -32.0}) {
        std::vector<float> tone = sine(rate, 1, 4, 1000 + 100 * double(channels.size()), decibels);
        channels.push_back(std::move(tone));
    }
    const std::vector<float> audio = interleaved(channels);
    EXPECT_LT(largestHopDifference(audio, 5, rate, Kind::Momentary), 0.01);
    EXPECT_LT(largestHopDifference(audio, 5, rate, Kind::ShortTerm), 0.01);
}

// EBU Tech 3341's minimum requirements (1 kHz tones at the peak levels
// given, made with sox): each reads -23 LUFS, 0 LU, within 0.1 LU (case
// 2 -33 LUFS), momentary and short-term at the end of the steady tone
// and integrated over the whole case.
TEST(LoudnessMeasurement, TheEBUCasesReadTheirLoudness)
{
    const double rate = 48000;
    const auto tone = [rate](double seconds, double decibels) { return soxTone(rate, 2, seconds, decibels); };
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
        EXPECT_NEAR(measuredAfter(c.audio, 2, rate, Kind::Integrated), c.expected, 0.1) << "case " << c.name;
        if (!c.steady)
            continue;
        EXPECT_NEAR(measuredAfter(c.audio, 2, rate, Kind::Momentary), c.expected, 0.1) << "case " << c.name;
        EXPECT_NEAR(measuredAfter(c.audio, 2, rate, Kind::ShortTerm), c.expected, 0.1) << "case " << c.name;
    }
    // Case 6: 5.0 at L -28, R -28, C -24, Ls -30, Rs -30 dBFS.
    std::vector<std::vector<float>> surround;
    for (const double decibels : {-28.0, -28.0, -24.0, -30.0, -30.0})
        surround.push_back(soxTone(rate, 1, 20, decibels));
    EXPECT_NEAR(measuredAfter(interleaved(surround), 5, rate, Kind::Integrated), 0, 0.1) << "case 6";
    // Case 1 at 44.1 kHz too.
    EXPECT_NEAR(measuredAfter(soxTone(44100, 2, 20, -23), 2, 44100, Kind::Integrated), 0, 0.1) << "case 1, 44.1 kHz";
}

// A programme longer than five minutes is judged as a whole: 200 s at
// -30 dBFS then 200 s at -20 dBFS reads as libebur128 reads it (keeping
// only the last 300 s would read a whole LU louder).
TEST(LoudnessMeasurement, IntegratedLoudnessCoversTheWholeProgramme)
{
    const double rate = 48000;
    LoudnessMeasurement measurement;
    ASSERT_TRUE(measurement.prepare(rate));
    ReferenceMeter reference(2, rate);
    Feeder feeder(measurement, 2);
    const size_t chunk = 4800;
    std::vector<float> audio(chunk * 2);
    for (size_t start = 0; start < size_t(400 * rate); start += chunk) {
        const double amplitude = std::pow(10.0, (start < size_t(200 * rate) ? -30.0 : -20.0) / 20);
        for (size_t frame = 0; frame < chunk; ++frame) {
            const auto sample = float(amplitude * std::sin(2 * std::numbers::pi * 1000 * double(start + frame) / rate));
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
TEST(LoudnessMeasurement, SilenceClearingAndPausesReadAsTheyShould)
{
    const double rate = 48000;
    const std::vector<float> silence(size_t(rate) * 2 * 2, 0.0f);
    EXPECT_FLOAT_EQ(measuredAfter(silence, 2, rate, Kind::Momentary), -73);
    EXPECT_FLOAT_EQ(measuredAfter(silence, 2, rate, Kind::ShortTerm), -73);
    EXPECT_FLOAT_EQ(measuredAfter(silence, 2, rate, Kind::Integrated), -96) << "nothing passes the gate";

    // A steady tone after a clear: the first three momentary values lack
    // 3/4, 1/2 and 1/4 of the window.
    LoudnessMeasurement measurement;
    ASSERT_TRUE(measurement.prepare(rate));
    Feeder feeder(measurement, 2);
    const std::vector<float> tone = sine(rate, 2, 2, 997, -20);
    feeder.feed(tone, Kind::Momentary);
    const float steady = measurement.value();
    measurement.clear();
    EXPECT_FLOAT_EQ(measurement.value(), -96);
    std::vector<float> firstValues;
    feeder.feed(tone.data(), size_t(0.3 * rate), Kind::Momentary, [&] { firstValues.push_back(measurement.value()); });
    ASSERT_EQ(firstValues.size(), 3u);
    const double expectedDrops[] = {-6.02, -3.01, -1.25};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(firstValues[i] - steady, expectedDrops[i], 0.02) << "value " << i + 1;

    // A second of tone: only whole blocks count, so the integrated value
    // is the tone's loudness (the three partial blocks would read 0.75 LU low).
    EXPECT_NEAR(measuredAfter(sine(rate, 2, 1, 997, -20), 2, rate, Kind::Integrated), steady, 0.01);

    // Once the tone has left the window, a pause below the absolute gate
    // keeps the integrated value.
    measurement.clear();
    feeder.feed(tone, Kind::Integrated);
    feeder.feed(silence.data(), size_t(0.5 * rate), Kind::Integrated);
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
TEST(LoudnessMeasurement, PositionsWeighAsSurroundChannels)
{
    const double rate = 48000;
    const std::vector<float> tone = sine(rate, 1, 1, 997, -20);
    const std::vector<float> silence(tone.size(), 0.0f);
    const auto loudnessWithToneAt = [&](size_t position, size_t count) {
        std::vector<std::vector<float>> channels(count, silence);
        channels[position] = tone;
        return measuredAfter(interleaved(channels), unsigned(count), rate, Kind::Momentary);
    };
    const float front = loudnessWithToneAt(0, 6);
    for (size_t position : {1u, 2u})
        EXPECT_NEAR(loudnessWithToneAt(position, 6), front, 1e-4) << position;
    for (size_t position : {3u, 4u})
        EXPECT_NEAR(loudnessWithToneAt(position, 6) - front, 10 * std::log10(1.41), 1e-3) << position;
    EXPECT_FLOAT_EQ(loudnessWithToneAt(5, 6), -73) << "the sub does not count";
    EXPECT_FLOAT_EQ(loudnessWithToneAt(6, 8), -73) << "channels beyond six are not read";
}
