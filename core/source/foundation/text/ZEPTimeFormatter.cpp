/*
 * Shows a time in seconds in the format the object is set to and reads typed text back into
 * seconds. Display prints a plain number, or cuts the time to whole units of its smallest field
 * and splits those by a layout table or a special case. Parsing takes the sign once, reads the
 * fields as magnitudes, mostly counted from the right, and joins them. Sample rate, tempo, meter
 * and position must be set before a format that depends on them is used.
 */
#include "foundation/text/ZEPTimeFormatter.h"

#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <cmath>

namespace {

// A count of whole units for display; held well inside the 64-bit range so
// that no conversion overflows (a time that is no number counts 0).
qint64 timeWholeUnits(double units)
{
    constexpr double largest = 4.0e18;
    if (!(units > 0.0))
        return 0;
    // Compared before the cast, because converting a double beyond the 64-bit range is undefined.
    // Flooring means a unit shows only once it is complete: 99.9 gives 99.
    return units >= largest ? qint64(largest) : qint64(std::floor(units));
}

QString timeSign(double seconds)
{
    // The sign follows the time itself, not the digits shown, so -0.4 s in minutes and seconds
    // reads "-0:00".
    return seconds < 0.0 ? QStringLiteral("-") : QStringLiteral("");
}

// How composite() splits and prints one format. The placeholders in `format` must match the other
// two members: sign, hours if `hours` is set, minutes, seconds, and a last field if `count` is
// above 1.
struct TimeCompositeLayout
{
    qint64 count; // units of the last field per second
    bool hours;
    const char *format;
};

std::optional<TimeCompositeLayout> timeCompositeLayout(quint64 format)
{
    switch (format) {
    case ZEPTimeFormatMinutesSecondsHundredths:
        return TimeCompositeLayout{100, false, "%@%qi:%02qi.%02qi"};
    case ZEPTimeFormatHoursMinutesSecondsHundredths:
        return TimeCompositeLayout{100, true, "%@%qi:%02qi:%02qi.%02qi"};
    case ZEPTimeFormatMinutesSeconds:
        return TimeCompositeLayout{1, false, "%@%qi:%02qi"};
    case ZEPTimeFormatMinutesSecondsMilliseconds:
        return TimeCompositeLayout{1000, false, "%@%qi:%02qi.%03qi"};
    case ZEPTimeFormatHoursMinutesSeconds:
        return TimeCompositeLayout{1, true, "%@%qi:%02qi:%02qi"};
    case ZEPTimeFormatHoursMinutesSecondsMilliseconds:
        return TimeCompositeLayout{1000, true, "%@%qi:%02qi:%02qi.%03qi"};
    case ZEPTimeFormatCDMinutes:
        return TimeCompositeLayout{75, false, "%@%02qi:%02qi.%02qi"};
    case ZEPTimeFormatCDHours:
        return TimeCompositeLayout{75, true, "%@%02qi:%02qi:%02qi.%02qi"};
    case ZEPTimeFormatMinutesSecondsTenths:
        return TimeCompositeLayout{10, false, "%@%qi:%02qi.%qi"};
    case ZEPTimeFormatHoursMinutesSecondsTenths:
        return TimeCompositeLayout{10, true, "%@%qi:%02qi:%02qi.%qi"};
    default:
        return std::nullopt;
    }
}

// Nominal frames a second, true frame rate and separator of a timecode.
struct TimeTimecodeLayout
{
    qint64 nominal;
    double rate;
    bool semicolon;
};

std::optional<TimeTimecodeLayout> timeTimecodeLayout(quint64 format)
{
    switch (format) {
    case ZEPTimeFormatSMPTE30:
        return TimeTimecodeLayout{30, 30.0, false};
    case ZEPTimeFormatSMPTE2997DropFrame:
        return TimeTimecodeLayout{30, 29.97, true};
    case ZEPTimeFormatSMPTE25:
        return TimeTimecodeLayout{25, 25.0, false};
    case ZEPTimeFormatSMPTE24:
        return TimeTimecodeLayout{24, 24.0, false};
    case ZEPTimeFormatSMPTE23976:
        return TimeTimecodeLayout{30, 23.976, true};
    default:
        return std::nullopt;
    }
}

qint64 timeBarsTicksPerBeat(quint64 format)
{
    return format == ZEPTimeFormatBarsBeats960 ? 960 : 480;
}

// The typed text's fields: every "." but the last and every ";" become ":".
QStringList timeFields(const QString &text)
{
    QString normalised = text;
    // The last point is kept because it may start a decimal fraction: "1.15.50" becomes the fields
    // "1" and "15.50".
    const qsizetype lastPoint = normalised.lastIndexOf(QLatin1Char('.'));
    for (qsizetype i = 0; i < normalised.size(); ++i) {
        const QChar c = normalised.at(i);
        if ((c == QLatin1Char('.') && i != lastPoint) || c == QLatin1Char(';'))
            normalised[i] = QLatin1Char(':');
    }
    return normalised.split(QLatin1Char(':'));
}

qint64 timeFieldInteger(const QString &field)
{
    const QByteArray bytes = field.toUtf8();
    // Reads the leading digits and drops the sign, which the callers apply to the whole time; an
    // empty field gives 0.
    return qint64(std::llabs(std::strtoll(bytes.constData(), nullptr, 10)));
}

double timeFieldDecimal(const QString &field)
{
    const QByteArray bytes = field.toUtf8();
    return std::fabs(std::strtod(bytes.constData(), nullptr));
}

// The field counted from the end (1 = the last), or 0 when there are fewer.
qint64 timeFieldFromEnd(const QStringList &fields, qsizetype fromEnd)
{
    // Counting from the end lets leading fields be left out, so "30" is 0 minutes and 30 seconds.
    return fields.size() >= fromEnd ? timeFieldInteger(fields.at(fields.size() - fromEnd)) : 0;
}

// Frames of a drop-frame label at 29.97 counted on the nominal 30 a second.
double timeDropFrameFrames(qint64 hours, qint64 minutes, qint64 seconds, double frames)
{
    // Two frame numbers are skipped each minute but every tenth.
    const qint64 totalMinutes = 60 * hours + minutes;
    // At 0:10:00;00 this is 2 * (10 - 1) = 18, leaving 18000 - 18 = 17982 real frames, the figure
    // timecode() divides by.
    const qint64 skipped = 2 * (totalMinutes - totalMinutes / 10);
    return 108000.0 * double(hours) + 1800.0 * double(minutes) + 30.0 * double(seconds) + frames - double(skipped);
}

} // namespace

// A null value gives a null text, a value that is not a number an empty one. Formats without a
// case of their own are looked up in the composite table, then in the timecode table.
QString ZEPTimeFormatter::stringForObjectValue(const QVariant &value) const
{
    if (value.isNull())
        return {};
    const std::optional<double> number = numberValue(value);
    if (!number)
        return QStringLiteral("");
    const double seconds = *number;
    switch (format_) {
    case ZEPTimeFormatSamples:
        return sampleRate_ == 0.0 ? QStringLiteral("") : ZEPStringWithFormat("%.0f", seconds * sampleRate_);
    case ZEPTimeFormatMilliseconds:
        return ZEPStringWithFormat("%.0f", std::floor(seconds * 1000.0));
    case ZEPTimeFormatSeconds:
        // Flooring first stops the printing from rounding up: 1.999 shows 1.99. It goes downwards
        // for negative times too, so -1.991 shows -2.00, whereas the composite formats cut towards
        // zero.
        return ZEPStringWithFormat("%.2f", std::floor(seconds * 100.0) / 100.0);
    case ZEPTimeFormatMillisecondsTenths:
        return ZEPStringWithFormat("%.1f", std::floor(seconds * 10000.0) / 10.0);
    case ZEPTimeFormatSecondsMilliseconds:
        return ZEPStringWithFormat("%.3f", std::floor(seconds * 1000.0) / 1000.0);
    case ZEPTimeFormatBarsBeats480:
    case ZEPTimeFormatBarsBeats960:
        return barsBeatsTicks(seconds);
    case ZEPTimeFormatBlocks28:
        return blocks(seconds);
    case ZEPTimeFormatWords:
        return words(seconds);
    default:
        break;
    }
    if (timeCompositeLayout(format_))
        return composite(seconds);
    if (timeTimecodeLayout(format_))
        return timecode(seconds);
    return QStringLiteral("");
}

// Counts the time in units of the last field and peels off the larger fields by integer division,
// so the seconds cannot show 60. With hundredths, 3725.25 s is 372525 units: 1 hour leaves 12525,
// 2 minutes leave 525, hence "1:02:05.25". Call it only for a format with a composite layout, as
// the lookup is dereferenced unchecked.
QString ZEPTimeFormatter::composite(double seconds) const
{
    const TimeCompositeLayout layout = *timeCompositeLayout(format_);
    qint64 rest = timeWholeUnits(std::fabs(seconds) * double(layout.count));
    // Without an hours field the minutes simply run on: 3725 s shows as "62:05".
    const qint64 hours = layout.hours ? rest / (3600 * layout.count) : 0;
    rest -= hours * 3600 * layout.count;
    const qint64 minutes = rest / (60 * layout.count);
    rest -= minutes * 60 * layout.count;
    const qint64 wholeSeconds = rest / layout.count;
    const qint64 last = rest - wholeSeconds * layout.count;
    const QString format = QString::fromLatin1(layout.format);
    const QString sign = timeSign(seconds);
    if (layout.count == 1)
        return layout.hours ? ZEPStringWithFormat(format, sign, hours, minutes, wholeSeconds)
                            : ZEPStringWithFormat(format, sign, minutes, wholeSeconds);
    return layout.hours ? ZEPStringWithFormat(format, sign, hours, minutes, wholeSeconds, last)
                        : ZEPStringWithFormat(format, sign, minutes, wholeSeconds, last);
}

QString ZEPTimeFormatter::timecode(double seconds) const
{
    const TimeTimecodeLayout layout = *timeTimecodeLayout(format_);
    qint64 frames = timeWholeUnits(std::fabs(seconds) * layout.rate);
    if (format_ == ZEPTimeFormatSMPTE2997DropFrame) {
        // Two frame numbers are skipped every minute but every tenth.
        const qint64 tenMinutes = frames / 17982;
        const qint64 rest = frames % 17982;
        // Turns the real count into a label number. The first minute of each ten skips nothing:
        // frame 1799 stays 1799 ("0:00:59;29"), while 1800 gives 1798 / 1798 = 1 and becomes 1802
        // ("0:01:00;02"). For a rest of 0 or 1 the division truncates to 0.
        frames += 18 * tenMinutes + 2 * ((rest - 2) / 1798);
    }
    const qint64 n = layout.nominal;
    const qint64 hours = frames / (3600 * n);
    frames -= hours * 3600 * n;
    const qint64 minutes = frames / (60 * n);
    frames -= minutes * 60 * n;
    const qint64 wholeSeconds = frames / n;
    frames -= wholeSeconds * n;
    return ZEPStringWithFormat("%@%qi:%02qi:%02qi%@%02qi", timeSign(seconds), hours, minutes, wholeSeconds,
                               layout.semicolon ? QStringLiteral(";") : QStringLiteral(":"), frames);
}

// Worked in whole ticks. At 120 beats a minute, 4 beats a bar and 480 ticks a beat, 3.25 s is 3120
// ticks: one bar of 1920, two beats of 480 and 240 over. As a length that is "1|2|240", as a
// position "2|3|240".
QString ZEPTimeFormatter::barsBeatsTicks(double seconds) const
{
    if (tempo_ == 0.0 || meterNumerator_ == 0)
        return QStringLiteral("--");
    const qint64 perBeat = timeBarsTicksPerBeat(format_);
    qint64 ticks = timeWholeUnits(double(perBeat) * tempo_ * std::fabs(seconds) / 60.0);
    // The cap on the meter keeps the product with up to 960 ticks within 64 bits.
    const qint64 barLength = perBeat * qint64(std::min<quint64>(meterNumerator_, 1u << 30));
    const qint64 bars0 = barLength > 0 ? ticks / barLength : 0;
    ticks -= bars0 * barLength;
    qint64 beats = ticks / perBeat;
    ticks -= beats * perBeat;
    qint64 bars = bars0;
    if (isPosition_) {
        beats += 1;
        bars += 1;
        if (beats > qint64(meterNumerator_)) {
            bars += 1;
            beats = 1;
        }
    }
    return ZEPStringWithFormat("%@%qi|%qi|%03qi", timeSign(seconds), bars, beats, ticks);
}

QString ZEPTimeFormatter::blocks(double seconds) const
{
    // Rounded before the floor, so that a time made by dividing a sample count by the rate lands
    // on the same sample despite floating-point error. Sample 100 shows as "3;16".
    const qint64 samples = timeWholeUnits(std::round(std::fabs(seconds) * sampleRate_));
    return ZEPStringWithFormat("%@%qi;%02qi", timeSign(seconds), samples / 28, samples % 28);
}

// Names whole hours and minutes and drops the seconds, so a time under a minute gives 0 with the
// plural word. Singular or plural follows the whole count: 119 s is still one minute.
QString ZEPTimeFormatter::words(double seconds)
{
    const qint64 s = timeWholeUnits(std::fabs(seconds));
    const QString sign = timeSign(seconds);
    const auto word = [](const char *key) {
        return ZEPLocalizedString(QStringLiteral("ZEPTimeFormatter_textDescription_") + QString::fromLatin1(key));
    };
    const QString minuteWord = word("minute"), minutesWord = word("minutes");
    if (s < 60)
        return ZEPStringWithFormat("%@%@ %@", sign, qint64(0), minutesWord);
    if (s < 3600)
        return ZEPStringWithFormat("%@%@ %@", sign, s / 60, s < 120 ? minuteWord : minutesWord);
    const QString hourWord = s < 7200 ? word("hour") : word("hours");
    // Less than a minute past the hour leaves out the minutes: 7230 s is just 2 hours.
    if (s % 3600 < 60)
        return ZEPStringWithFormat("%@%@ %@", sign, s / 3600, hourWord);
    const qint64 rest = s % 3600;
    return ZEPStringWithFormat("%@%@ %@ %@ %@ %@", sign, s / 3600, hourWord, word("and"), rest / 60,
                               rest < 120 ? minuteWord : minutesWord);
}

// Reads the text by the current format and writes `value` only on success. Formats shown as one
// plain number read the trimmed text with its sign; the others take the sign from the front and
// multiply it in at the end, because a first field of "-0" would lose it.
bool ZEPTimeFormatter::getObjectValue(QVariant &value, const QString &string, QString *errorDescription) const
{
    const QString text = string.trimmed();
    const double sign = text.startsWith(QLatin1Char('-')) ? -1.0 : 1.0;
    const QStringList fields = timeFields(text);
    const double last = fields.isEmpty() ? 0.0 : timeFieldDecimal(fields.last());
    double seconds = 0.0;
    switch (format_) {
    case ZEPTimeFormatSamples:
        // A rate of 0 would make every text infinitely long.
        if (!(sampleRate_ > 0.0))
            return false;
        seconds = leadingDouble(text) / sampleRate_;
        break;
    case ZEPTimeFormatMilliseconds:
    case ZEPTimeFormatMillisecondsTenths:
        seconds = leadingDouble(text) / 1000.0;
        break;
    case ZEPTimeFormatSeconds:
    case ZEPTimeFormatSecondsMilliseconds:
        seconds = leadingDouble(text);
        break;
    case ZEPTimeFormatMinutesSecondsHundredths:
    case ZEPTimeFormatMinutesSeconds:
    case ZEPTimeFormatMinutesSecondsMilliseconds:
    case ZEPTimeFormatMinutesSecondsTenths:
        seconds = sign * (60.0 * double(timeFieldFromEnd(fields, 2)) + last);
        break;
    case ZEPTimeFormatHoursMinutesSecondsHundredths:
    case ZEPTimeFormatHoursMinutesSeconds:
    case ZEPTimeFormatHoursMinutesSecondsMilliseconds:
    case ZEPTimeFormatHoursMinutesSecondsTenths:
        seconds =
            sign * (3600.0 * double(timeFieldFromEnd(fields, 3)) + 60.0 * double(timeFieldFromEnd(fields, 2)) + last);
        break;
    case ZEPTimeFormatSMPTE30:
    case ZEPTimeFormatSMPTE25:
    case ZEPTimeFormatSMPTE24: {
        const double rate = double(timeTimecodeLayout(format_)->nominal);
        // The fields are summed as frames and then divided by the rate: "0:00:01:15" at 30 is (30
        // + 15) / 30 = 1.5 s.
        seconds =
            sign
            * (3600.0 * rate * double(timeFieldFromEnd(fields, 4)) + 60.0 * rate * double(timeFieldFromEnd(fields, 3))
               + rate * double(timeFieldFromEnd(fields, 2)) + last)
            / rate;
        break;
    }
    case ZEPTimeFormatSMPTE2997DropFrame:
    case ZEPTimeFormatSMPTE23976:
        // The label is first turned back into real frames. At 29.97, "0:10:00;00" is 17982 frames,
        // and dividing by the true rate gives 600 s.
        seconds = sign
                  * timeDropFrameFrames(timeFieldFromEnd(fields, 4), timeFieldFromEnd(fields, 3),
                                        timeFieldFromEnd(fields, 2), last)
                  / timeTimecodeLayout(format_)->rate;
        break;
    case ZEPTimeFormatBarsBeats480:
    case ZEPTimeFormatBarsBeats960:
        return parseBars(value, text, errorDescription);
    case ZEPTimeFormatCDMinutes:
    case ZEPTimeFormatCDHours: {
        // The two digits after the point are CD frames: ".74" is 74/75 s.
        const double whole = std::trunc(last);
        // Dividing the fraction by 0.75 makes 75 frames one second. Both digits matter: ".05" is 5
        // frames, but ".5" is 50.
        seconds = sign
                  * (3600.0 * double(timeFieldFromEnd(fields, 3)) + 60.0 * double(timeFieldFromEnd(fields, 2)) + whole
                     + (last - whole) / 0.75);
        break;
    }
    case ZEPTimeFormatBlocks28: {
        if (!(sampleRate_ > 0.0))
            return false;
        // Here the fields are taken from the front, so a lone number counts blocks: "3;16" is 3 *
        // 28 + 16 = 100 samples, and "3" is 84.
        const qint64 whole = fields.isEmpty() ? 0 : timeFieldInteger(fields.at(0));
        const qint64 rest = fields.size() > 1 ? timeFieldInteger(fields.at(1)) : 0;
        seconds = sign * (28.0 * double(whole) + double(rest)) / sampleRate_;
        break;
    }
    default:
        return false;
    }
    value = seconds;
    return true;
}

// Inverse of barsBeatsTicks(). At 120 beats a minute, 4 a bar and 480 ticks a beat, the position
// "2|3|240" becomes 1 bar, 2 beats and 240 ticks: 2 + 1 + 0.25 = 3.25 s. A text without exactly
// three fields is refused and leaves `value` alone.
bool ZEPTimeFormatter::parseBars(QVariant &value, const QString &text, QString *errorDescription) const
{
    if (tempo_ == 0.0 || meterNumerator_ == 0) {
        if (errorDescription)
            *errorDescription = ZEPLocalizedString(QStringLiteral("ZEPTimeFormatter_noTempoOrTimeSignature"));
        return false;
    }
    QString normalised = text;
    normalised.replace(QLatin1Char(';'), QLatin1Char(':'));
    const QStringList pieces = normalised.split(QLatin1Char('|'));
    if (pieces.size() != 3) {
        if (errorDescription)
            *errorDescription = ZEPLocalizedString(QStringLiteral("ZEPTimeFormatter_barsBeatsBadFormat"));
        return false;
    }
    const double sign = text.startsWith(QLatin1Char('-')) ? -1.0 : 1.0;
    double bars = double(timeFieldInteger(pieces.at(0)));
    double beats = double(timeFieldInteger(pieces.at(1)));
    const double ticks = timeFieldDecimal(pieces.at(2));
    if (isPosition_) {
        bars -= 1.0;
        beats -= 1.0;
    }
    const double beat = 60.0 / tempo_;
    const double perBeat = double(timeBarsTicksPerBeat(format_));
    value = sign * (double(meterNumerator_) * beat * bars + ticks * beat / perBeat + beats * beat);
    return true;
}

bool ZEPTimeFormatter::isPartialStringValid(const QString &partialString, QString *, QString *) const
{
    // The characters are checked, not their order or the format in use: "::" passes here, and
    // getObjectValue() decides what a finished text means.
    static const QString allowed = QStringLiteral("0123456789.:;|-");
    for (QChar c : partialString)
        if (!allowed.contains(c))
            return false;
    return true;
}

// A new format needs its case here, or it falls back to 1 second. The bars formats divide a beat
// by its ticks: at 120 beats a minute and 480 ticks, 0.5 / 480 is about 0.00104 s.
double ZEPTimeFormatter::unitLength() const noexcept
{
    switch (format_) {
    case ZEPTimeFormatSamples:
        return 1.0 / sampleRate_;
    case ZEPTimeFormatMilliseconds:
    case ZEPTimeFormatSecondsMilliseconds:
    case ZEPTimeFormatMinutesSecondsMilliseconds:
    case ZEPTimeFormatHoursMinutesSecondsMilliseconds:
        return 0.001;
    case ZEPTimeFormatSeconds:
    case ZEPTimeFormatMinutesSecondsHundredths:
    case ZEPTimeFormatHoursMinutesSecondsHundredths:
        return 0.01;
    case ZEPTimeFormatSMPTE30:
        return 1.0 / 30.0;
    case ZEPTimeFormatSMPTE2997DropFrame:
        return 1.0 / 29.97;
    case ZEPTimeFormatSMPTE25:
        return 0.04;
    case ZEPTimeFormatSMPTE24:
        return 1.0 / 24.0;
    case ZEPTimeFormatBarsBeats480:
        return 60.0 / tempo_ / 480.0;
    case ZEPTimeFormatMillisecondsTenths:
        return 1.0 / 10000.0;
    case ZEPTimeFormatMinutesSeconds:
    case ZEPTimeFormatHoursMinutesSeconds:
    case ZEPTimeFormatWords:
        return 1.0;
    case ZEPTimeFormatBarsBeats960:
        return 60.0 / tempo_ / 960.0;
    case ZEPTimeFormatCDMinutes:
    case ZEPTimeFormatCDHours:
        return 1.0 / 75.0;
    case ZEPTimeFormatBlocks28:
        return 28.0 / sampleRate_;
    case ZEPTimeFormatMinutesSecondsTenths:
    case ZEPTimeFormatHoursMinutesSecondsTenths:
        return 0.1;
    case ZEPTimeFormatSMPTE23976:
        return 1.0 / 23.976;
    default:
        return 1.0;
    }
}
