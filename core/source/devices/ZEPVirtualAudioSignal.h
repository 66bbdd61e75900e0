#pragma once

#include <QtGlobal>

class ZEPAudioIOBlock;

/*
    The test signals a virtual input device plays, the same on every
    channel:

    - Silence: every sample 0.
    - Sine: 1000 Hz with peak 0.1, that is -20 dBFS (RMS 0.0707), starting
      at phase 0 when the device starts. Its frequency may be set apart
      for the first channel and the others (`setSineFrequencies`, a test
      hook): the phase between them then turns by their difference a
      second.
    - Pink: pink noise (power falling 3 dB per octave) made by Paul Kellet's
      refined filter (seven one-pole sections, within 0.05 dB of the ideal
      slope above 9.2 Hz at 44.1 kHz) over uniform white noise from a
      fixed-seed xorshift generator, scaled to about -20 dBFS RMS.
      Repeatable: the same sequence after every start.
    - Loopback: what the virtual output device played, one block later (the
      input reads a ring the output writes; see ZEPVirtualAudioBackend).

    The generator renders one block at a time into a prepared block. It
    allocates nothing; it belongs to one I/O thread.
*/
class ZEPVirtualAudioSignal
{
public:
    enum class Kind
    {
        Silence,
        Sine,
        Pink,
        Loopback
    };

    static constexpr double sineFrequency = 1000.0;
    static constexpr double sinePeak = 0.1;

    // Starts the signal afresh (phase 0, the noise's first sample).
    void reset() noexcept;

    // The sine's frequency on the first channel and on the others, in Hz,
    // from the next sample on (both `sineFrequency` unless set).
    void setSineFrequencies(double firstChannel, double otherChannels) noexcept
    {
        frequencies_[0] = firstChannel;
        frequencies_[1] = otherChannels;
    }

    // Writes the block's frame count of the signal at `sampleRate` into
    // every channel of the block. Loopback is not made here: it writes
    // silence.
    void render(Kind kind, double sampleRate, ZEPAudioIOBlock &block) noexcept;

private:
    // The next sample of the sine of the first channel (0) or the others (1).
    float nextSine(int which, double sampleRate) noexcept;
    float nextPink() noexcept;
    float nextWhite() noexcept;

    double phases_[2] = {0.0, 0.0};
    double frequencies_[2] = {sineFrequency, sineFrequency};
    quint32 noiseState_ = 0;
    float pink_[7] = {};
};
