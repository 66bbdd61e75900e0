#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <cstddef>
#include <optional>

/*
    Plain functions the meter families share: the band centre frequencies
    of the band spectra and of the fractional-octave grids, the point size
    of a ruler or label size name, and the analysis windows of the FFT
    traces. The tables are made on first use and the same list is
    returned on every call. Thread-safe.
*/

// 15 centres from 25 Hz to 16 kHz (every second third-octave centre).
const QList<double> &twoThirdOctaveBandFrequencies();
// The 31 third-octave centres of ISO 266 from 20 Hz to 20 kHz.
const QList<double> &thirdOctaveBandFrequencies();
// The 25 critical-band centres from 50 Hz to 18 kHz.
const QList<double> &criticalBandFrequencies();

// The lowest edge of the grids of c bands per octave: 440 x 2^(-105/12) Hz,
// so that the edges of 12 and 24 bands per octave lie on the notes.
constexpr double octaveBandAnchor = 1.0219748644554634;
// 2^(1/96) in single precision: the fractional-octave grids' edges and
// centres are its powers of multiples of 48/c.
constexpr float octaveBandRatio = 1.0072464f;
// The centre of band k of the grid of c bands per octave, which runs from
// anchor x 2^(k/c) to anchor x 2^((k+1)/c): anchor x 2^((k+0.5)/c), the
// power of octaveBandRatio taken in single precision.
float octaveBandCentre(quint64 band, unsigned bandsPerOctave) noexcept;

// "small" 13, "medium" 17, "large" 23 points; any other name 0 (case-sensitive).
double pointSizeForSizeName(const QString &sizeName) noexcept;

// Fills window[0 .. count - 1] with the periodic analysis window of that
// name ("hanning", "hamming", "gaussian", "bartlett", "triangular",
// "bartlettHanning", "blackman", "nuttall", "blackmanHarris",
// "blackmanNuttall", "flatTop", "bohman"); any other name gives ones.
// Windows that divide by their half-length give 1 for a single point.
void fillWindowFunction(float *window, const QString &windowType, std::size_t count) noexcept;
