/*
 * Band readings are sorted once, at construction, into single bins, energy sums and silent bands.
 * `fill` then reads each spectrum through them: "white" goes band by band through `value`, "pink"
 * through the sorted lists and a vector pass. Both rely on the readings having been made for the
 * spectrum's own length.
 */
#include "meters/measure/SpectrumBandLayout.h"

#include "audio/ZEPVector.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<SpectrumBandLayout> SpectrumBandLayout::bins(quint64 count, quint64 fftLength)
{
    std::vector<SpectrumBandValue::Reading> readings(count);
    const quint64 binCount = std::min(count, fftLength / 2);
    for (quint64 k = 0; k < binCount; ++k)
        readings[k] = {SpectrumBinSpan::bin(k), 0, true, false};
    return std::unique_ptr<SpectrumBandLayout>(new SpectrumBandLayout(fftLength, std::move(readings)));
}

// `sumsEnergy_` takes its size from the member `readings_`, not the moved-from parameter, so
// `readings_` has to be declared first.
SpectrumBandLayout::SpectrumBandLayout(quint64 fftLength, std::vector<SpectrumBandValue::Reading> readings)
    : fftLength_(fftLength), readings_(std::move(readings)), sumsEnergy_(readings_.size(), 0)
{
    for (quint64 k = 0; k < readings_.size(); ++k) {
        const SpectrumBandValue::Reading &reading = readings_[k];
        const SpectrumBinSpan &span = reading.span;
        // The tests follow the order of SpectrumBandValue::value under "pink", so each band lands
        // in exactly one list.
        if (!reading.covers)
            silentBands_.push_back(k);
        else if (span.first == span.last)
            singleBins_.push_back({k, span.first});
        else if (reading.narrow)
            singleBins_.push_back({k, reading.narrowBin});
        else {
            energyBands_.push_back(k);
            // -1 sets every bit, as a lane mask needs; the single-band step only tests for
            // nonzero.
            sumsEnergy_[k] = -1;
        }
    }
}

void SpectrumBandLayout::fill(const SpectrumBandValue &values, float *bands, quint64 count) const noexcept
{
    // Bin numbers laid out for a longer transform could run past the end of these magnitudes.
    if (values.fftLength() != fftLength_)
        return;
    const quint64 laid = std::min(count, bandCount());
    if (values.isPink())
        fillPink(values, bands, laid);
    else
        for (quint64 k = 0; k < laid; ++k)
            bands[k] = values.value(readings_[k]);
    std::fill(bands + laid, bands + count, 0.0f);
}

void SpectrumBandLayout::fillPink(const SpectrumBandValue &values, float *bands, quint64 count) const noexcept
{
    // What `value` gives, its products and roots four bands at a time.
    using namespace ZEPVector;
    const float *magnitudes = values.magnitudes();
    // These three loops leave unscaled magnitudes, energies or zeros in `bands`. Together they
    // must write every band below `count`, since the last pass reads them back.
    for (const SingleBin &single : singleBins_)
        if (single.band < count)
            bands[single.band] = magnitudes[single.bin];
    for (quint64 band : energyBands_)
        if (band < count)
            bands[band] = values.energy(readings_[band].span);
    for (quint64 band : silentBands_)
        if (band < count)
            bands[band] = 0.0f;
    const Lanes coherent = Lanes{} + values.coherentScale();
    const Lanes energy = Lanes{} + values.energyScale();
    forEachLane(
        count,
        [&](quint64 k) {
            const Lanes part = load(bands + k);
            const LaneMask sums = loadVector<LaneMask>(sumsEnergy_.data() + k);
            // Both results are computed for every lane and the mask picks one, which avoids a
            // branch per band.
            store(bands + k, select(sums, squareRoot(part) * energy, part * coherent));
        },
        [&](quint64 k) {
            bands[k] =
                sumsEnergy_[k] != 0 ? std::sqrt(bands[k]) * values.energyScale() : bands[k] * values.coherentScale();
        });
}
