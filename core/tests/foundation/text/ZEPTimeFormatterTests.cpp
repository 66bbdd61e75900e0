/*
 * Checks ZEPTimeFormatter in both directions: seconds shown as text in the chosen format, and
 * typed text read back into seconds. A helper builds a configured formatter for each table row,
 * and the loops compare its result with the expected text or time. Further tests send shown texts
 * back through the reader, check what is refused and with which reason, and compare the unit
 * length that the round trip uses as its tolerance. Expected words and reasons come from the same
 * string tables as the formatter's own.
 */
#include "foundation/text/ZEPLocalizedString.h"
#include "foundation/text/ZEPTimeFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Rate, tempo and numerator default to 0, which stands for not set: a sample count then shows as
// empty text and bars show as "--". Rows whose format needs one of them must pass it.
ZEPTimeFormatter timeFormatterWith(quint64 format, double sampleRate = 0, double tempo = 0, quint64 numerator = 0,
                                   bool position = false)
{
    ZEPTimeFormatter formatter;
    formatter.setFormat(format);
    formatter.setSampleRate(sampleRate);
    formatter.setTempo(tempo);
    formatter.setMeterNumerator(numerator);
    formatter.setIsPosition(position);
    return formatter;
}

// Looks the word up by key, so the rows for the format in words hold whatever wording the tables
// contain.
QString timeWord(const char *key)
{
    return ZEPLocalizedString(QStringLiteral("ZEPTimeFormatter_textDescription_") + QString::fromLatin1(key));
}

} // namespace

// Times are cut to the format's unit, not rounded: 1.239 s shows as 1.23. For bars, 2.25 s at 120
// beats a minute is 4.5 beats, which in a meter of 4 is one bar, no whole beat and 240 of 480
// ticks. As a position, bars and beats count from 1, so the same time shows as 2|1|240.
TEST(ZEPTimeFormatter, ShowsEachFormat)
{
    // 3661.5 s is 1 h, 1 min and 1.5 s, so every field of an hours format is filled; its half
    // second is 15 frames at 30 a second and 37 whole frames at 75.
    const double hourMinuteSecondAndAHalf = 3661.5;
    struct Case
    {
        // The drop-frame rows add half a frame so that rounding in the division cannot tip the
        // count into a neighbouring frame. Frame 1800 is labelled 0:01:00;02, and ten minutes hold
        // 18000 - 9 * 2 = 17982 frames. For blocks, 341 samples are 12 * 28 + 5, hence 12;05.
        ZEPTimeFormatter formatter;
        double seconds;
        // The text expected for 1e300 stands for 4e18 seconds, which still fits a signed 64-bit
        // integer.
        QString text;
    } cases[] = {
        {timeFormatterWith(ZEPTimeFormatSamples, 48000), 0.5, "24000"},
        {timeFormatterWith(ZEPTimeFormatSamples, 0), 0.5, ""}, // no rate, no samples
        {timeFormatterWith(ZEPTimeFormatMilliseconds), 1.2345, "1234"},
        {timeFormatterWith(ZEPTimeFormatSeconds), 1.239, "1.23"},
        {timeFormatterWith(ZEPTimeFormatMinutesSecondsHundredths), 75.5, "1:15.50"},
        {timeFormatterWith(ZEPTimeFormatMinutesSecondsHundredths), -75.5, "-1:15.50"},
        {timeFormatterWith(ZEPTimeFormatSMPTE30), hourMinuteSecondAndAHalf, "1:01:01:15"},
        {timeFormatterWith(ZEPTimeFormatSMPTE2997DropFrame), 1799.5 / 29.97, "0:00:59;29"},
        {timeFormatterWith(ZEPTimeFormatSMPTE2997DropFrame), 1800.5 / 29.97, "0:01:00;02"}, // frames 0 and 1 skipped
        {timeFormatterWith(ZEPTimeFormatSMPTE2997DropFrame), 17982.5 / 29.97, "0:10:00;00"}, // not every tenth minute
        {timeFormatterWith(ZEPTimeFormatSMPTE25), 1.5, "0:00:01:12"},
        {timeFormatterWith(ZEPTimeFormatSMPTE24), 1.5, "0:00:01:12"},
        {timeFormatterWith(ZEPTimeFormatSMPTE23976), 60.0, "0:00:47;28"},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSecondsHundredths), hourMinuteSecondAndAHalf, "1:01:01.50"},
        {timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 4), 2.25, "1|0|240"},
        {timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 4, true), 2.25, "2|1|240"},
        {timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 4, true), 1.75, "1|4|240"},
        {timeFormatterWith(ZEPTimeFormatBarsBeats960, 0, 120, 4), 2.25, "1|0|480"},
        {timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 0, 4), 2.25, "--"},
        {timeFormatterWith(ZEPTimeFormatMillisecondsTenths), 0.01234, "12.3"},
        {timeFormatterWith(ZEPTimeFormatSecondsMilliseconds), 1.2345, "1.234"},
        {timeFormatterWith(ZEPTimeFormatMinutesSeconds), 59.9, "0:59"},
        {timeFormatterWith(ZEPTimeFormatMinutesSecondsMilliseconds), 61.25, "1:01.250"},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSeconds), hourMinuteSecondAndAHalf, "1:01:01"},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSecondsMilliseconds), 59.5, "0:00:59.500"},
        {timeFormatterWith(ZEPTimeFormatCDMinutes), 10.0 + 74.5 / 75.0, "00:10.74"},
        {timeFormatterWith(ZEPTimeFormatBlocks28, 44100), 341.0 / 44100.0, "12;05"},
        {timeFormatterWith(ZEPTimeFormatCDHours), hourMinuteSecondAndAHalf, "01:01:01.37"},
        {timeFormatterWith(ZEPTimeFormatMinutesSecondsTenths), 61.25, "1:01.2"},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSecondsTenths), -61.25, "-0:01:01.2"},
        {timeFormatterWith(ZEPTimeFormatWords), 30, "0 " + timeWord("minutes")},
        {timeFormatterWith(ZEPTimeFormatWords), 90, "1 " + timeWord("minute")},
        {timeFormatterWith(ZEPTimeFormatWords), 3630, "1 " + timeWord("hour")},
        {timeFormatterWith(ZEPTimeFormatWords), 7320,
         "2 " + timeWord("hours") + " " + timeWord("and") + " 2 " + timeWord("minutes")},
        {timeFormatterWith(24), 5.0, ""},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSeconds), std::numeric_limits<double>::quiet_NaN(), "0:00:00"},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSeconds), 1e300, "1111111111111111:06:40"}, // held, not overflowed
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.formatter.stringForObjectValue(c.seconds), c.text)
            << "format " << c.formatter.format() << " of " << c.seconds;
    // No value gives a null string, which QString tells apart from the empty text of a format that
    // has nothing to show.
    EXPECT_TRUE(ZEPTimeFormatter().stringForObjectValue(QVariant()).isNull());
}

// A leading minus applies to the whole time, so -1:00:30 is -(3600 + 30), and it must count even
// when the first field is 0, as in -0:30.00. The drop-frame label 1:00:00;02 is 108000 + 2 nominal
// frames less two skipped labels in each of 54 minutes, the six tenth minutes skipping none.
TEST(ZEPTimeFormatter, ReadsTypedTextsIntoSeconds)
{
    struct Case
    {
        ZEPTimeFormatter formatter;
        const char *text;
        double seconds;
    } cases[] = {
        {timeFormatterWith(ZEPTimeFormatSamples, 48000), "24000", 0.5},
        {timeFormatterWith(ZEPTimeFormatMilliseconds), "1500", 1.5},
        {timeFormatterWith(ZEPTimeFormatSeconds), "2.25", 2.25},
        {timeFormatterWith(ZEPTimeFormatMinutesSecondsHundredths), "1.02.50", 62.5}, // the first point is a colon
        {timeFormatterWith(ZEPTimeFormatMinutesSecondsHundredths), "-1:30", -90},
        {timeFormatterWith(ZEPTimeFormatMinutesSecondsHundredths), "-0:30.00", -30}, // as shown for -30 s
        {timeFormatterWith(ZEPTimeFormatMinutesSeconds), "45", 45},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSeconds), "1:01:01", 3661},
        {timeFormatterWith(ZEPTimeFormatHoursMinutesSeconds), "-1:00:30", -3630},
        {timeFormatterWith(ZEPTimeFormatSMPTE30), "1:01:01:15", 3661.5},
        {timeFormatterWith(ZEPTimeFormatSMPTE25), "0:00:01:12", 1.48},
        {timeFormatterWith(ZEPTimeFormatSMPTE2997DropFrame), "1:00:00;02", (108000 + 2 - 108) / 29.97},
        {timeFormatterWith(ZEPTimeFormatSMPTE2997DropFrame), "0:01:00;02", 1800 / 29.97},
        {timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 4, true), "2|1|240", 2.25},
        {timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 4), "1|0|240", 2.25},
        {timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 4), "-1|0|240", -2.25},
        {timeFormatterWith(ZEPTimeFormatBlocks28, 44100), "12;05", 341.0 / 44100.0},
        {timeFormatterWith(ZEPTimeFormatCDMinutes), "10.74", 10.0 + 74.0 / 75.0},
        {timeFormatterWith(ZEPTimeFormatCDHours), "-01:01:01.37", -(3661.0 + 37.0 / 75.0)},
    };
    for (const auto &c : cases) {
        // Fresh for each row, so a value left by the row before cannot pass for this one's.
        QVariant value;
        ASSERT_TRUE(c.formatter.getObjectValue(value, c.text)) << c.text;
        EXPECT_NEAR(value.toDouble(), c.seconds, 1e-9) << "format " << c.formatter.format() << " " << c.text;
    }
}

// Every text a composite or timecode format shows reads back to the time
// it stands for, to the format's unit.
TEST(ZEPTimeFormatter, ShownTextsReadBack)
{
    // These formats need no rate, tempo or meter, so the helper's defaults are enough to read them
    // back.
    for (quint64 format : {3u, 4u, 6u, 7u, 8u, 12u, 13u, 14u, 15u, 17u, 19u, 20u, 21u}) {
        const ZEPTimeFormatter formatter = timeFormatterWith(format);
        for (double seconds : {0.0, 0.26, 59.99, 61.5, -30.5, -3725.25, 7322.04}) {
            const QString text = formatter.stringForObjectValue(seconds);
            QVariant value;
            ASSERT_TRUE(formatter.getObjectValue(value, text)) << text.toStdString();
            // What lies below the unit is lost when shown: at 25 frames a second 1.5 s shows as
            // 0:00:01:12 and reads back as 1.48. The extra 1e-9 allows for floating-point
            // rounding.
            EXPECT_NEAR(value.toDouble(), seconds, formatter.unitLength() + 1e-9)
                << "format " << format << " shows " << text.toStdString();
        }
    }
}

TEST(ZEPTimeFormatter, RefusesWhatItCannotRead)
{
    QString reason;
    QVariant value;
    const ZEPTimeFormatter bars = timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 4);
    // Bars need all three fields, and "2|1" lacks the ticks.
    EXPECT_FALSE(bars.getObjectValue(value, "2|1", &reason));
    EXPECT_EQ(reason, ZEPLocalizedString("ZEPTimeFormatter_barsBeatsBadFormat"));
    // Here the text is well formed, but a numerator of 0 gives no bar length to convert with.
    EXPECT_FALSE(timeFormatterWith(ZEPTimeFormatBarsBeats480, 0, 120, 0).getObjectValue(value, "2|1|0", &reason));
    EXPECT_EQ(reason, ZEPLocalizedString("ZEPTimeFormatter_noTempoOrTimeSignature"));
    EXPECT_FALSE(bars.getObjectValue(value, "2|1")); // no reason asked for

    // The refusals above filled the reason, so it is emptied first to show that these two formats
    // refuse without giving one.
    reason.clear();
    for (quint64 format : {quint64(ZEPTimeFormatWords), quint64(24)})
        EXPECT_FALSE(timeFormatterWith(format).getObjectValue(value, "1:00", &reason));
    EXPECT_TRUE(reason.isEmpty());
    // At rate 0 a sample count is no time at all.
    EXPECT_FALSE(timeFormatterWith(ZEPTimeFormatSamples, 0).getObjectValue(value, "100"));
    // Blocks count samples too, so they need a rate just as a plain sample count does.
    EXPECT_FALSE(timeFormatterWith(ZEPTimeFormatBlocks28, 0).getObjectValue(value, "12;05"));

    const ZEPTimeFormatter formatter;
    EXPECT_TRUE(formatter.isPartialStringValid(""));
    // The text mixes the separators of several formats and still passes: while typing, only the
    // characters matter, not whether they form a time.
    EXPECT_TRUE(formatter.isPartialStringValid("-1:02;03.4|5"));
    EXPECT_FALSE(formatter.isPartialStringValid("1:0a"));
    // This call has no success flag, so an invalid QVariant marks the failure.
    EXPECT_FALSE(formatter.objectValueForString("x").isValid());
}

// A beat at 120 a minute lasts 0.5 s, so one of its 960 ticks is 0.5 / 960 s. The unit of the
// block format is the whole block of 28 samples, although its text also shows single samples. An
// unknown format falls back to one second.
TEST(ZEPTimeFormatter, UnitLengthFollowsTheFormat)
{
    const std::pair<ZEPTimeFormatter, double> cases[] = {
        {timeFormatterWith(ZEPTimeFormatSamples, 48000), 1.0 / 48000},
        {timeFormatterWith(ZEPTimeFormatSMPTE2997DropFrame), 1.0 / 29.97},
        {timeFormatterWith(ZEPTimeFormatBarsBeats960, 0, 120, 4), 60.0 / 120 / 960},
        {timeFormatterWith(ZEPTimeFormatBlocks28, 44100), 28.0 / 44100},
        {timeFormatterWith(ZEPTimeFormatCDHours), 1.0 / 75},
        {timeFormatterWith(ZEPTimeFormatWords), 1.0},
        {timeFormatterWith(99), 1.0},
    };
    for (const auto &[formatter, length] : cases)
        EXPECT_DOUBLE_EQ(formatter.unitLength(), length) << formatter.format();
}
