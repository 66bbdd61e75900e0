/*
 * Turns a stream of hop sums into a single loudness value. Each hop enters a ring of 30, the
 * newest 4 or 30 are averaged into an energy per frame, and the loudness of that becomes the value
 * directly or passes through the gate first. Until prepare has set a nonzero hop length, addHop
 * returns without effect.
 */
#include "audio/ZEPLoudnessReading.h"

#include <algorithm>
#include <optional>

void ZEPLoudnessReading::prepare(quint64 hopFrames)
{
    gate_.prepare();
    hopFrames_ = hopFrames;
    clear();
}

void ZEPLoudnessReading::release() noexcept
{
    gate_.release();
    hopFrames_ = 0;
    clear();
}

void ZEPLoudnessReading::clear() noexcept
{
    gate_.clear();
    restartWindow();
    value_ = nothingMeasured;
}

void ZEPLoudnessReading::restartWindow() noexcept
{
    hopSums_ = {};
    hopIndex_ = 0;
    hopsInWindow_ = 0;
}

double ZEPLoudnessReading::windowEnergy(quint64 hops) const noexcept
{
    double sum = 0;
    // Adding shortTermHops keeps the unsigned index from going below zero: with hopIndex_ at 2,
    // going 4 back reads slot (2 + 30 - 4) % 30 = 28.
    for (quint64 back = 1; back <= hops; ++back)
        sum += hopSums_[(hopIndex_ + shortTermHops - back) % shortTermHops];
    return sum / double(hops * hopFrames_);
}

void ZEPLoudnessReading::addHop(double hopSum, Kind kind) noexcept
{
    if (hopFrames_ == 0)
        return;
    hopSums_[hopIndex_] = hopSum;
    hopIndex_ = (hopIndex_ + 1) % shortTermHops;
    hopsInWindow_ = std::min(hopsInWindow_ + 1, shortTermHops);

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
