#pragma once

#include "meters/measure/SpectrumBandValue.h"

#include <QtGlobal>

#include <memory>
#include <vector>

/*
    A spectrum trace's bands worked out once per layout: each band's bins
    and shares (SpectrumBandValue::Reading) for one FFT length and sample
    rate, so that an analysis only reads the magnitudes through them and
    gives what SpectrumBandValue::valueBetween gives for the same edges.

        auto layout = SpectrumBandLayout::make(bands, rate, n, [&](quint64 k) { return edgesOf(k); });
        layout->fill(values, out, bands);               // render thread

    Made on the main thread when the grid, N, the rate or the range
    changes (it allocates); `fill` allocates nothing and takes no lock.
*/
class SpectrumBandLayout
{
public:
    // `count` bands, band k from edges(k).start to edges(k).end Hz.
    template <class Edges>
    static std::unique_ptr<SpectrumBandLayout> make(quint64 count, double sampleRate, quint64 fftLength, Edges &&edges)
    {
        std::vector<SpectrumBandValue::Reading> readings(count);
        for (quint64 k = 0; k < count; ++k) {
            const auto band = edges(k);
            readings[k] = SpectrumBandValue::readingBetween(band.start, band.end, sampleRate, fftLength);
        }
        return std::unique_ptr<SpectrumBandLayout>(new SpectrumBandLayout(fftLength, std::move(readings)));
    }
    // One band per bin: band k is bin k alone (bins past N/2 - 1 read 0).
    static std::unique_ptr<SpectrumBandLayout> bins(quint64 count, quint64 fftLength);

    quint64 fftLength() const noexcept { return fftLength_; }
    quint64 bandCount() const noexcept { return readings_.size(); }

    // Writes bands 0 .. count-1 from one spectrum; bands past the layout's
    // read 0. A spectrum of another length (the transform was swapped
    // before the layout) leaves the bands as they were.
    void fill(const SpectrumBandValue &values, float *bands, quint64 count) const noexcept;

private:
    SpectrumBandLayout(quint64 fftLength, std::vector<SpectrumBandValue::Reading> readings);
    void fillPink(const SpectrumBandValue &values, float *bands, quint64 count) const noexcept;

    quint64 fftLength_;
    std::vector<SpectrumBandValue::Reading> readings_;
    // Under "pink", worked out with the readings: the bands that read one
    // bin (and which), those that sum their bins' energy (all ones in
    // sumsEnergy_), and those that read nothing, each taken in a loop of
    // its own without a branch per band.
    struct SingleBin
    {
        quint64 band;
        quint64 bin;
    };
    std::vector<SingleBin> singleBins_;
    std::vector<quint64> energyBands_;
    std::vector<quint64> silentBands_;
    std::vector<qint32> sumsEnergy_;
};
