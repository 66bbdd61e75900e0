#include "support/AllocationCounter.h"
#include "support/SamplePlayer.h"
#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"

#include "processors/ZEPLUMeterAudioProcessor.h"
#include "processors/ZEPPinkNoiseAudioGenerator.h"
#include "processors/ZEPPitchDetectorAudioProcessor.h"
#include "processors/ZEPSpectralEQAudioProcessor.h"
#include "processors/ZEPSpectralEQAudioProcessorBand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

// The loudness processor's type may change while the render thread
// measures: the window is resized there, between blocks, so a change with
// the cursor beyond the new window's end never writes past it (the
// sanitizers' builds would see that, or the race).
TEST(ZEPProcessorThreads, LoudnessTypeChangesWhileRendering)
{
    // A full-scale 1 kHz sine on both channels reads 0 LUFS, 23 LU.
    TimeLineChain chain("ZEPSineWaveAudioGenerator", {QVariantMap{{"class", "ZEPLUMeterAudioProcessor"}}}, 2, 480);
    ASSERT_TRUE(chain.stream);
    auto *meter = chain.processorAs<ZEPLUMeterAudioProcessor>(0);
    std::atomic<bool> done{false};
    std::thread render([&] {
        for (int block = 0; block < 300; ++block)
            chain.renderBlock(480);
        done = true;
    });
    const QString types[] = {ZEPLUMeterMeasurementTypeShortTerm, ZEPLUMeterMeasurementTypeMomentary,
                             ZEPLUMeterMeasurementTypeIntegrated, "other"};
    for (int change = 0; !done; ++change)
        meter->setMeasurementType(types[change % 4]);
    render.join();
    meter->setMeasurementType(ZEPLUMeterMeasurementTypeMomentary);
    for (int block = 0; block < 50; ++block)
        chain.renderBlock(480);
    EXPECT_NEAR(meter->level(), 23.0f, 0.1f);
}

// Two threads drawing pink noise's shared random numbers at once never
// lose a step of the sequence.
TEST(ZEPProcessorThreads, PinkNoiseDrawsFromOneSequence)
{
    const std::uint64_t before = ZEPPinkNoiseAudioGenerator::randomSeed();
    constexpr int draws = 20000;
    const auto draw = [] {
        for (int i = 0; i < draws; ++i)
            (void)ZEPPinkNoiseAudioGenerator::randomPinkNumber();
    };
    std::thread other(draw);
    draw();
    other.join();
    std::uint64_t expected = before;
    for (int i = 0; i < 2 * draws; ++i)
        expected = expected * 196314165u + 907633515u;
    EXPECT_EQ(ZEPPinkNoiseAudioGenerator::randomSeed(), expected);
}

// The equaliser's response updated from another thread (bands added
// meanwhile) while blocks render: rendering allocates nothing and never
// sees NaN.
TEST(ZEPProcessorThreads, SpectralEQUpdatesWhileRendering)
{
    TimeLineChain chain("SamplePlayerGenerator",
                        {QVariantMap{{"class", "ZEPSpectralEQAudioProcessor"}, {"resolution", 12}}}, 1, 256);
    auto *eq = chain.processorAs<ZEPSpectralEQAudioProcessor>(0);
    ASSERT_TRUE(eq);
    auto band = std::make_shared<ZEPSpectralEQAudioProcessorBandBandpass>();
    band->setScalar(3);
    eq->addBand(band);
    eq->update();
    SamplePlayer::of(chain)->channels = {std::vector<float>(256 * 400, 0.25f)};
    std::atomic<bool> done{false};
    std::thread updater([&] {
        for (int round = 0; !done.load(); ++round) {
            band->setFrequency(500 + 100 * (round % 20));
            eq->update();
            if (round % 7 == 0)
                eq->addBand(std::make_shared<ZEPSpectralEQAudioProcessorBandHighShelf>());
        }
    });
    AllocationCounter allocations;
    bool finite = true;
    for (int i = 0; i < 400; ++i) {
        const ZEPAudioBufferList &block = chain.renderBlock(256);
        for (quint64 f = 0; f < 256; ++f)
            finite = finite && std::isfinite(block.channel(0)[f]);
    }
    const std::size_t allocated = allocations.count();
    done.store(true);
    updater.join();
    EXPECT_TRUE(finite);
    if (AllocationCounter::available()) {
        EXPECT_EQ(allocated, 0u);
    }
}

// The pitch detector's step changed from another thread while blocks
// render: rendering never waits for a new tracker being made, and the
// tone is read again after.
TEST(ZEPProcessorThreads, PitchDetectorStepChangesWhileRendering)
{
    TimeLineChain chain("SamplePlayerGenerator", {QVariantMap{{"class", "ZEPPitchDetectorAudioProcessor"}}}, 1, 1024);
    auto *detector = chain.processorAs<ZEPPitchDetectorAudioProcessor>(0);
    ASSERT_TRUE(detector);
    detector->setSemitoneSmoothingEnabled(false);
    // Made here, not by a tool: starting a process from a threaded
    // ThreadSanitizer build stops its runtime.
    std::vector<float> tone(4 * 48000);
    for (std::size_t n = 0; n < tone.size(); ++n)
        tone[n] = float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * double(n) / 48000.0));
    SamplePlayer::of(chain)->channels = {tone};
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int round = 0; !done.load(); ++round)
            detector->setAnalysisFrames(round % 2 ? 512 : 1024);
    });
    for (int block = 0; block < 100; ++block)
        (void)chain.renderBlock(1024);
    done.store(true);
    changer.join();
    detector->setAnalysisFrames(512);
    for (int block = 0; block < 4; ++block)
        (void)chain.renderBlock(1024);
    EXPECT_NEAR(detector->semitone(), 69.0f, 0.01);
}
