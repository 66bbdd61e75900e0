/*
 * Turns MIDI note numbers into note names and reads typed names or numbers back. Both directions
 * count semitones in groups of twelve and shift the octave by two, so the arithmetic of one must
 * mirror the other. The check made while typing is separate and narrower: it refuses a bare
 * number, which the parser accepts.
 */
#include "foundation/text/ZEPMIDINoteFormatter.h"

#include "foundation/text/ZEPFormat.h"

#include <algorithm>

namespace {

const QString midiNoteLetters = QStringLiteral("ABCDEFGabcdefg");
const QString midiNoteNameCharacters = QStringLiteral("ABCDEFGabcdefg#");
const QString midiNoteFollowingCharacters = QStringLiteral("#b0123456789-");

int midiPitchClass(QChar letter)
{
    switch (letter.toUpper().unicode()) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
        return 11;
    default:
        return 0;
    }
}

} // namespace

QString ZEPMIDINoteFormatter::stringForObjectValue(const QVariant &value) const
{
    if (value.isNull())
        return {};
    const std::optional<double> number = numberValue(value);
    // The negated test also rejects NaN, for which the comparisons are false. 128 itself is shut
    // out, but fractions are cut, so 127.9 still shows as note 127, "G8".
    if (!number || !(*number >= 0.0 && *number < 128.0))
        return QStringLiteral("");
    static const char *const names[] = {"C%ld",  "C#%ld", "D%ld",  "D#%ld", "E%ld",  "F%ld",
                                        "F#%ld", "G%ld",  "G#%ld", "A%ld",  "A#%ld", "B%ld"};
    const qint64 note = qint64(*number);
    return ZEPStringWithFormat(QString::fromLatin1(names[note % 12]), note / 12 - 2);
}

bool ZEPMIDINoteFormatter::getObjectValue(QVariant &value, const QString &string, QString *) const
{
    if (string.isEmpty()) {
        value = QVariant();
        return true;
    }
    const bool hasNoteName =
        std::any_of(string.begin(), string.end(), [](QChar c) { return midiNoteNameCharacters.contains(c); });
    if (!hasNoteName) {
        value = leadingInteger(string);
        return true;
    }
    qint64 pitch = midiPitchClass(string.at(0));
    if (string.size() > 1) {
        if (string.at(1) == QLatin1Char('#'))
            pitch += 1;
        else if (string.at(1) == QLatin1Char('b'))
            pitch -= 1;
    }
    // Skips the letter and its accidental; "b" is among the note letters, so "Bb3" leaves "3".
    qsizetype rest = 0;
    while (rest < string.size() && midiNoteNameCharacters.contains(string.at(rest)))
        ++rest;
    const QString octave = string.mid(rest);
    const bool hasOctave = !octave.isEmpty()
                           && (octave.at(0).isDigit()
                               || (octave.at(0) == QLatin1Char('-') && octave.size() > 1 && octave.at(1).isDigit()));
    // The clamp keeps the multiplication from overflowing on a huge octave. "Bb3" gives 10 + 36 +
    // 24 = 70, while "A" without an octave stays 9.
    const qint64 note = hasOctave ? pitch + 12 * std::clamp<qint64>(leadingInteger(octave), -100, 100) + 24 : pitch;
    value = std::clamp<qint64>(note, 0, 127);
    return true;
}

bool ZEPMIDINoteFormatter::isPartialStringValid(const QString &partialString, QString *, QString *) const
{
    if (partialString.isEmpty())
        return true;
    if (!midiNoteLetters.contains(partialString.at(0)))
        return false;
    // Counting starts after the first letter, so the "b" that names the note in "bb3" is not taken
    // for a flat.
    int flats = 0, minuses = 0, sharps = 0;
    for (qsizetype i = 1; i < partialString.size(); ++i) {
        const QChar c = partialString.at(i);
        if (!midiNoteFollowingCharacters.contains(c))
            return false;
        flats += c == QLatin1Char('b');
        minuses += c == QLatin1Char('-');
        sharps += c == QLatin1Char('#');
    }
    return flats <= 1 && minuses <= 1 && sharps <= 1;
}
