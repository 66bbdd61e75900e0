/*
 * Checks the pink noise generator twice: its shared random numbers against the recurrence worked
 * out by hand, then a long stereo render whose left channel goes through a file to a spectrum
 * script and whose samples are compared across channels.
 */
#include "support/TestTool.h"
#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "processors/ZEPPinkNoiseAudioGenerator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The shared generator: seed x 196314165 + 907633515, top 24 bits signed.
TEST(ZEPPinkNoiseAudioGenerator, RandomNumbersFollowTheCongruentialGenerator)
{
    for (int i = 0; i < 4; ++i) {
        // The seed is read before the draw, since the draw steps it on.
        const std::uint64_t seed = ZEPPinkNoiseAudioGenerator::randomSeed();
        // The unsigned product wraps modulo 2^64; the cast to signed comes before the shift so
        // that the 24 bits left (64 - 40) keep their sign.
        const std::int64_t expected = std::int64_t(seed * 196314165u + 907633515u) >> 40;
        EXPECT_EQ(ZEPPinkNoiseAudioGenerator::randomPinkNumber(), expected);
        EXPECT_GE(expected, -(1 << 23));
        EXPECT_LT(expected, 1 << 23);
    }
}

// 2^20 samples fall 3 dB per octave between 20 Hz and 10 kHz (scipy's
// Welch estimate through scripts/test/power_slope.py); the channels carry
// different noise within about +-2.
TEST(ZEPPinkNoiseAudioGenerator, PowerFallsThreeDecibelsPerOctave)
{
    TimeLineChain chain("ZEPPinkNoiseAudioGenerator", {}, 2, 512);
    ASSERT_TRUE(chain.stream);
    std::vector<float> left, right;
    for (int block = 0; block < (1 << 20) / 512; ++block) {
        const ZEPAudioBufferList &out = chain.renderBlock(512);
        left.insert(left.end(), out.channel(0), out.channel(0) + 512);
        right.insert(right.end(), out.channel(1), out.channel(1) + 512);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath("pink.f32");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(left.data()), qint64(left.size() * sizeof(float)));
    // Closing flushes the samples to disk before the script reads them.
    file.close();
    // Output that is no number converts to 0, which fails the check below.
    const double slope = TestTool::script("power_slope.py", {path, "48000", "20", "10000"}).trimmed().toDouble();
    // Power halving per octave is 10 log10(1/2) = -3.01 dB.
    EXPECT_NEAR(slope, -3.01, 0.5);

    int equal = 0;
    float largest = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        equal += left[i] == right[i];
        largest = std::max({largest, std::abs(left[i]), std::abs(right[i])});
    }
    // Chance matches are allowed: under 100 in 1048576 frames.
    EXPECT_LT(equal, 100);
    EXPECT_LE(largest, 2.0f);
    EXPECT_GT(largest, 0.5f);
}
