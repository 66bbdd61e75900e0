#include "audio/ZEPAudioBufferList.h"
#include "meters/settings/Ballistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

double fakeNow = 1000.0;
double fakeClock() noexcept
{
    return fakeNow;
}

struct BallisticTest : ::testing::Test
{
    std::shared_ptr<Ballistic> ballistic = Ballistic::ballistic();
    double peakTime = 0;
    BallisticTest()
    {
        fakeNow = 1000.0;
        ballistic->setClock(&fakeClock);
    }
    // Feeds blocks of dt seconds of a steady measurement, advancing the clock.
    float feed(float shown, float measured, double dt, int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            fakeNow += dt;
            shown = ballistic->valueForOldValue(shown, measured, dt, peakTime);
        }
        return shown;
    }
};

} // namespace

// The defaults leave 1 % of a step after 300 ms in either direction.
TEST_F(BallisticTest, DefaultRiseAndFall)
{
    const double dt = 512.0 / 48000;
    EXPECT_NEAR(feed(0, 1, dt, 1), 1 - std::pow(0.01, dt / 0.3), 1e-6);
    EXPECT_NEAR(feed(0, 1, dt, 1), 0.151, 1e-3);
    EXPECT_NEAR(feed(0, 1, 0.01, 30), 0.99, 1e-5) << "99 % in 300 ms";
    EXPECT_NEAR(feed(1, 0, 0.01, 30), 0.01, 1e-5);
}

TEST_F(BallisticTest, HoldAndInstantTimes)
{
    ballistic->setHoldTime(2);
    float shown = feed(0, 0.8f, 0.1, 1);
    shown = feed(shown, 0.8f, 0.1, 1); // renews the peak time
    EXPECT_EQ(feed(shown, 0.1f, 0.5, 3), shown) << "held for 1.5 s";
    EXPECT_EQ(feed(shown, 0.1f, 0.5, 1), shown) << "at exactly 2 s still held";
    EXPECT_LT(feed(shown, 0.1f, 0.01, 1), shown) << "then decays";

    ballistic->setRiseTime(0);
    ballistic->setFallTime(0);
    ballistic->setHoldTime(0);
    EXPECT_EQ(feed(0.1f, 0.7f, 0.01, 1), 0.7f);
    EXPECT_EQ(feed(0.7f, 0.2f, 0.01, 1), 0.2f);
    EXPECT_EQ(feed(0.5f, 0.5f, 0.01, 1), 0.5f) << "equal counts as rising";
    EXPECT_EQ(peakTime, fakeNow);
    EXPECT_EQ(feed(0.5f, 3.0f, 0.01, 1), 1.0f) << "capped at full scale";
    EXPECT_EQ(feed(0.5f, std::nanf(""), 0.01, 1), 1.0f) << "not a number shows as 1";
}

TEST_F(BallisticTest, BufferRuleUsesPeakTimePerFrame)
{
    auto shown = ZEPAudioBufferList::create(1, 3);
    auto values = ZEPAudioBufferList::create(1, 2);
    shown->channel(0)[0] = 0.5f;
    shown->channel(0)[2] = 0.9f;
    values->channel(0)[0] = 0.5f;
    values->channel(0)[1] = 1.0f;
    ballistic->setRiseTime(0);
    ballistic->setFallTime(0);
    double peaks[3] = {0, 0, 0};
    ballistic->applyBallisticsToBuffer(*shown, *values, 0.01, peaks);
    EXPECT_EQ(shown->channel(0)[0], 0.5f);
    EXPECT_EQ(shown->channel(0)[1], 1.0f);
    EXPECT_EQ(shown->channel(0)[2], 0.0f) << "beyond the new buffer reads 0";
    EXPECT_EQ(peaks[0], fakeNow);
    EXPECT_EQ(peaks[2], 0.0);
}

// The bands' one-pass form steps every value as the scalar rule does.
TEST_F(BallisticTest, BandsStepAsTheScalarRule)
{
    ballistic->setHoldTime(0.5);
    float shown[4] = {0.2f, 0.8f, 0.5f, 0.3f};
    const float values[4] = {0.6f, 0.1f, 0.5f, 0.0f};
    double peaks[4] = {0, fakeNow, 0, fakeNow - 1};
    float expected[4];
    double expectedPeaks[4] = {0, fakeNow, 0, fakeNow - 1};
    for (int i = 0; i < 4; ++i)
        expected[i] = ballistic->valueForOldValue(shown[i], values[i], 0.01, expectedPeaks[i]);
    ballistic->applyBallistics(shown, values, 4, 0.01, peaks);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i], expected[i]) << i;
        EXPECT_EQ(peaks[i], expectedPeaks[i]) << i;
    }
    EXPECT_EQ(shown[1], 0.8f) << "held";
}

// Every branch of the rule in the bands' form, stepped in pairs and the
// odd one alone: rise, hold, fall, no change, a measurement that is not a
// number and one above full scale, with timed and instant steps.
TEST_F(BallisticTest, BandsStepAsTheScalarRuleInEveryBranch)
{
    ballistic->setHoldTime(0.5);
    const float nan = std::nanf("");
    for (double time : {0.3, 0.0}) {
        ballistic->setRiseTime(time);
        ballistic->setFallTime(time);
        float shown[7] = {0.2f, 0.8f, 0.5f, 0.3f, 0.4f, 0.9f, 0.7f};
        const float values[7] = {0.6f, 0.1f, 0.5f, 0.0f, nan, 4.0f, 0.2f};
        double peaks[7] = {0, fakeNow, 0, fakeNow - 1, 0, 0, fakeNow - 2};
        float expected[7];
        double expectedPeaks[7];
        std::copy(peaks, peaks + 7, expectedPeaks);
        for (int i = 0; i < 7; ++i)
            expected[i] = ballistic->valueForOldValue(shown[i], values[i], 0.01, expectedPeaks[i]);
        ballistic->applyBallistics(shown, values, 7, 0.01, peaks);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(shown[i], expected[i]) << time << " band " << i;
            EXPECT_EQ(peaks[i], expectedPeaks[i]) << time << " band " << i;
        }
        EXPECT_EQ(shown[5], 1.0f) << "capped at full scale";
    }
}

// Without a hold the bands step in single precision: every branch of the
// rule (rise, fall, no change, not a number, above full scale, timed and
// instant steps, the odd value past the groups of four) stays within the
// share's rounding to a float per block (a relative 1e-7) of the scalar
// rule, and the steps follow edits of the numbers.
TEST_F(BallisticTest, BandsWithoutHoldFollowTheScalarRule)
{
    const float nan = std::nanf("");
    const double dt = 512.0 / 48000;
    struct Case
    {
        double riseTime, fallTime;
    } cases[] = {{0.3, 0.3}, {0.0017, 0.85}, {0.0, 0.3}, {0.3, 0.0}};
    Ballistic::Steps steps;
    for (const Case &c : cases) {
        ballistic->setRiseTime(c.riseTime);
        ballistic->setFallTime(c.fallTime);
        ASSERT_FALSE(ballistic->holds());
        float shown[9] = {0.2f, 0.8f, 0.5f, 0.3f, 0.4f, 0.9f, 0.7f, 0.0f, 1.0f};
        const float values[9] = {0.6f, 0.1f, 0.5f, 0.0f, nan, 4.0f, 0.2f, 1e-6f, 0.0f};
        float expected[9];
        std::copy(shown, shown + 9, expected);
        double peaks[9] = {};
        for (int block = 0; block < 40; ++block) {
            fakeNow += dt;
            for (int i = 0; i < 9; ++i)
                expected[i] = ballistic->valueForOldValue(expected[i], values[i], dt, peaks[i]);
            ballistic->updateSteps(steps, dt);
            Ballistic::applyBallisticsWithoutHold(shown, values, 9, steps);
            for (int i = 0; i < 9; ++i)
                ASSERT_NEAR(shown[i], expected[i], 4e-6f * std::max(expected[i], 1e-3f))
                    << c.riseTime << " " << c.fallTime << " block " << block << " band " << i;
        }
        EXPECT_EQ(shown[4], 1.0f) << "not a number shows as 1";
        EXPECT_EQ(shown[5], 1.0f) << "capped at full scale";
        EXPECT_EQ(shown[2], 0.5f) << "no change";
    }
}

TEST_F(BallisticTest, StoredFormWithOlderKeys)
{
    ballistic->setCustom(true);
    ballistic->setProperties({{"Rise Time", 0.5}, {"Fall Amount", 0.2}, {"Name", "PPM"}});
    EXPECT_EQ(ballistic->riseTime(), 0.5);
    EXPECT_EQ(ballistic->fallAmount(), 0.2);
    EXPECT_EQ(ballistic->identifier(), QStringLiteral("PPM"));
    EXPECT_TRUE(ballistic->isCustom());
    ballistic->setProperties({{"riseTime", 0.1},
                              {"Rise Time", 0.7},
                              {"holdTime", -3},
                              {"riseAmount", 4},
                              {"fallTime", "slow"},
                              {"legacyIdentifier", "old"}});
    EXPECT_EQ(ballistic->riseTime(), 0.1) << "the current key wins";
    EXPECT_EQ(ballistic->holdTime(), 0.0) << "times are not negative";
    EXPECT_EQ(ballistic->riseAmount(), 1.0) << "amounts are fractions";
    EXPECT_EQ(ballistic->fallTime(), 0.3) << "a wrong type is ignored";
    EXPECT_EQ(ballistic->legacyIdentifier(), QStringLiteral("old"));
    const QVariantMap stored = ballistic->properties();
    EXPECT_EQ(stored.size(), 6);
    EXPECT_EQ(stored.value("identifier"), QStringLiteral("PPM"));
}
