#include "audio/ZEPKWeighting.h"

#include <gtest/gtest.h>

// The K-weighting designs checked against the coefficients ITU-R BS.1770-4
// tabulates and the shelf-and-high-pass design's own check values.

// The shelf-and-high-pass design at 48 kHz keeps its coefficients (the Leq
// K and RLB trace filters run them, so a change would move their
// readings); its known deviations from the standard filter show why
// loudness is not measured with it.
TEST(ZEPKWeighting, TheFirstReleasesDesignKeepsItsCheckValuesAndDeviations)
{
    const ZEPKWeighting::Coefficients release = ZEPKWeighting::shelfAndHighpassDesign(48000);
    const float expected[10] = {1.5351827f, -2.691804f,  1.1984262f, -1.6906996f, 0.7325047f,
                                0.9951377f, -1.9902754f, 0.9951377f, -1.9902661f, 0.9902846f};
    const float actual[10] = {release.shelf.b0,    release.shelf.b1,    release.shelf.b2,    release.shelf.a1,
                              release.shelf.a2,    release.highpass.b0, release.highpass.b1, release.highpass.b2,
                              release.highpass.a1, release.highpass.a2};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "coefficient " << i;

    const ZEPKWeighting::Coefficients standard = ZEPKWeighting::standardDesign(48000);
    const struct
    {
        double frequency, deviation;
    } rows[] = {{20, 1.007}, {31.5, 0.296}, {100, -0.172}, {500, -0.051}, {997, -0.044}, {10000, -0.043}};
    for (const auto &row : rows)
        EXPECT_NEAR(ZEPKWeighting::responseInDecibels(release, row.frequency, 48000)
                        - ZEPKWeighting::responseInDecibels(standard, row.frequency, 48000),
                    row.deviation, 0.005)
            << row.frequency << " Hz";
}

// At 48 kHz the standard design is the standard's table; at other rates
// the prototypes give the same response within a few hundredths of a dB
// (below 40 Hz, where single-precision poles near 1 move the high-pass a
// little, within a tenth).
TEST(ZEPKWeighting, TheStandardDesignFollowsTheTabulatedResponseAtEveryRate)
{
    const ZEPKWeighting::Coefficients table = ZEPKWeighting::standardDesign(48000);
    EXPECT_FLOAT_EQ(table.shelf.b0, 1.53512485958697f);
    EXPECT_FLOAT_EQ(table.shelf.a1, -1.69065929318241f);
    EXPECT_FLOAT_EQ(table.highpass.b1, -2.0f);
    EXPECT_FLOAT_EQ(table.highpass.a2, 0.99007225036621f);
    const struct
    {
        double rate, tolerance;
    } rates[] = {{44100, 0.01}, {96000, 0.03}, {192000, 0.05}};
    for (const auto &other : rates) {
        const ZEPKWeighting::Coefficients design = ZEPKWeighting::standardDesign(other.rate);
        for (const double frequency : {10.0, 20.0, 40.0, 100.0, 997.0, 4000.0, 15000.0})
            EXPECT_NEAR(ZEPKWeighting::responseInDecibels(design, frequency, other.rate),
                        ZEPKWeighting::responseInDecibels(table, frequency, 48000),
                        frequency < 40 ? 0.1 : other.tolerance)
                << other.rate << " Hz rate, " << frequency << " Hz";
    }
}

// The weighting's gain at 997 Hz is what makes a tone at -23 dBFS RMS read
// -23 LUFS (+0.691 dB, BS.1770's offset), within what the prototypes
// allow away from 48 kHz; DC is removed at every rate.
TEST(ZEPKWeighting, GainAtOneKilohertzAndAtDC)
{
    const struct
    {
        double rate, tolerance;
    } rates[] = {{44100, 0.01}, {48000, 0.01}, {96000, 0.03}, {192000, 0.05}};
    for (const auto &row : rates) {
        const ZEPKWeighting::Coefficients design = ZEPKWeighting::standardDesign(row.rate);
        EXPECT_NEAR(ZEPKWeighting::responseInDecibels(design, 997, row.rate), 0.691, row.tolerance) << row.rate;
        EXPECT_LT(ZEPKWeighting::responseInDecibels(design, 0.1, row.rate), -60.0) << row.rate;
    }
}
