/*
 * Feeds the level meter buffers whose levels are known beforehand and compares the levels, clip
 * flags and ballistics constants it reports. Most tests use a fixture that puts two bare
 * connections on the meter's buses, initialises it for rendering and hands it buffers directly,
 * while one test runs it in a stream between an input head and a sink. Two kinds of time are
 * involved: levels rise and fall by the frames measured at 48 kHz, whereas clip holds run on a
 * clock that the test moves by hand. The format must be on the output connection before
 * initialisation, because the meter takes its channels from there.
 */
#include "support/AllocationCounter.h"
#include "support/OfflineHeads.h"
#include "support/PeakBursts.h"
#include "support/TestProcessors.h"
#include "support/TestTool.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"
#include "graph/ZEPLevelMeterAudioProcessor.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

// A meter whose clock the test sets.
class ClockedLevelMeter : public ZEPLevelMeterAudioProcessor
{
public:
    // In seconds: a hold of 3.0 is still running after 2.9 has been added here and over after
    // another 0.1.
    double now = 1000.0;

protected:
    double currentTime() const noexcept override { return now; }
};

// A meter initialised on the render side for `channels` channels at 48 kHz,
// fed buffers directly.
struct MeterFixture
{
    explicit MeterFixture(quint64 channels = 1)
    {
        EXPECT_TRUE(meter->init());
        // The output's format is complete before initializeForRender() below, which sizes the
        // meter's levels by it; channels changed later count from the next initialisation on.
        output.setSampleRate(48000);
        output.setNumberOfChannels(channels);
        // Large enough for the longest buffer measured in one go, the 48000 frames of the
        // one-second sine.
        output.setMaxFrames(48000);
        meter->outputBus()->setConnection(&output);
        meter->inputBus()->setConnection(&input);
        EXPECT_TRUE(meter->initializeForRender());
    }
    // The buses hold plain pointers to connections that are members of the fixture, so they are
    // cleared while those still exist. The meter is shared and could otherwise outlive them with
    // pointers to dead objects.
    ~MeterFixture()
    {
        meter->outputBus()->setConnection(nullptr);
        meter->inputBus()->setConnection(nullptr);
    }

    // Measures all samples as one buffer, so their count decides how much time passes for the
    // ballistics: 480 samples are 10 ms. The other channels are left as created and read as
    // silence. The channel must be below the output's channel count.
    void measure(const std::vector<float> &samples, quint64 channel = 0)
    {
        auto buffer = ZEPAudioBufferList::create(output.numberOfChannels(), samples.size());
        std::memcpy(buffer->channel(channel), samples.data(), samples.size() * sizeof(float));
        meter->calculateLevelsForBuffer(*buffer);
    }

    // The highest level of channel 0 while the samples play in blocks of
    // `frames` (the last one filled up with silence). Measuring allocates
    // nothing; the blocks are made before.
    float highestLevel(const std::vector<float> &samples, quint64 frames)
    {
        std::vector<std::shared_ptr<ZEPAudioBufferList>> blocks;
        for (std::size_t start = 0; start < samples.size(); start += frames) {
            blocks.push_back(ZEPAudioBufferList::create(output.numberOfChannels(), frames));
            // The last block takes what remains: 1000 samples in blocks of 256 give three full
            // blocks and a fourth with 232 samples and 24 frames of silence.
            std::copy_n(samples.begin() + qsizetype(start), std::min<std::size_t>(frames, samples.size() - start),
                        blocks.back()->channel(0));
        }
        float highest = 0;
        AllocationCounter counter;
        for (const auto &block : blocks) {
            meter->calculateLevelsForBuffer(*block);
            // The level falls again after a burst, so the reading after the last block would miss
            // the top.
            highest = std::max(highest, meter->levelOfChannel(0));
        }
        EXPECT_EQ(counter.count(), 0u) << "measuring allocates nothing";
        return highest;
    }

    ZEPAudioConnection output, input;
    std::shared_ptr<ClockedLevelMeter> meter = std::make_shared<ClockedLevelMeter>();
};

// One second of a full-scale 997 Hz sine at 48 kHz, made by sox.
std::vector<float> soxSine997()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sine.f32");
    // The raw type has no header, so the file's bytes are the 32-bit samples themselves and can be
    // turned into floats as they are.
    const int status =
        TestTool::status("/usr/bin/sox", {"-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", "-t",
                                          "raw", path, "synth", "1", "sine", "997"});
    QFile file(path);
    // An empty result makes the caller's check of the sample count fail before anything is
    // measured.
    if (status != 0 || !file.open(QIODevice::ReadOnly))
        return {};
    return TestTool::floats(file.readAll());
}

} // namespace

TEST(ZEPLevelMeterAudioProcessor, BallisticsAndParameterKeys)
{
    auto meter = ZEPAudioProcessor::make<ZEPLevelMeterAudioProcessor>();
    EXPECT_EQ(meter->valueForParameterKey("ballistics").toString(), "vu");
    EXPECT_EQ(meter->valueForParameterKey("measurement").toString(), "peak");
    EXPECT_EQ(meter->valueForParameterKey("clipHoldLength").toDouble(), 3.0);
    EXPECT_TRUE(meter->parameters().isEmpty());
    struct Row
    {
        const char *name;
        // An amount is the part of a step still missing once its time has passed: with 0.01 and
        // 0.3 s, a rise from 0 to 1 has reached 0.99 after 0.3 s.
        float riseAmount, riseTime, fallAmount, fallTime;
    } rows[] = {
        {"digital", 0.333f, 0.0017f, 0.1f, 0.85f},
        {"ppmType1", 0.333f, 0.0017f, 0.1f, 1.7f},
        {"ppmType2", 0.333f, 0.0017f, 0.063095726f, 2.8f},
        {"nordic", 0.2f, 0.005f, 0.1f, 1.5f},
        {"bbcebu", 0.2f, 0.005f, 0.063095726f, 2.85f},
        {"peakHoldShort", 0.001f, 0, 0.001f, 0.3f},
        {"peakHoldLong", 0.001f, 0, 0.001f, 0.3f},
        {"peakHoldInfinite", 0.001f, 0, 0.001f, 0.3f},
        {"none", 0.01f, 0, 0.01f, 0},
        {"vu", 0.01f, 0.3f, 0.01f, 0.3f},
        {"digital", 0.333f, 0.0017f, 0.1f, 0.85f},
        {"", 0.01f, 0.3f, 0.01f, 0.3f},
        {"unknownName", 0.01f, 0.3f, 0.01f, 0.3f}, // keeps the previous constants
    };
    // One meter goes through all rows, so their order matters. The empty name follows "digital"
    // and must bring the "vu" constants back, and the unknown name follows the empty one and must
    // leave those in place.
    for (const Row &row : rows) {
        meter->setValueForParameterKey(QString::fromLatin1(row.name), "ballistics");
        // The name reads back as it was set, even one that selects no constants.
        EXPECT_EQ(meter->valueForParameterKey("ballistics").toString(), row.name);
        EXPECT_EQ(meter->riseAmount(), row.riseAmount) << row.name;
        EXPECT_EQ(meter->riseTime(), row.riseTime) << row.name;
        EXPECT_EQ(meter->fallAmount(), row.fallAmount) << row.name;
        EXPECT_EQ(meter->fallTime(), row.fallTime) << row.name;
    }
    // A negative length is stored unchanged; it stands for a hold without end, as the clip test
    // below shows.
    meter->setValueForParameterKey(-1.5, "clipHoldLength");
    EXPECT_EQ(meter->clipHoldLength(), -1.5);
    meter->setValueForParameterKey("x", "other");
    EXPECT_FALSE(meter->valueForParameterKey("other").isValid());

    // Not initialised: the smallest normal float, nothing clipped.
    EXPECT_EQ(meter->level(), FLT_MIN);
    EXPECT_EQ(meter->levelOfChannel(0), FLT_MIN);
    EXPECT_FALSE(meter->isClipped());
}

TEST(ZEPLevelMeterAudioProcessor, MeasurementsMatchHandComputedLevels)
{
    // Samples 0.5, -1, 0.25, 0: peak 1, RMS sqrt(1.3125 / 4).
    const std::vector<float> samples{0.5f, -1.0f, 0.25f, 0.0f};
    // The squares 0.25, 1, 0.0625 and 0 add up to 1.3125; a quarter of that is 0.328125 and its
    // root about 0.5728. The "aes17" value is this times the square root of 2, about 0.8101.
    const float rms = std::sqrt(1.3125f / 4.0f);
    struct Case
    {
        // An empty name measures the peak, and the last three names give level 0 even for a buffer
        // that is not silent.
        const char *measurement;
        float expected;
    } cases[] = {
        {"peak", 1.0f},     {"", 1.0f},        {"rms", rms},       {"aes17", float(double(rms) * std::numbers::sqrt2)},
        {"loudness", 0.0f}, {"average", 0.0f}, {"fullScale", 0.0f}};
    for (const Case &c : cases) {
        // A new meter for each case, so that no level is carried over from the measurement before.
        MeterFixture fixture(2);
        // These ballistics have rise and fall times of 0, so a single buffer brings the level to
        // the measured value at once.
        fixture.meter->setValueForParameterKey("none", "ballistics");
        fixture.meter->setValueForParameterKey(c.measurement, "measurement");
        fixture.measure(samples, 1);
        EXPECT_NEAR(fixture.meter->levelOfChannel(1), c.expected, 1e-6) << c.measurement;
        EXPECT_EQ(fixture.meter->levelOfChannel(0), 0.0f);
        // The overall level is that of the louder channel, here channel 1 or, where both are 0,
        // either of them.
        EXPECT_EQ(fixture.meter->level(), fixture.meter->levelOfChannel(1));
        // Channel 2 is one past the end: it gives the same smallest value as a meter that is not
        // initialised, not the 0 of a silent channel.
        EXPECT_EQ(fixture.meter->levelOfChannel(2), FLT_MIN);
    }
}

TEST(ZEPLevelMeterAudioProcessor, Aes17OfAFullScaleSineFromSoxReadsAboutOne)
{
    // One second holds exactly 997 whole periods, so no partial period shifts the mean of the
    // squares. A sine of amplitude 1 then has an RMS of 0.70711, and the factor of the square root
    // of 2 brings it to 1.
    const std::vector<float> sine = soxSine997();
    ASSERT_EQ(sine.size(), 48000u);
    MeterFixture fixture;
    fixture.meter->setValueForParameterKey("none", "ballistics");
    fixture.meter->setValueForParameterKey("rms", "measurement");
    fixture.measure(sine);
    EXPECT_NEAR(fixture.meter->level(), 0.70711, 2e-4);
    fixture.meter->setValueForParameterKey("aes17", "measurement");
    fixture.measure(sine);
    EXPECT_NEAR(fixture.meter->level(), 1.0, 2e-4);
}

TEST(ZEPLevelMeterAudioProcessor, VuRisesToOnePercentOfTheStepIn300Milliseconds)
{
    MeterFixture fixture;
    const std::vector<float> fullScale(480, 1.0f); // 10 ms blocks
    // Thirty blocks of 10 ms make up the 0.3 s rise time. The missing part shrinks by the same
    // factor with every block: 0.1 is left after block 15, 0.01 after block 30. The clock stands
    // still meanwhile, so the rise follows the frames alone.
    for (int block = 1; block <= 30; ++block) {
        fixture.measure(fullScale);
        const double expected = 1.0 - std::pow(0.01, block / 30.0);
        // Stops at the first wrong block, since the later levels build on it.
        ASSERT_NEAR(fixture.meter->level(), expected, 1e-5) << block;
    }
    EXPECT_NEAR(fixture.meter->level(), 0.99, 1e-5);

    // Falling uses the fall constants: "digital" falls to 10 % in 0.85 s.
    fixture.meter->setValueForParameterKey("digital", "ballistics");
    // The level survives the change of ballistics: it starts at about 0.99 and must be near 0.099
    // after 40800 frames of silence.
    const float start = fixture.meter->level();
    fixture.measure(std::vector<float>(40800, 0.0f)); // 0.85 s
    EXPECT_NEAR(fixture.meter->level(), start * 0.1f, 1e-5);
}

TEST(ZEPLevelMeterAudioProcessor, ClipsAboveFullScaleAndHoldThem)
{
    struct Case
    {
        // Full scale itself does not clip; the magnitude has to exceed 1, whatever the sign.
        float sample;
        bool clips;
    } cases[] = {{1.0f, false}, {-1.0f, false}, {1.0001f, true}, {-1.5f, true}};
    for (const Case &c : cases) {
        MeterFixture fixture;
        fixture.measure({0.0f, c.sample});
        EXPECT_EQ(fixture.meter->isClippedForChannel(0), c.clips) << c.sample;
        EXPECT_EQ(fixture.meter->isClipped(), c.clips) << c.sample;
    }

    MeterFixture fixture;
    ClockedLevelMeter &meter = *fixture.meter;
    // The clip is noted at clock time 1000 and no further buffer follows, so the answers below
    // change through the clock and the hold length alone.
    fixture.measure({2.0f});
    meter.now += 2.9;
    EXPECT_TRUE(meter.isClippedForChannel(0));
    meter.now += 0.1;
    EXPECT_FALSE(meter.isClippedForChannel(0));
    EXPECT_FALSE(meter.isClippedForChannel(1)); // out of range

    // The hold is worked out when asked for: the clip that had just run out shows again once the
    // length is negative, and stays for a million seconds until reset() forgets it.
    meter.setValueForParameterKey(-1, "clipHoldLength");
    meter.now += 1e6;
    EXPECT_TRUE(meter.isClipped());
    ASSERT_TRUE(meter.reset());
    EXPECT_FALSE(meter.isClipped());
    // A reset meter stays initialised, so it reads 0 and not FLT_MIN.
    EXPECT_EQ(meter.level(), 0.0f);
}

TEST(ZEPLevelMeterAudioProcessor, ChannelsFollowInitialisation)
{
    MeterFixture fixture(2);
    ClockedLevelMeter &meter = *fixture.meter;
    meter.setValueForParameterKey("none", "ballistics");
    fixture.measure({0.5f}, 1);
    EXPECT_EQ(meter.numberOfChannels(), 2u);
    ASSERT_TRUE(meter.uninitialize());
    // Without initialisation the meter has no channels, so the level measured before is gone and
    // both level queries fall back to FLT_MIN.
    EXPECT_EQ(meter.numberOfChannels(), 0u);
    EXPECT_EQ(meter.level(), FLT_MIN);
    EXPECT_FALSE(meter.isClipped());
    fixture.measure({0.5f}, 1); // measuring while uninitialised is harmless
    EXPECT_EQ(meter.levelOfChannel(1), FLT_MIN);

    // More channels than before: new zeroed levels for all of them.
    fixture.output.setNumberOfChannels(4);
    ASSERT_TRUE(meter.initializeForRender());
    EXPECT_EQ(meter.numberOfChannels(), 4u);
    EXPECT_EQ(meter.levelOfChannel(1), 0.0f);
    fixture.measure({0.75f}, 3);
    EXPECT_EQ(meter.levelOfChannel(3), 0.75f);

    // No channels: initialised, level 0.
    fixture.output.setNumberOfChannels(0);
    // Initialised again without uninitialize() in between; the 0.75 measured on channel 3 must not
    // survive.
    ASSERT_TRUE(meter.initializeForRender());
    EXPECT_EQ(meter.level(), 0.0f);
}

TEST(ZEPLevelMeterAudioProcessor, MeasuresPushedAudioAndPassesItOn)
{
    auto stream = ZEPAudioStream::streamWithDescription({
        {"processors", QVariantList{QVariantMap{{"class", "OfflineInputHead"},
                                                {"identifier", "in"},
                                                {"isInputHead", true},
                                                {"numberOfChannels", 1}},
                                    QVariantMap{{"class", "ZEPLevelMeterAudioProcessor"}, {"identifier", "meter"}},
                                    QVariantMap{{"class", "TestSinkProcessor"}, {"identifier", "sink"}}}},
        {"connections", QVariantList{QVariantMap{{"identifier", "a"}, {"input", "in"}, {"output", "meter"}},
                                     QVariantMap{{"identifier", "b"}, {"input", "meter"}, {"output", "sink"}}}},
    });
    ASSERT_TRUE(stream && stream->initialize() && stream->start());
    auto *meter = static_cast<ZEPLevelMeterAudioProcessor *>(stream->processorWithIdentifier("meter"));
    // With no rise time, the single block of 64 frames is enough to reach the full level.
    meter->setValueForParameterKey("none", "ballistics");
    auto block = ZEPAudioBufferList::create(1, 64);
    block->setValue(-0.625f, 0);
    static_cast<OfflineInputHead *>(stream->inputHeadProcessor())->pushBlock(*block);
    // The meter reports the magnitude 0.625 while the sink still receives -0.625, so measuring
    // leaves the audio as it was.
    EXPECT_EQ(meter->level(), 0.625f);
    EXPECT_EQ(static_cast<TestSinkProcessor *>(stream->processorWithIdentifier("sink"))->firstSamples,
              std::vector<float>{-0.625f});
}

// Peaks rise sample by sample: the tone bursts of the level traces' table
// read as the rise has them at every block size and onset, for both rise
// constants of the peak programme ballistics.
TEST(ZEPLevelMeterAudioProcessor, PeakBurstsReadAlikeAtEveryBlockSizeAndOnset)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("burst.f32");
    for (const char *duration : PeakBursts::durations) {
        // The path is handed to soxBurst() first and to referenceReading() afterwards, so the
        // burst has to be made anew for a duration before its reference is taken.
        const std::vector<float> burst = PeakBursts::soxBurst(file, duration);
        ASSERT_NEAR(double(burst.size()), std::atof(duration) * PeakBursts::sampleRate, 1) << duration;
        for (const char *ballistics : {"bbcebu", "ppmType2"}) {
            // Measures nothing; it supplies the rise constants, so that the reference is computed
            // with the very numbers the meter uses.
            MeterFixture constants;
            constants.meter->setValueForParameterKey(QString::fromLatin1(ballistics), "ballistics");
            const double reference = PeakBursts::referenceReading(file, double(constants.meter->riseAmount()),
                                                                  double(constants.meter->riseTime()));
            ASSERT_GT(reference, 0) << duration;
            for (const auto &[frames, onset] : PeakBursts::placements()) {
                // A new meter for each placement, since a level left from the previous burst would
                // lift the next reading.
                MeterFixture fixture;
                fixture.meter->setValueForParameterKey(QString::fromLatin1(ballistics), "ballistics");
                const float reading = fixture.highestLevel(PeakBursts::placed(burst, onset), frames);
                // 0.05 dB allows a deviation of about 0.6 percent.
                EXPECT_NEAR(PeakBursts::decibels(reading), PeakBursts::decibels(reference), 0.05)
                    << ballistics << ", " << duration << " s burst in " << frames << "-frame blocks from frame "
                    << onset;
            }
        }
    }
}
