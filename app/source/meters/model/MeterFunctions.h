#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <optional>

/*
    Plain functions the meter families share: the band centre frequencies
    of the band spectra, the point size of a ruler or label size name, and
    the analysis windows of the FFT traces. The tables are made on first
    use and the same list is returned on every call. Thread-safe.
*/

// 15 centres from 25 Hz to 16 kHz (every second third-octave centre).
const QList<double> &twoThirdOctaveBandFrequencies();
// The 31 third-octave centres of ISO 266 from 20 Hz to 20 kHz.
const QList<double> &thirdOctaveBandFrequencies();
// The 25 critical-band centres from 50 Hz to 18 kHz.
const QList<double> &criticalBandFrequencies();

// "small" 13, "medium" 17, "large" 23 points; any other name 0 (case-sensitive).
double pointSizeForSizeName(const QString &sizeName) noexcept;

// Fills window[0 .. count - 1] with the periodic analysis window of that
// name ("hanning", "hamming", "gaussian", "bartlett", "triangular",
// "bartlettHanning", "blackman", "nuttall", "blackmanHarris",
// "blackmanNuttall", "flatTop", "bohman"); any other name gives ones.
// Windows that divide by their half-length give 1 for a single point.
void fillWindowFunction(float *window, const QString &windowType, std::size_t count) noexcept;
