/*
 * Renders ZEPFMSynthAudioGenerator through a TimeLineChain and checks the samples against
 * mathematical references, along with the ranges its setters keep. The rendering tests fetch the
 * generator with fmSource, set up a carrier where they need sound, begin a note and then pull
 * blocks from the chain. Blocks are joined into one signal, since the spectrum and the echo both
 * reach across block borders. The setter test needs no chain and works on a generator of its own.
 */
#include "support/TestTool.h"
#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "processors/ZEPFMSynthAudioGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

// Gives null when the chain's source is missing or of another class; the generator stays the
// chain's, so the pointer is good only as long as the chain.
ZEPFMSynthAudioGenerator *fmSource(const TimeLineChain &chain)
{
    return dynamic_cast<ZEPFMSynthAudioGenerator *>(chain.stream->processorWithIdentifier("source"));
}

// The amplitude of the component at `hertz` in one second at 48 kHz
// (whole periods of every component: no leakage).
double fmAmplitudeAt(const std::vector<float> &second, double hertz)
{
    std::complex<double> sum;
    for (size_t i = 0; i < second.size(); ++i)
        sum += double(second[i]) * std::polar(1.0, -2 * M_PI * hertz * double(i) / 48000);
    // A sine of amplitude A over N frames sums to A * N / 2, hence the factor 2 / N. For A = 0.5
    // and N = 48000 the sum is 12000 and the result 0.5.
    return 2 * std::abs(sum) / double(second.size());
}

} // namespace

// A carrier 36 semitones above the note (8 x the modulator) with sustain
// 1, no attack or decay, and modulation index I has sidebands at
// fc +- n fm of |J_n(I)|, the Bessel functions of the first kind (from
// scipy, an outside reference).
TEST(ZEPFMSynthAudioGenerator, SidebandsFollowBesselFunctions)
{
    // Must list the same values in the same order as the Python tuple below, since output line
    // `row` is compared with indexes[row].
    const double indexes[] = {0.5, 1.0, 2.0};
    const QByteArray bessel = TestTool::python("from scipy.special import jv\n"
                                               "for i in (0.5, 1.0, 2.0):\n"
                                               "    print(' '.join('%.9f' % abs(jv(n, i)) for n in range(5)))\n");
    const QList<QByteArray> lines = bessel.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The carrier lies at 3000 Hz and the lines measured run from 1500 to 4500 Hz, all whole
    // numbers of periods in a second. Sidebands folded back from below 0 Hz reach these lines only
    // from n = 12 on, where |J_n(2)| is about 2e-9, far below the tolerance.
    constexpr double modulator = 375; // 128 samples a period at 48 kHz
    for (int row = 0; row < 3; ++row) {
        TimeLineChain chain("ZEPFMSynthAudioGenerator", {}, 1, 480);
        ASSERT_TRUE(chain.stream);
        ZEPFMSynthAudioGenerator *synth = fmSource(chain);
        ZEPFMSynthCarrier *carrier = synth->carrierAtIndex(0);
        // 36 semitones are three octaves, 2^3 = 8. With mix and sustain at 1 the carrier has full
        // level, so the measured amplitudes compare with |J_n| without scaling.
        carrier->setProperties(
            {{"tuning", 36}, {"modulationIndex", indexes[row]}, {"mix", 1}, {"sustain", 1}, {"release", 1}});
        // Turns the frequency into a fractional note number: 12 * log2(375 / 440) is about -2.77,
        // which gives 66.23. Rounding it to a whole note would move the lines off the measured
        // frequencies.
        const ZEPMusicalNote note(float(69 + 12 * std::log2(modulator / 440)), 0);
        synth->notesBegan({&note, 1});
        chain.renderBlock(480); // the amplitude's ramp from silence
        std::vector<float> second;
        // 100 blocks of 480 frames are the 48000 frames that fmAmplitudeAt takes as one second.
        for (int block = 0; block < 100; ++block) {
            const ZEPAudioBufferList &out = chain.renderBlock(480);
            second.insert(second.end(), out.channel(0), out.channel(0) + 480);
        }
        const QList<QByteArray> expected = lines[row].split(' ');
        for (int n = 0; n < 5; ++n) {
            const double j = expected[n].toDouble();
            EXPECT_NEAR(fmAmplitudeAt(second, 8 * modulator + n * modulator), j, 2e-3)
                << "I " << indexes[row] << " n " << n;
            EXPECT_NEAR(fmAmplitudeAt(second, 8 * modulator - n * modulator), j, 2e-3)
                << "I " << indexes[row] << " n -" << n;
        }
    }
}

TEST(ZEPFMSynthAudioGenerator, DefaultCarriersAreSilent)
{
    TimeLineChain chain("ZEPFMSynthAudioGenerator", {}, 2, 512);
    ZEPFMSynthAudioGenerator *synth = fmSource(chain);
    const ZEPMusicalNote note(69, 0);
    synth->notesBegan({&note, 1});
    // Exactly 0 is expected although a note is sounding, so an untouched carrier adds nothing, not
    // even a faint signal.
    for (int block = 0; block < 4; ++block)
        EXPECT_EQ(chain.renderBlock(512).magnitude(), 0.0f);
    EXPECT_EQ(synth->carrierAtIndex(2), nullptr);
    ASSERT_NE(synth->carrierAtIndex(1), nullptr);
}

// Setters keep values where the render stays finite and in range.
TEST(ZEPFMSynthAudioGenerator, SettersClamp)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    auto synth = ZEPAudioProcessor::make<ZEPFMSynthAudioGenerator>();
    ZEPFMSynthCarrier *carrier = synth->carrierAtIndex(0);
    // Getters answer double so that one table holds both float and double properties. Expected
    // values must therefore be the widened float where it matters: double(1e-06f) is not the same
    // number as 1e-6.
    const struct
    {
        const char *name;
        std::function<void(float)> set;
        std::function<double()> get;
        float value;
        double stored;
    } rows[] = {
        {"delayTime 3", [&](float v) { synth->setDelayTime(v); }, [&] { return synth->delayTime(); }, 3, 2},
        {"delayTime -1", [&](float v) { synth->setDelayTime(v); }, [&] { return synth->delayTime(); }, -1, 0},
        {"delayTime NaN", [&](float v) { synth->setDelayTime(v); }, [&] { return synth->delayTime(); }, nan, 0},
        {"delayFeedback 1.5", [&](float v) { synth->setDelayFeedback(v); }, [&] { return synth->delayFeedback(); },
         1.5f, 1},
        {"delayFeedback -3", [&](float v) { synth->setDelayFeedback(v); }, [&] { return synth->delayFeedback(); }, -3,
         -1},
        {"delayFeedback NaN", [&](float v) { synth->setDelayFeedback(v); }, [&] { return synth->delayFeedback(); }, nan,
         0},
        {"distortion -1", [&](float v) { synth->setDistortion(v); }, [&] { return synth->distortion(); }, -1, 0},
        {"distortion 2", [&](float v) { synth->setDistortion(v); }, [&] { return synth->distortion(); }, 2, 2},
        {"release 0", [&](float v) { carrier->setReleaseLength(v); }, [&] { return carrier->releaseLength(); }, 0,
         double(1e-06f)},
        {"mix NaN", [&](float v) { carrier->setMix(v); }, [&] { return carrier->mix(); }, nan, 0},
    };
    // The rows share one generator and run in order. The NaN for delayFeedback arrives while -1 is
    // stored, so reading 0 shows that NaN replaces the old value instead of being ignored.
    for (const auto &row : rows) {
        row.set(row.value);
        EXPECT_EQ(row.get(), row.stored) << row.name;
    }
    // A missing key sets 0 (the release its shortest).
    carrier->setProperties({{"mix", 0.5}});
    EXPECT_EQ(carrier->mix(), 0.5f);
    EXPECT_EQ(carrier->modulationIndex(), 0.0f);
    EXPECT_EQ(carrier->releaseLength(), 1e-06f);
    ASSERT_TRUE(synth->setSettings({{"class", "ZEPFMSynthAudioGenerator"},
                                    {"carriers", QVariantList{QVariantMap{{"tuning", 12}}, QVariantMap{{"mix", 1}}}},
                                    {"delayTime", 0.5}}));
    // Read through the pointer taken at the start, so setSettings has to update the existing
    // carriers and not replace them.
    EXPECT_EQ(carrier->tuning(), 12.0f);
    EXPECT_EQ(synth->carrierAtIndex(1)->mix(), 1.0f);
    EXPECT_EQ(synth->delayTime(), 0.5);
    // Was 2 after the table above; the settings have no "distortion" key, which puts it back to 0.
    EXPECT_EQ(synth->distortion(), 0.0f);
}

// Drive 2 adds tanh(2y) to the carrier sum y; the feedback delay repeats
// the sound after the delay time.
TEST(ZEPFMSynthAudioGenerator, DistortionAndDelay)
{
    // Only distortion and delay differ between calls, so each result can be compared with the
    // plain one frame by frame. Feedback is 0.5 even in the plain render, where a delay time of 0
    // must make it inaudible.
    const auto render = [](float distortion, double delay) {
        TimeLineChain chain("ZEPFMSynthAudioGenerator", {}, 1, 480);
        ZEPFMSynthAudioGenerator *synth = fmSource(chain);
        synth->carrierAtIndex(0)->setProperties({{"mix", 0.5}, {"sustain", 1}, {"release", 1}});
        synth->setDistortion(distortion);
        synth->setDelayTime(delay);
        synth->setDelayFeedback(0.5f);
        const ZEPMusicalNote note(69, 0);
        synth->notesBegan({&note, 1});
        std::vector<float> out;
        for (int block = 0; block < 20; ++block) {
            const ZEPAudioBufferList &b = chain.renderBlock(480);
            out.insert(out.end(), b.channel(0), b.channel(0) + 480);
        }
        return out;
    };
    const std::vector<float> plain = render(0, 0), driven = render(2, 0), delayed = render(0, 0.01);
    // The first block is skipped, as it holds the ramp from silence. For a plain sample of 0.25
    // the driven one is 0.25 + tanh(0.5), about 0.712.
    for (size_t i = 480; i < plain.size(); ++i) {
        ASSERT_NEAR(driven[i], plain[i] + std::tanh(2 * plain[i]), 1e-5) << i;
        // Frame i hears frame i - 479 (the ring's length less one) at half level.
        if (i >= 480 + 479) {
            // The term on the right is the delayed output itself, not the plain signal, so echoes
            // repeat at 1/2, 1/4, 1/8 and so on. The 0.01 s are 480 frames at 48 kHz; the first
            // frame checked, 959, looks back at frame 480.
            ASSERT_NEAR(delayed[i], plain[i] + 0.5f * delayed[i - 479], 1e-5) << i;
        }
    }
}
