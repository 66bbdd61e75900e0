/*
 * Checks how a displayed level moves toward a measured one over a given time, first against single
 * worked values and then by splitting one long step into many short ones.
 */
#include "audio/ZEPBallisticStep.h"

#include <gtest/gtest.h>

#include <cmath>

// Rising and falling alike: after `time` seconds `amount` of the distance
// is left, steps compose, and a time of 0 jumps.
TEST(ZEPBallisticStep, LeavesTheAmountOfTheDistanceAfterTheTime)
{
    struct Case
    {
        const char *what;
        double amount, time, seconds;
        // The share of the distance left is amount raised to seconds / time. For the half-time row
        // that is 0.01 ^ (0.15 / 0.3) = 0.1, so a rise from 0 to 1 shows 0.9.
        float shown, measured, expected;
    } cases[] = {
        {"VU rise: 99 % of the step in 0.3 s", 0.01, 0.3, 0.3, 0.0f, 1.0f, 0.99f},
        {"digital fall: to 10 % in 0.85 s", 0.1, 0.85, 0.85, 1.0f, 0.0f, 0.1f},
        {"half the time leaves the root of the amount", 0.01, 0.3, 0.15, 0.0f, 1.0f, 0.9f},
        {"no time passed: nothing moves", 0.01, 0.3, 0.0, 0.25f, 1.0f, 0.25f},
        {"a time of 0 jumps", 0.01, 0.0, 0.001, 0.0f, 0.5f, 0.5f},
        {"at the measured value it stays", 0.2, 0.005, 0.01, 0.5f, 0.5f, 0.5f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(ZEPBallisticStep(c.amount, c.time).valueAfter(c.shown, c.measured, c.seconds), c.expected, 1e-6)
            << c.what;
}

TEST(ZEPBallisticStep, ShortBlocksComposeToOneLongBlock)
{
    // The amount is 10 ^ (-24 / 20), a drop of 24 dB.
    const ZEPBallisticStep step(0.063095726, 2.85);
    // Kept as float between blocks, so rounding adds up over the 100 steps.
    float shown = 1.0f;
    for (int block = 0; block < 100; ++block)
        shown = step.valueAfter(shown, 0.0f, 0.01);
    EXPECT_NEAR(shown, step.valueAfter(1.0f, 0.0f, 1.0), 1e-6);
    EXPECT_NEAR(20 * std::log10(step.valueAfter(1.0f, 0.0f, 2.85)), -24.0, 1e-4) << "BBC fall: 24 dB in 2.85 s";
}
