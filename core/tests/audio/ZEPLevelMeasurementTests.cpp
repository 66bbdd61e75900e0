/*
 * Checks the lookup of level measurements by name, the values they read from one channel of a
 * buffer, and the separate call that clips a channel while counting its full-scale samples. The
 * read-only cases run first, because clipping changes the samples they depend on.
 */
#include "audio/ZEPLevelMeasurement.h"

#include "audio/ZEPAudioBufferList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// Every stored name reads its level of the channel asked for; other names,
// and the full-scale count (which clips), read 0 here.
TEST(ZEPLevelMeasurement, StoredNamesReadTheirLevelsOfTheChannel)
{
    // Channel 1 holds 0.5, -1, 0.25, 0: peak 1, RMS sqrt(1.3125 / 4), mean
    // magnitude 1.75 / 4; channel 0 stays silent.
    auto buffer = ZEPAudioBufferList::create(2, 4);
    const float samples[] = {0.5f, -1.0f, 0.25f, 0.0f};
    std::copy(std::begin(samples), std::end(samples), buffer->channel(1));
    // The squares 0.25, 1, 0.0625 and 0 add up to 1.3125 over four frames, giving about 0.573; the
    // AES17 case scales this by the root of 2 to about 0.810.
    const double rms = std::sqrt(1.3125 / 4.0);
    struct Case
    {
        const char *name;
        ZEPLevelMeasurement measurement;
        double expected;
    } cases[] = {{"peak", ZEPLevelMeasurement::Peak, 1.0},
                 {"rms", ZEPLevelMeasurement::RMS, rms},
                 {"aes17", ZEPLevelMeasurement::AES17, rms * std::numbers::sqrt2},
                 {"average", ZEPLevelMeasurement::Average, 1.75 / 4.0},
                 {"fullScale", ZEPLevelMeasurement::FullScale, 0.0},
                 {"RMS", ZEPLevelMeasurement::None, 0.0},
                 {"", ZEPLevelMeasurement::None, 0.0}};
    for (const Case &c : cases) {
        // Names match by case: "RMS" finds no measurement although "rms" does.
        const ZEPLevelMeasurement measurement = ZEPLevelMeasurements::named(QString::fromLatin1(c.name));
        EXPECT_EQ(measurement, c.measurement) << c.name;
        EXPECT_NEAR(ZEPLevelMeasurements::valueOfChannel(*buffer, 1, measurement), c.expected, 1e-6) << c.name;
        EXPECT_EQ(ZEPLevelMeasurements::valueOfChannel(*buffer, 0, measurement), 0.0f) << c.name;
    }
    // Only the -1 counts. It is left at the threshold, which no longer counts, so the second call
    // returns 0.
    EXPECT_EQ(ZEPLevelMeasurements::clipAndCountFullScale(*buffer, 1), 1.0f);
    EXPECT_EQ(buffer->channel(1)[1], -0.9885531f) << "clipped to -0.1 dBFS";
    EXPECT_EQ(ZEPLevelMeasurements::clipAndCountFullScale(*buffer, 1), 0.0f) << "at the threshold";
    EXPECT_EQ(ZEPLevelMeasurements::clipAndCountFullScale(*buffer, 2), 0.0f) << "no such channel";
}
