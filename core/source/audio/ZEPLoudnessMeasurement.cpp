#include "audio/ZEPLoudnessMeasurement.h"

#include <algorithm>
#include <cmath>

namespace {
// Below this rate a 100 ms hop holds no whole frame.
constexpr double lowestRate = 10;
constexpr double hopSeconds = 0.1;
} // namespace

bool ZEPLoudnessMeasurement::prepare(double sampleRate, ZEPKWeighting::Design design)
{
    release();
    if (!std::isfinite(sampleRate) || sampleRate < lowestRate || !design)
        return false;
    coefficients_ = design(sampleRate);
    gate_.prepare();
    hopFrames_ = quint64(sampleRate * hopSeconds);
    clear();
    return true;
}

void ZEPLoudnessMeasurement::release() noexcept
{
    gate_.release();
    hopFrames_ = 0;
    clear();
}

void ZEPLoudnessMeasurement::clear() noexcept
{
    positions_ = {};
    gate_.clear();
    hopCursor_ = 0;
    restartWindow();
    value_ = nothingMeasured;
}

void ZEPLoudnessMeasurement::restartWindow() noexcept
{
    hopSum_ = 0;
    hopSums_ = {};
    hopIndex_ = 0;
    hopsInWindow_ = 0;
}

void ZEPLoudnessMeasurement::accumulate(std::span<const float *const> positions, quint64 offset,
                                        quint64 frames) noexcept
{
    const size_t count = std::min(positions.size(), size_t(maximumPositions));
    for (size_t position = 0; position < count; ++position) {
        if (!positions[position])
            continue;
        const double sum = filterAndSquare(positions_[position], positions[position] + offset, frames);
        hopSum_ += weights[position] * sum;
    }
}

double ZEPLoudnessMeasurement::filterAndSquare(PositionState &state, const float *samples, quint64 frames) noexcept
{
    const ZEPKWeighting::Stage s = coefficients_.shelf;
    const ZEPKWeighting::Stage h = coefficients_.highpass;
    FilterState a = state.shelf;
    FilterState b = state.highpass;
    double sum = 0;
    for (quint64 i = 0; i < frames; ++i) {
        const float x = samples[i];
        const float y = s.b0 * x + s.b1 * a.x1 + s.b2 * a.x2 - s.a1 * a.y1 - s.a2 * a.y2;
        a.x2 = a.x1;
        a.x1 = x;
        a.y2 = a.y1;
        a.y1 = y;
        const float z = h.b0 * y + h.b1 * b.x1 + h.b2 * b.x2 - h.a1 * b.y1 - h.a2 * b.y2;
        b.x2 = b.x1;
        b.x1 = y;
        b.y2 = b.y1;
        b.y1 = z;
        sum += double(z) * double(z);
    }
    state.shelf = a;
    state.highpass = b;
    return sum;
}

double ZEPLoudnessMeasurement::windowEnergy(quint64 hops) const noexcept
{
    double sum = 0;
    for (quint64 back = 1; back <= hops; ++back)
        sum += hopSums_[(hopIndex_ + shortTermHops - back) % shortTermHops];
    return sum / double(hops * hopFrames_);
}

void ZEPLoudnessMeasurement::step(Kind kind) noexcept
{
    hopSums_[hopIndex_] = hopSum_;
    hopIndex_ = (hopIndex_ + 1) % shortTermHops;
    hopsInWindow_ = std::min(hopsInWindow_ + 1, shortTermHops);
    hopSum_ = 0;

    const quint64 hops = kind == Kind::ShortTerm ? shortTermHops : momentaryHops;
    const double energy = windowEnergy(hops);
    const double loudness =
        energy > 0 ? std::max(silenceFloor, ZEPLoudnessGate::loudnessForEnergy(energy)) : silenceFloor;
    if (kind != Kind::Integrated) {
        value_ = float(loudness + offsetToLU);
        return;
    }
    // Only whole blocks are gated: the window must hold four hops of audio.
    if (hopsInWindow_ >= momentaryHops)
        gate_.add(energy, loudness);
    const std::optional<double> integrated = gate_.integratedLoudness();
    value_ = integrated ? float(*integrated + offsetToLU) : nothingMeasured;
}
