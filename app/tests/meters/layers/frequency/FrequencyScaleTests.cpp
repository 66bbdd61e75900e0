/*
 * Checks how the frequency scale picks its grid lines and writes them: the logarithmic, musical
 * and even line lists, the pixel snapping and the two label texts. The first two lists take a
 * lowest and a highest frequency and a plot width in points, and come back empty for a range or
 * width they cannot use. The tests call free functions directly and share no state.
 */
#include "meters/layers/frequency/FrequencyScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace FrequencyScale;

namespace {

// The tolerance is a thousandth of the frequency, 0.02 Hz at 20 and 20 Hz at 20000, so one helper
// serves the whole scale.
bool contains(const std::vector<float> &lines, float frequency)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](float line) { return std::abs(line - frequency) < 1e-3f * frequency; });
}

} // namespace

TEST(FrequencyScale, LogarithmicDecadesAndTheirCuts)
{
    const auto narrow = logarithmicFrequencies(20, 24000, 1000);
    for (float f : {20.0f, 30.0f, 90.0f, 100.0f, 200.0f, 900.0f, 1000.0f, 5000.0f, 10000.0f, 20000.0f})
        EXPECT_TRUE(contains(narrow, f)) << f;
    EXPECT_FALSE(contains(narrow, 110)) << "below about 1023 points nothing is cut";

    // The gap from 100 to 200 takes log10(2) / log10(1200), about 0.098, of the width: 98 points
    // at 1000, 108 at 1100. The gap from 200 to 300 has only about 63 points and stays whole, and
    // 1010 would need a second cut.
    const auto wide = logarithmicFrequencies(20, 24000, 1100);
    for (float f : {110.0f, 190.0f, 1100.0f, 1900.0f, 11000.0f, 19000.0f})
        EXPECT_TRUE(contains(wide, f)) << f;
    for (float f : {210.0f, 2100.0f, 1010.0f})
        EXPECT_FALSE(contains(wide, f)) << f;
}

TEST(FrequencyScale, LoopsStayBoundedOutsideTheUsableRange)
{
    EXPECT_TRUE(logarithmicFrequencies(0, 24000, 1000).empty());
    EXPECT_TRUE(logarithmicFrequencies(500, 500, 1000).empty());
    EXPECT_TRUE(logarithmicFrequencies(900, 100, 1000).empty());
    EXPECT_TRUE(logarithmicFrequencies(std::nan(""), 100, 1000).empty());
    EXPECT_TRUE(musicalFrequencies(-5, 100, 1000).empty());
    EXPECT_TRUE(musicalFrequencies(20, 24000, 0).empty());
    EXPECT_TRUE(evenFrequencies(std::numeric_limits<float>::infinity(), 10, true).empty());
    // A hair-thin range on a huge plot: every gap is wide, yet only gaps
    // in the range are cut, a few levels deep.
    const auto thin = logarithmicFrequencies(1000, 1000.01, 1e9);
    EXPECT_LT(thin.size(), 400u);
    const auto notes = musicalFrequencies(1, 384000, 1e-6);
    EXPECT_LT(notes.size(), 30u);
}

TEST(FrequencyScale, MusicalLinesStartOnAnA)
{
    // The first A need not be the next one above the minimum: 1000 starts at 880 and 850 at 440,
    // both below it, while 230 starts at 440, not 220.
    struct Case
    {
        double minimum;
        float first;
    } cases[] = {{20, 27.5f}, {300, 440}, {1000, 880}, {230, 440}, {850, 440}};
    for (const Case &c : cases) {
        const auto lines = musicalFrequencies(c.minimum, 24000, 600);
        ASSERT_FALSE(lines.empty()) << c.minimum;
        EXPECT_FLOAT_EQ(lines.front(), c.first) << c.minimum;
    }
    const auto lines = musicalFrequencies(20, 24000, 614);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NEAR(lines[1], 34.65f, 0.01f) << "four semitones a step";
    EXPECT_NEAR(lines[2], 43.65f, 0.01f);
    EXPECT_NEAR(lines[3], 55.0f, 0.01f);
    EXPECT_LT(lines.back(), 24000.0f);
}

TEST(FrequencyScale, Texts)
{
    // Notes are the nearest semitone, with octave 0 starting at the C of 261.63 Hz, so 440 is A0
    // and 220 is A-1. At 10 Hz the note text is empty.
    struct Case
    {
        float frequency;
        const char *frequencyText;
        const char *noteText;
    } cases[] = {{100, "100", "G-2"},  {1000, "1.0k", "B1"},    {1170, "1.2k", "D2"},   {12500, "12.5k", "G5"},
                 {31.5f, "32", "B-4"}, {440, "440", "A0"},      {523.25f, "523", "C1"}, {220, "220", "A-1"},
                 {27.5f, "28", "A-4"}, {311.13f, "311", "Eb0"}, {329.63f, "330", "E0"}, {261.63f, "262", "C0"},
                 {10, "10", ""}};
    for (const Case &c : cases) {
        EXPECT_EQ(frequencyText(c.frequency), QLatin1String(c.frequencyText)) << c.frequency;
        EXPECT_EQ(noteText(c.frequency), QLatin1String(c.noteText)) << c.frequency;
    }
}

TEST(FrequencyScale, EvenLinesSnapsAndSpacing)
{
    const auto lines = evenFrequencies(200, 10, false);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.back(), 190.0f) << "no line on the right edge";
    EXPECT_EQ(evenFrequencies(200, 10, true).size(), 21u) << "a label on it";
    // Half a device pixel past the whole point 10: 10 + 0.5 / 2 = 10.25 at scale 2, 10 + 0.5 at
    // scale 1.
    EXPECT_DOUBLE_EQ(snapped(10.7, 2), 10.25);
    EXPECT_DOUBLE_EQ(snapped(10.7, 1), 10.5);
}
