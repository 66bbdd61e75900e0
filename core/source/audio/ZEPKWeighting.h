#pragma once

/*
    The K-weighting of a loudness measurement: two second-order stages,
    a high shelf that models the head and a high-pass that takes out what
    the ear barely hears, each run in single precision as direct form I
    (y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2).

    A design is one function of the sample rate, so a measurement's filter
    can be swapped in one place and each design tested on its own. This is
    the one K-weighting design of the framework and the application:

    - `standardDesign`: the coefficients ITU-R BS.1770-4 tabulates for
      48 kHz, and at other rates the same two stages designed from their
      analogue prototypes (shelf 1681.97 Hz, +4.0 dB, Q 0.7072; high-pass
      38.135 Hz, Q 0.5003 with the unnormalised numerator 1, -2, 1).
      Loudness is measured with it (ZEPLoudnessMeasurement).
    - `shelfAndHighpassDesign`: a simpler design, a +4 dB cookbook shelf
      at 1500 Hz (S = 1) and a 33 Hz high-pass, both computed in single
      precision. It reads about 1 LU high at 20 Hz and 0.04 LU low above
      500 Hz, so loudness is not measured with it; the level meters' Leq K
      and RLB trace filters run its stages.

    Pure functions; any thread.
*/
namespace ZEPKWeighting {

struct Stage
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct Coefficients
{
    Stage shelf;
    Stage highpass;
};

using Design = Coefficients (*)(double sampleRate);

Coefficients standardDesign(double sampleRate) noexcept;
Coefficients shelfAndHighpassDesign(double sampleRate) noexcept;

// The magnitude of the two stages at a frequency, in dB (double precision
// from the rounded coefficients): for tests and for checking a design.
double responseInDecibels(const Coefficients &coefficients, double frequency, double sampleRate) noexcept;

} // namespace ZEPKWeighting
