#pragma once

#include "meters/model/MeterFunctions.h"

#include <QtGlobal>

#include <memory>

class SpectrumBandLayout;
class SpectrumBandValue;

/*
    The band grids of the spectrum traces, by grid code ("interpolation"):

    - 0: one band per FFT bin, N/2 bands;
    - 15, 25, 31: the two-thirds-octave, critical and third-octave band
      tables; each band runs from halfway below its centre to halfway
      above it (the first from half its centre, the last to half the
      sample rate);
    - any other c: c bands per octave anchored on A = 440 Hz, band k from
      f0 2^(k/c) to f0 2^((k+1)/c) with f0 = 440 x 2^(-105/12), the last
      one ending at half the sample rate at most.

    Single precision where the stored spectra were computed in it, so
    that bands fall on the same bins as they always did. Pure functions:
    any thread, no allocation (the band tables are made on first use, on
    the main thread, by the settings that ask for a band count), but for
    `layout`, which the traces make on the main thread.
*/
namespace SpectrumBandGrid {

// The band edges in Hz.
struct Band
{
    float start = 0;
    float end = 0;
};

// Grid code 0.
constexpr unsigned rawBins = 0;
// The lowest edge of the fractional-octave grids.
constexpr double octaveAnchor = octaveBandAnchor;

// Whether the grid is one of c bands per octave (neither raw bins nor a
// band table).
bool isFractionalOctave(unsigned interpolation) noexcept;

// The number of bands of the grid for an FFT of fftLength samples at the
// sample rate; 0 for a rate that is not positive. Not capped: a trace
// keeps what fits its buffers.
quint64 bandCount(unsigned interpolation, quint64 fftLength, double sampleRate) noexcept;

// The edges of band `index` of a table or fractional-octave grid (not
// raw bins). An index past a table's end gives an empty band at the
// sample rate's half.
Band band(unsigned interpolation, quint64 index, double sampleRate) noexcept;

// The edges of band `index` of any grid for an FFT of fftLength samples:
// as `band` for the tables and fractional octaves; raw bin k from half a
// bin below its centre k x rate/N to half a bin above (bin 0 from 0 Hz),
// as SpectrumBinSpan reads it.
Band bandEdges(unsigned interpolation, quint64 index, double sampleRate, quint64 fftLength) noexcept;

// Writes bands 0 .. count-1 of the grid from the values of one spectrum
// (raw bins without weighting). Render thread.
void fillBands(const SpectrumBandValue &values, unsigned interpolation, double sampleRate, float *bands,
               quint64 count) noexcept;

// Bands 0 .. count-1 of the grid worked out once for an FFT of fftLength
// samples; they read what fillBands writes. Main thread (allocates).
std::unique_ptr<SpectrumBandLayout> layout(unsigned interpolation, double sampleRate, quint64 fftLength, quint64 count);

} // namespace SpectrumBandGrid
