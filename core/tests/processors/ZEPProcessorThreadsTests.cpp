#include "support/TimeLineChain.h"

#include "processors/ZEPLUMeterAudioProcessor.h"
#include "processors/ZEPPinkNoiseAudioGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
