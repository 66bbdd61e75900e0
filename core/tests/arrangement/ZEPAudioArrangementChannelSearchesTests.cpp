#include "support/ArrangementFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A channel holding one edit over the whole of a made signal at the rate.
struct SearchFixture : ArrangementFixture
{
    SearchFixture(quint64 frames, double rate, const std::function<float(quint64)> &sample)
    {
        addEdit(addSignal(frames, rate, sample), 0.0, double(frames) / rate);
    }
};

// Level by 512-frame block: the signal of a level table.
std::function<float(quint64)> blockLevels(std::vector<float> levels)
{
    return [levels = std::move(levels)](quint64 n) {
        const quint64 block = n / 512;
        return block < levels.size() ? levels[block] : levels.back();
    };
}

} // namespace

TEST(ZEPAudioArrangementChannelSearches, ZeroCrossingsOnBothSides)
{
    SearchFixture fixture(3000, 1000, [](quint64 n) { return n < 1500 ? -0.5f : 0.5f; });
    ZEPAudioArrangementChannel &channel = fixture.channel();
    EXPECT_DOUBLE_EQ(channel.locationOfZeroCrossingAfter(1.0), 1.5);
    EXPECT_DOUBLE_EQ(channel.locationOfZeroCrossingBefore(2.0), 1.5);
    // After the end the mix is silence: no crossing, the end.
    EXPECT_DOUBLE_EQ(channel.locationOfZeroCrossingAfter(3.0), 3.0);
    EXPECT_DOUBLE_EQ(channel.locationOfZeroCrossingAfter(std::nan("")), 3.0);
    EXPECT_DOUBLE_EQ(channel.locationOfZeroCrossingBefore(std::nan("")), 0.0);
}

TEST(ZEPAudioArrangementChannelSearches, ThresholdsCompareSignedSamples)
{
    struct Case
    {
        float spike;
        float threshold;
        double after1;
        double before3;
        double before05;
    };
    for (const Case &c : {Case{0.6f, 0.5f, 2.0, 2.0, 0.0}, Case{-0.6f, 0.5f, 4.0, 0.0, 0.0}}) {
        SearchFixture fixture(4000, 1000, [&c](quint64 n) { return n == 2000 ? c.spike : 0.0f; });
        ZEPAudioArrangementChannel &channel = fixture.channel();
        EXPECT_DOUBLE_EQ(channel.locationOfThresholdCrossingAfter(c.threshold, 1.0), c.after1) << c.spike;
        EXPECT_DOUBLE_EQ(channel.locationOfThresholdCrossingBefore(c.threshold, 3.0), c.before3) << c.spike;
        EXPECT_DOUBLE_EQ(channel.locationOfThresholdCrossingBefore(c.threshold, 0.5), c.before05) << c.spike;
    }
}

TEST(ZEPAudioArrangementChannelSearches, BeatsByEnergyAndMagnitude)
{
    const double block = 0.512;
    // Energies: steady, then x1.4, x1, x1.6, x1, x25.
    const float a = 0.1f;
    const float b = a * std::sqrt(1.4f);
    const float c = b * std::sqrt(1.6f);
    const float d = c * 5.0f;
    SearchFixture energy(512 * 10, 1000, blockLevels({a, a, a, a, b, b, c, c, d, d}));
    struct Case
    {
        const char *method;
        float sensitivity;
        double expected;
    };
    for (const Case &k :
         {Case{"energy", 1.0f, 6 * block}, Case{"energy", 0.0f, 8 * block}, Case{"nothing", 1.0f, 0.0}}) {
        EXPECT_NEAR(energy.channel().locationOfNextDetectedBeatUsing(k.method, k.sensitivity, 0.0), k.expected, 1e-9)
            << k.method << " " << k.sensitivity;
    }
    // Peaks of 0.01, then a spike of 0.1 at frame 100 of block 4: the
    // ratio of logarithms is 2, a beat above a limit of 1 (sensitivity
    // 1) but not of 3 (sensitivity 0).
    SearchFixture magnitude(512 * 6, 1000, [](quint64 n) { return n == 4 * 512 + 100 ? 0.1f : 0.01f; });
    EXPECT_NEAR(magnitude.channel().locationOfNextDetectedBeatUsing("magnitude", 1.0f, 0.0), 4 * block + 0.1, 1e-9);
    EXPECT_NEAR(magnitude.channel().locationOfNextDetectedBeatUsing("magnitude", 0.0f, 0.0), 6 * block, 1e-9);
    EXPECT_NEAR(magnitude.channel().locationOfNextDetectedBeatUsing("magnitude", 1.0f, 9.0), 6 * block, 1e-9);
}

TEST(ZEPAudioArrangementChannelSearches, BeatsByEnergyBandsAtEveryRate)
{
    // Silence, then a 50 Hz tone from block 4: the low band jumps. At
    // rates up to 16 kHz the high band is left out instead of filtering
    // with coefficients that are no numbers.
    for (const double rate : {48000.0, 16000.0, 8000.0}) {
        SearchFixture fixture(512 * 8, rate, [rate](quint64 n) {
            return n < 4 * 512 ? 0.0f : float(0.5 * std::sin(2 * std::numbers::pi * 50 * double(n) / rate));
        });
        EXPECT_NEAR(fixture.channel().locationOfNextDetectedBeatUsingEnergyBands(1.0f, 0.0), 4 * 512 / rate, 1e-9)
            << rate;
    }
}

TEST(ZEPAudioArrangementChannelSearches, SilenceBetweenFarEditsIsSkipped)
{
    // Two edits of a crossing signal eight hundred million seconds apart
    // (about 25 years): walking the silence between them block by block
    // would read about 8e8 blocks.
    ArrangementFixture fixture;
    const QString key = fixture.addSignal(3000, 1000, [](quint64 n) { return n < 1500 ? -0.5f : 0.5f; });
    const double far = 8.0e8;
    fixture.addEdit(key, 0.0, 3.0);
    fixture.addEdit(key, far, 3.0);
    ZEPAudioArrangementChannel &channel = fixture.channel();
    // Silence (+0) to -0.5 at the far edit's start is a change of sign.
    const double frame = 1e-3;
    EXPECT_NEAR(channel.locationOfZeroCrossingAfter(2.0), far, frame);
    EXPECT_NEAR(channel.locationOfZeroCrossingBefore(far - 1.0), 1.5, frame);
    EXPECT_NEAR(channel.locationOfZeroCrossingBefore(1.0e300), far + 1.5, frame);
    EXPECT_NEAR(channel.locationOfZeroCrossingAfter(-1.0e12 - 0.5), 0.0, frame);
    EXPECT_NEAR(channel.locationOfThresholdCrossingAfter(0.4f, 3.5), far + 1.5, frame);
    EXPECT_NEAR(channel.locationOfThresholdCrossingBefore(0.4f, far), 2.999, frame);
    EXPECT_NEAR(channel.locationOfZeroCrossingAfter(far + 2.0), far + 3.0, frame);
    // The detectors see silence just before the far edit, as a walk would:
    // its first block is a beat.
    for (const char *method : {"magnitude", "energy", "energyBands"}) {
        const double beat = channel.locationOfNextDetectedBeatUsing(method, 1.0f, 4.0);
        EXPECT_GE(beat, far - 0.512) << method;
        EXPECT_LT(beat, far + 0.512) << method;
    }
    // An edit far longer than its asset is silent after the asset's end.
    ArrangementFixture longEdit;
    longEdit.addEdit(longEdit.addSignal(3000, 1000, [](quint64 n) { return n < 1500 ? -0.5f : 0.5f; }), 0.0, far);
    EXPECT_EQ(longEdit.channel().locationOfZeroCrossingAfter(2.0), far);
    EXPECT_EQ(longEdit.channel().locationOfNextDetectedBeatUsing("energy", 0.0f, 2.0), far);
}

TEST(ZEPAudioArrangementChannelSearches, EmptyChannelsFindNothing)
{
    ArrangementFixture fixture;
    ZEPAudioArrangementChannel &channel = fixture.channel();
    EXPECT_EQ(channel.locationOfZeroCrossingAfter(1.0), 0.0);
    EXPECT_EQ(channel.locationOfThresholdCrossingBefore(0.5f, 1.0), 0.0);
    EXPECT_EQ(channel.locationOfNextDetectedBeatUsing("energy", 1.0f, 1.0), 0.0);
    // An unknown asset leaves the rate 0: the after-searches give the end.
    fixture.addEdit("unknown", 1.0, 1.0);
    EXPECT_EQ(channel.locationOfZeroCrossingAfter(0.0), 2.0);
    EXPECT_EQ(channel.locationOfNextDetectedBeatUsingEnergyBands(1.0f, 0.0), 2.0);
}
