#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "processors/ZEPSineWaveAudioGenerator.h"
#include "processors/ZEPSineWaveSynthAudioGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

template <class Generator>
Generator *sineSource(const TimeLineChain &chain)
{
    return dynamic_cast<Generator *>(chain.stream->processorWithIdentifier("source"));
}

} // namespace

// The phase carries the fraction of a period left at the end of a block:
// 48 frames of 1 kHz at 48 kHz are one period (the next block starts at
// 0); 100 frames are 2.0833 periods. Every channel carries the same sine,
// and consecutive blocks join without a step.
TEST(ZEPSineWaveAudioGenerator, PhaseRunsOnAcrossBlocks)
{
    const struct
    {
        quint64 frames;
        double periodsLeft;
    } cases[] = {{48, 0.0}, {100, 1.0 / 12}, {512, 512.0 / 48 - 10}};
    for (const auto &c : cases) {
        TimeLineChain chain("ZEPSineWaveAudioGenerator", {}, 2, 512);
        ASSERT_TRUE(chain.stream);
        auto *sine = sineSource<ZEPSineWaveAudioGenerator>(chain);
        EXPECT_EQ(sine->frequency(), 1000.0f);
        quint64 frame = 0;
        for (int block = 0; block < 6; ++block) {
            const ZEPAudioBufferList &out = chain.renderBlock(c.frames);
            // Compared on the circle: 2 pi and 0 are the same phase.
            const double difference = std::remainder(
                double(sine->lastPhase()) - std::fmod((block + 1) * c.periodsLeft, 1.0) * 2 * M_PI, 2 * M_PI);
            EXPECT_NEAR(difference, 0.0, 1e-4) << c.frames;
            for (quint64 j = 0; j < c.frames; ++j, ++frame) {
                const double expected = std::sin(2 * M_PI * 1000 * double(frame) / 48000);
                ASSERT_NEAR(out.valueAtFrame(j, 0), expected, 1e-4) << c.frames << " frame " << frame;
                ASSERT_EQ(out.valueAtFrame(j, 1), out.valueAtFrame(j, 0));
            }
        }
    }
}

// At 0 Hz the tone holds sin(phase): after 100 frames of 1 kHz the phase
// is a twelfth of a period, whose sine is 0.5.
TEST(ZEPSineWaveAudioGenerator, ZeroFrequencyHoldsThePhase)
{
    TimeLineChain chain("ZEPSineWaveAudioGenerator", {}, 1, 512);
    auto *sine = sineSource<ZEPSineWaveAudioGenerator>(chain);
    chain.renderBlock(100);
    sine->setFrequency(0);
    const ZEPAudioBufferList &out = chain.renderBlock(64);
    for (quint64 j = 0; j < 64; ++j)
        ASSERT_NEAR(out.valueAtFrame(j), 0.5f, 1e-6f);
}

// A note sets the frequency (69 = 440 Hz) and the level, which the next
// block ramps to from the level before; ending the notes fades out over a
// block.
TEST(ZEPSineWaveSynthAudioGenerator, NotesSetPitchAndRampTheLevel)
{
    const struct
    {
        float semitone;
        double hertz;
    } pitches[] = {{69, 440}, {81, 880}, {69.5f, 440 * std::pow(2.0, 1.0 / 24)}, {57, 220}};
    TimeLineChain chain("ZEPSineWaveSynthAudioGenerator", {}, 1, 512);
    ASSERT_TRUE(chain.stream);
    auto *synth = sineSource<ZEPSineWaveSynthAudioGenerator>(chain);
    // Silent until a note begins.
    EXPECT_EQ(chain.renderBlock(512).magnitude(), 0.0f);
    // One note re-pitched, as a performer bends it.
    ZEPMusicalNote pitched(0, 0);
    for (const auto &p : pitches) {
        pitched.setSemitone(p.semitone);
        synth->notesChanged({&pitched, 1});
        EXPECT_NEAR(synth->frequency(), p.hertz, 1e-3) << p.semitone;
    }
    // A 0 dB note at 48000 / 4 Hz: samples 0, 1, 0, -1 times the amplitude,
    // so sample 4k + 1 shows the ramp from silence to 0.501 (-6 dB).
    const ZEPMusicalNote note(69 + 12 * std::log2(12000.0f / 440), -6);
    synth->notesBegan({&note, 1});
    ASSERT_TRUE(synth->reset());
    const quint64 frames = 400;
    const ZEPAudioBufferList &ramp = chain.renderBlock(frames);
    for (quint64 j = 1; j < frames; j += 4)
        ASSERT_NEAR(ramp.valueAtFrame(j), 0.501187f * float(j) / float(frames), 1e-4) << j;
    const ZEPAudioBufferList &steady = chain.renderBlock(frames);
    EXPECT_NEAR(steady.valueAtFrame(1), 0.501187f, 1e-4);
    synth->notesEnded({});
    const ZEPAudioBufferList &fade = chain.renderBlock(frames);
    EXPECT_NEAR(fade.valueAtFrame(frames - 3), 0.501187f * 3 / float(frames), 1e-4);
    EXPECT_EQ(chain.renderBlock(frames).magnitude(), 0.0f);
}
