/*
 * Gates block loudness with a histogram and running totals. add() files each block's energy under
 * its loudness, and integratedLoudness() sets the relative gate from the totals, then averages the
 * bins from that gate up.
 */
#include "audio/ZEPLoudnessGate.h"

#include <algorithm>
#include <cmath>

namespace {
// BS.1770's offset between a weighted mean square and its loudness.
constexpr double loudnessOffset = -0.691;
} // namespace

void ZEPLoudnessGate::prepare()
{
    bins_.assign(size_t(binCount), Bin());
    blocks_ = 0;
    energy_ = 0;
}

void ZEPLoudnessGate::release() noexcept
{
    bins_ = {};
    blocks_ = 0;
    energy_ = 0;
}

void ZEPLoudnessGate::clear() noexcept
{
    std::fill(bins_.begin(), bins_.end(), Bin());
    blocks_ = 0;
    energy_ = 0;
}

double ZEPLoudnessGate::loudnessForEnergy(double energy) noexcept
{
    return 10 * std::log10(energy) + loudnessOffset;
}

qsizetype ZEPLoudnessGate::binForLoudness(double loudness) noexcept
{
    // A loudness of -22.995 gives 4700.5 and so bin 4700; the clamp keeps values beyond either end
    // inside the vector.
    const double bin = std::floor((loudness - absoluteGate) / binWidth);
    return qsizetype(std::clamp(bin, 0.0, double(binCount - 1)));
}

void ZEPLoudnessGate::add(double energy, double loudness) noexcept
{
    // The negated comparison also turns away a loudness that is not a number, and an infinite
    // energy would spoil the sums until clear().
    if (bins_.empty() || !(loudness >= absoluteGate) || !std::isfinite(energy))
        return;
    Bin &bin = bins_[size_t(binForLoudness(loudness))];
    ++bin.count;
    bin.energy += energy;
    ++blocks_;
    energy_ += energy;
}

std::optional<double> ZEPLoudnessGate::integratedLoudness() const noexcept
{
    if (blocks_ == 0)
        return std::nullopt;
    const double gate = loudnessForEnergy(energy_ / double(blocks_)) + relativeGate;
    // A mean of -65 LUFS puts the gate at -75, below the first bin, so every bin counts.
    const auto first = gate < absoluteGate ? bins_.begin() : bins_.begin() + binForLoudness(gate);
    quint64 count = 0;
    double energy = 0;
    for (auto bin = first; bin != bins_.end(); ++bin) {
        count += bin->count;
        energy += bin->energy;
    }
    // The loudest block always lies above the relative gate.
    return count ? loudnessForEnergy(energy / double(count)) : loudnessForEnergy(energy_ / double(blocks_));
}
