/*
 * A grid code is turned into band edges in Hz, by table lookup or by a power of two, and a
 * spectrum is read through those edges. `fillBands` works the edges out for every spectrum, while
 * `layout` hands the same edges to a SpectrumBandLayout once. Both take them from `band`, which
 * keeps their results equal. Raw bins go their own way throughout, because `band` has no edges for
 * them.
 */
#include "meters/measure/SpectrumBandGrid.h"

#include "meters/measure/SpectrumBandLayout.h"
#include "meters/measure/SpectrumBandValue.h"
#include "meters/model/MeterFunctions.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// The table of a table grid code; null for the other codes.
const QList<double> *bandTable(unsigned interpolation)
{
    switch (interpolation) {
    case 15:
        return &twoThirdOctaveBandFrequencies();
    case 25:
        return &criticalBandFrequencies();
    case 31:
        return &thirdOctaveBandFrequencies();
    default:
        return nullptr;
    }
}

// Neighbours missing at the ends are replaced by 0 Hz below and half the rate above. With centres
// at 100 and 200 Hz first in a table, band 0 runs from 50 to 150 Hz.
SpectrumBandGrid::Band tableBand(const QList<double> &table, quint64 index, double sampleRate) noexcept
{
    const float half = float(sampleRate / 2);
    const auto count = quint64(table.size());
    // Equal edges make an empty band, which reads 0.
    if (index >= count)
        return {half, half};
    const auto centre = [&](qint64 i) {
        if (i < 0)
            return 0.0f;
        return quint64(i) >= count ? half : float(table[qsizetype(i)]);
    };
    const auto i = qint64(index);
    const float start = centre(i - 1) + (centre(i) - centre(i - 1)) * 0.5f;
    const float end = centre(i) + (centre(i + 1) - centre(i)) * 0.5f;
    return {start, end};
}

SpectrumBandGrid::Band octaveBand(unsigned bandsPerOctave, quint64 index, double sampleRate) noexcept
{
    // The exponent shrinks as bands are added: 16 for 3 per octave, 4 for 12. Dividing and
    // multiplying by the same factor makes the centre the geometric mean of the uncapped edges.
    const float halfStep = std::pow(octaveBandRatio, float(48.0 / double(bandsPerOctave)));
    const float centre = octaveBandCentre(index, bandsPerOctave);
    const float start = centre / halfStep;
    const float upper = centre * halfStep;
    // Only the upper edge is capped. A band starting above half the rate ends up reversed, and
    // SpectrumBinSpan gives no bins for it.
    const float end = double(upper) > sampleRate / 2 ? float(sampleRate / 2) : upper;
    return {start, end};
}

} // namespace

bool SpectrumBandGrid::isFractionalOctave(unsigned interpolation) noexcept
{
    return interpolation != rawBins && !bandTable(interpolation);
}

quint64 SpectrumBandGrid::bandCount(unsigned interpolation, quint64 fftLength, double sampleRate) noexcept
{
    if (!(sampleRate > 0))
        return 0;
    if (interpolation == rawBins)
        return fftLength / 2;
    if (const QList<double> *table = bandTable(interpolation))
        return quint64(table->size());
    // Octaves from the anchor to half the rate, times the bands per octave. From an anchor of
    // 1.022 Hz at 48000 Hz that is 14.52 octaves, so c = 3 gives 43.56 and 44 bands. Code 0 has
    // returned by now, so the division holds.
    const double count =
        std::round(std::log((sampleRate / 2) / octaveAnchor) / std::log(std::pow(2.0, 1.0 / interpolation)));
    // Rates below the anchor have no band; a huge count is capped by the caller.
    if (!(count > 0))
        return 0;
    // Limited before the conversion, since a double too large for quint64 has no defined result.
    return count >= 1e18 ? quint64(1e18) : quint64(count);
}

SpectrumBandGrid::Band SpectrumBandGrid::band(unsigned interpolation, quint64 index, double sampleRate) noexcept
{
    if (const QList<double> *table = bandTable(interpolation))
        return tableBand(*table, index, sampleRate);
    // Code 0 would divide by zero in `octaveBand`, so it is taken as 1.
    return octaveBand(std::max(interpolation, 1u), index, sampleRate);
}

SpectrumBandGrid::Band SpectrumBandGrid::bandEdges(unsigned interpolation, quint64 index, double sampleRate,
                                                   quint64 fftLength) noexcept
{
    if (interpolation != rawBins)
        return band(interpolation, index, sampleRate);
    // At 48000 Hz and N = 4096 a bin is 11.72 Hz wide, so bin 2 runs from 17.58 to 29.30 Hz. A
    // length of 0 gives empty bands.
    const float width = fftLength > 0 ? float(sampleRate / double(fftLength)) : 0.0f;
    const float centre = float(index) * width;
    return {std::max(0.0f, centre - width / 2), centre + width / 2};
}

void SpectrumBandGrid::fillBands(const SpectrumBandValue &values, unsigned interpolation, double sampleRate,
                                 float *bands, quint64 count) noexcept
{
    if (interpolation == rawBins) {
        for (quint64 k = 0; k < count; ++k)
            bands[k] = values.binValue(k);
        return;
    }
    for (quint64 k = 0; k < count; ++k) {
        const Band edges = band(interpolation, k, sampleRate);
        bands[k] = values.valueBetween(edges.start, edges.end);
    }
}

std::unique_ptr<SpectrumBandLayout> SpectrumBandGrid::layout(unsigned interpolation, double sampleRate,
                                                             quint64 fftLength, quint64 count)
{
    if (interpolation == rawBins)
        return SpectrumBandLayout::bins(count, fftLength);
    return SpectrumBandLayout::make(count, sampleRate, fftLength,
                                    [&](quint64 k) { return band(interpolation, k, sampleRate); });
}
