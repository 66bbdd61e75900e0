#pragma once

/*
    One note's pitch and level, as a client hands it to a note performer:
    `semitone` as a MIDI note number (69 plays 440 Hz; fractions allowed),
    `level` in dB relative to full scale. A plain value.
*/
class ZEPMusicalNote
{
public:
    ZEPMusicalNote() = default;
    ZEPMusicalNote(float semitone, float level) noexcept : semitone_(semitone), level_(level) {}

    float semitone() const noexcept { return semitone_; }
    void setSemitone(float semitone) noexcept { semitone_ = semitone; }
    float level() const noexcept { return level_; }
    void setLevel(float level) noexcept { level_ = level; }

    // The note's frequency: 440 Hz x 2^((semitone + transpose - 69) / 12).
    double frequency(float transpose = 0) const noexcept;

private:
    float semitone_ = 0;
    float level_ = 0;
};
