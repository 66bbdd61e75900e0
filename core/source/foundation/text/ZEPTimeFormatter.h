#pragma once

#include "foundation/text/ZEPFormatter.h"

// The display formats of ZEPTimeFormatter (stored by their numbers).
enum ZEPTimeFormat : quint64
{
    ZEPTimeFormatSamples = 0,
    ZEPTimeFormatMilliseconds = 1,
    ZEPTimeFormatSeconds = 2,
    ZEPTimeFormatMinutesSecondsHundredths = 3,
    ZEPTimeFormatSMPTE30 = 4,
    ZEPTimeFormatSMPTE2997DropFrame = 5,
    ZEPTimeFormatSMPTE25 = 6,
    ZEPTimeFormatSMPTE24 = 7,
    ZEPTimeFormatHoursMinutesSecondsHundredths = 8,
    ZEPTimeFormatBarsBeats480 = 9,
    ZEPTimeFormatMillisecondsTenths = 10,
    ZEPTimeFormatSecondsMilliseconds = 11,
    ZEPTimeFormatMinutesSeconds = 12,
    ZEPTimeFormatMinutesSecondsMilliseconds = 13,
    ZEPTimeFormatHoursMinutesSeconds = 14,
    ZEPTimeFormatHoursMinutesSecondsMilliseconds = 15,
    ZEPTimeFormatBarsBeats960 = 16,
    ZEPTimeFormatCDMinutes = 17,
    ZEPTimeFormatBlocks28 = 18,
    ZEPTimeFormatCDHours = 19,
    ZEPTimeFormatMinutesSecondsTenths = 20,
    ZEPTimeFormatHoursMinutesSecondsTenths = 21,
    ZEPTimeFormatWords = 22,
    ZEPTimeFormatSMPTE23976 = 23,
};

/*
    A time in seconds shown in one of 24 formats (samples, milliseconds,
    seconds, m:ss and h:mm:ss with fractions, SMPTE timecode at 30, 29.97
    drop-frame, 25, 24 and 23.976 frames a second, CD frames, bars|beats|
    ticks, blocks of 28 samples, words) and typed text read back into
    seconds. A new formatter has every field 0: format 0 at sample rate 0
    shows every value as an empty text.

        ZEPTimeFormatter formatter;
        formatter.setFormat(ZEPTimeFormatMinutesSecondsHundredths);
        formatter.stringForObjectValue(75.5);            // "1:15.50"
        formatter.objectValueForString("-1:30");         // -90.0

    A negative time shows with a leading "-", and a text that starts with
    "-" reads as negative whatever its first field holds ("-0:30" is
    -30 s), so every text the formatter shows reads back.

    Parsing fails for the words format, for codes above 23, for the
    sample-based formats (0 and 18) at sample rate 0 and for bars texts
    that cannot be read (with a reason when one was asked for).
*/
class ZEPTimeFormatter : public ZEPFormatter
{
public:
    QString stringForObjectValue(const QVariant &value) const override;
    [[nodiscard]] bool getObjectValue(QVariant &value, const QString &string,
                                      QString *errorDescription = nullptr) const override;
    // True for an empty text and for texts of "0123456789.:;|-" only.
    bool isPartialStringValid(const QString &partialString, QString *newEditingString = nullptr,
                              QString *errorDescription = nullptr) const override;

    // The seconds one step of the current format's last field stands for.
    double unitLength() const noexcept;

    quint64 format() const noexcept { return format_; }
    void setFormat(quint64 format) noexcept { format_ = format; }
    // Bars and beats count from 1 (a position), not from 0 (a length).
    bool isPosition() const noexcept { return isPosition_; }
    void setIsPosition(bool isPosition) noexcept { isPosition_ = isPosition; }
    // Hz, for the sample-based formats 0 and 18.
    double sampleRate() const noexcept { return sampleRate_; }
    void setSampleRate(double sampleRate) noexcept { sampleRate_ = sampleRate; }
    // Beats per minute, for the bars formats 9 and 16.
    double tempo() const noexcept { return tempo_; }
    void setTempo(double tempo) noexcept { tempo_ = tempo; }
    // Beats per bar, for the bars formats.
    quint64 meterNumerator() const noexcept { return meterNumerator_; }
    void setMeterNumerator(quint64 numerator) noexcept { meterNumerator_ = numerator; }

private:
    QString composite(double seconds) const;
    QString timecode(double seconds) const;
    QString barsBeatsTicks(double seconds) const;
    QString blocks(double seconds) const;
    static QString words(double seconds);

    [[nodiscard]] bool parseBars(QVariant &value, const QString &text, QString *errorDescription) const;

    quint64 format_ = 0;
    bool isPosition_ = false;
    double sampleRate_ = 0.0;
    double tempo_ = 0.0;
    quint64 meterNumerator_ = 0;
};
