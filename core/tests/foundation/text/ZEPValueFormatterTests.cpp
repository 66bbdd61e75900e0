/*
 * Checks four formatters that turn a number into display text: gains in decibels, MIDI note names,
 * sample values in several notations, and rough phrases for the time remaining. Each test walks a
 * table of inputs and expected texts, and the decibel and note tests also read text back into
 * numbers. Settings such as format and units stay on the formatter between rows, so the loops set
 * them before each comparison.
 */
#include "foundation/text/ZEPBitDepthFormatter.h"
#include "foundation/text/ZEPDecibelFormatter.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "foundation/text/ZEPMIDINoteFormatter.h"
#include "foundation/text/ZEPTimeRemainingFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ZEPDecibelFormatter, ShowsGainsInDecibelsAndReadsThemBack)
{
    ZEPDecibelFormatter formatter;
    struct Case
    {
        // A QVariant, so that a row can also hold text that is no number; like NaN, it shows as
        // empty text.
        QVariant gain;
        bool units;
        QString text;
    } cases[] = {
        {1.0, true, "+0.0 dB"},    {0.5, true, "-6.0 dB"},          {2.0, false, "+6.0"},
        {0.0, true, "-\u221E dB"}, {0.0, false, "-\u221E"},         {-0.5, true, ""}, // no level for a negative gain
        {NAN, true, ""},           {QStringLiteral("x"), true, ""},
    };
    for (const auto &c : cases) {
        formatter.setShowUnits(c.units);
        EXPECT_EQ(formatter.stringForObjectValue(c.gain), c.text) << c.gain.toDouble();
    }
    EXPECT_TRUE(formatter.stringForObjectValue(QVariant()).isNull());

    // -6 dB is 10^(-6/20), about 0.501187.
    EXPECT_NEAR(formatter.objectValueForString("-6 dB").toDouble(), 0.501187, 1e-6);
    EXPECT_FLOAT_EQ(formatter.objectValueForString("+0.0 dB").toFloat(), 1.0f);
    EXPECT_EQ(formatter.objectValueForString("").toLongLong(), 0);
    // The infinity sign reads back as gain 0, the reverse of how 0 is shown.
    EXPECT_EQ(formatter.objectValueForString("-\u221E dB").toLongLong(), 0);
}

// Octaves start at -2, so a note is (octave + 2) * 12 plus its semitone: C3 is 5 * 12 = 60 and Bb3
// is 60 + 10 = 70. G9 would be 139 and is held to 127. A name without an octave counts in the
// lowest one, so A is 9.
TEST(ZEPMIDINoteFormatter, NamesNotesAndReadsNamesAndNumbers)
{
    ZEPMIDINoteFormatter formatter;
    const std::pair<int, const char *> shown[] = {{60, "C3"},  {0, "C-2"}, {127, "G8"},
                                                  {61, "C#3"}, {128, ""},  {-1, ""}};
    for (const auto &[note, text] : shown)
        EXPECT_EQ(formatter.stringForObjectValue(note), QString::fromUtf8(text)) << note;
    EXPECT_TRUE(formatter.stringForObjectValue(QVariant()).isNull());

    const std::pair<const char *, qint64> read[] = {
        {"Bb3", 70},
        {"c#-1", 13},
        {"G9", 127}, // names are held to the MIDI range
        {"60", 60},
        {"A", 9},
        {"C-2", 0},
        {"C3", 60},
        {"300", 300}, // a bare number is not held
        {"C99999999999999999999", 127},
    };
    for (const auto &[text, note] : read)
        EXPECT_EQ(formatter.objectValueForString(text).toLongLong(), note) << text;
    // Starts at 5 so that the null check proves the empty text cleared it.
    QVariant value = 5;
    EXPECT_TRUE(formatter.getObjectValue(value, ""));
    EXPECT_TRUE(value.isNull());

    // A name being typed is a letter of either case, at most one sharp or flat, at most one minus,
    // then digits.
    const std::pair<const char *, bool> partial[] = {{"", true},      {"#5", false}, {"C##", false},
                                                     {"C#-1", true},  {"Db", true},  {"Cbb", false},
                                                     {"C--1", false}, {"Cx", false}, {"g#10", true}};
    for (const auto &[text, valid] : partial)
        EXPECT_EQ(formatter.isPartialStringValid(text), valid) << text;
}

// The integer notations scale by the largest positive value: 0.5 * 32767 is 16383.5, which rounds
// to 16384, hex 4000. Negative samples show in two's complement, so -32767 is 8001. Decibels,
// percent and decimal show the magnitude without its sign.
TEST(ZEPBitDepthFormatter, ShowsSamplesInEachNotation)
{
    ZEPBitDepthFormatter formatter;
    struct Case
    {
        quint64 format;
        bool units;
        double sample;
        const char *text;
    } cases[] = {
        {ZEPBitDepthFormatDecibels, true, 0.5, "-6.02 dB"},
        {ZEPBitDepthFormatDecibels, false, -0.5, "-6.02"},
        {ZEPBitDepthFormatDecibels, true, 0.0, "-\u221E dB"},
        {ZEPBitDepthFormatPercent, true, 0.5, "50%"},
        {ZEPBitDepthFormatPercent, false, -0.125, "13"},
        {ZEPBitDepthFormatDecimal, true, -0.25, "0.25"},
        {ZEPBitDepthFormat8Bit, true, -1.0, "-127"},
        {ZEPBitDepthFormat8Bit, true, 0.5, "64"}, // 63.5 rounds away from zero
        {ZEPBitDepthFormat16BitHex, true, 0.5, "4000"},
        {ZEPBitDepthFormat16BitHex, true, -1.0, "8001"},
        {ZEPBitDepthFormat24BitHex, true, -1.0, "800001"},
        {ZEPBitDepthFormat24BitHex, true, 1.0, "7FFFFF"},
        {9, true, 0.5, ""},
    };
    for (const auto &c : cases) {
        formatter.setFormat(c.format);
        formatter.setShowUnits(c.units);
        EXPECT_EQ(formatter.stringForObjectValue(c.sample), QString::fromUtf8(c.text)) << c.format << " " << c.sample;
    }
    EXPECT_EQ(formatter.stringForObjectValue(NAN), "");
    EXPECT_TRUE(formatter.stringForObjectValue(QVariant()).isNull());
    EXPECT_FALSE(formatter.objectValueForString("4000").isValid()); // it does not parse
}

// Zero and the largest float and double all count as not yet known and give the calculating
// phrase. The lower bound of a range belongs to it: 2.9 is still about one second, 3.0 already
// about five.
TEST(ZEPTimeRemainingFormatter, PicksThePhraseOfEachRange)
{
    ZEPTimeRemainingFormatter formatter;
    // Fixed phrases are looked up by key, but the rows with a counted number spell out English and
    // need the English strings.
    const auto text = [](const char *key) { return ZEPLocalizedString(QString::fromLatin1(key)); };
    const std::pair<double, QString> cases[] = {
        {0.0, text("ZEPTimeRemainingFormatter_calculating")},
        {std::numeric_limits<double>::max(), text("ZEPTimeRemainingFormatter_calculating")},
        {double(std::numeric_limits<float>::max()), text("ZEPTimeRemainingFormatter_calculating")},
        {0.5, text("ZEPTimeRemainingFormatter_lessThanASecond")},
        {2.9, text("ZEPTimeRemainingFormatter_about1Second")},
        {3.0, text("ZEPTimeRemainingFormatter_about5Seconds")},
        {44.9, text("ZEPTimeRemainingFormatter_about30Seconds")},
        {89.0, text("ZEPTimeRemainingFormatter_about1Minute")},
        {100.0, "About 2 minutes"},
        {3600.0, text("ZEPTimeRemainingFormatter_about1Hour")},
        {7200.0, "About 2 hours"},
        {-5.0, "About 0 hours"}, // a negative time falls through to the hours
    };
    for (const auto &[seconds, phrase] : cases)
        EXPECT_EQ(formatter.stringForObjectValue(seconds), phrase) << seconds;
    // A phrase equal to its key would mean that the lookup found no entry.
    for (const char *key : {"ZEPTimeRemainingFormatter_minutes", "ZEPTimeRemainingFormatter_hours"})
        EXPECT_NE(text(key), QString::fromLatin1(key)); // the tables hold every phrase
}
