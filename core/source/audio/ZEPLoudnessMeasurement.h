#pragma once

#include "audio/ZEPKWeightedEnergy.h"
#include "audio/ZEPLoudnessReading.h"

#include <QtGlobal>

#include <array>
#include <span>

/*
    Loudness after ITU-R BS.1770 of one signal, measured every 100 ms (the
    hop) over a sliding window: momentary (400 ms), short-term (3 s) or
    integrated (gated 400 ms blocks since the last clear). Up to six
    channel positions are K-weighted, squared and summed per hop with the
    weights 1, 1, 1, 1.41, 1.41 (ZEPKWeightedEnergy; the sixth position,
    the sub of a surround bundle, never counts), and the reading is made
    from the hop sums (ZEPLoudnessReading), so a step adds up 4 or 30 hop
    sums instead of the whole window; the window is a whole number of hops,
    as the reference meters take it.

    The result is published in LU (ZEPLoudnessReading): the loudness in
    LUFS plus 23, never below -73 LU for a window of silence; -96 LU stands
    for nothing measured yet.

    `prepare` allocates (main thread, graph stopped). `analyze`, `clear`
    and `restartWindow` allocate nothing; the owner serialises them (a
    processor's render).
*/
class ZEPLoudnessMeasurement
{
public:
    using Kind = ZEPLoudnessReading::Kind;

    static constexpr quint64 maximumPositions = ZEPKWeightedEnergy::maximumPositions;
    static constexpr float nothingMeasured = ZEPLoudnessReading::nothingMeasured;
    static constexpr double silenceFloor = ZEPLoudnessReading::silenceFloor;
    static constexpr double offsetToLU = ZEPLoudnessReading::offsetToLU;
    static constexpr quint64 momentaryHops = ZEPLoudnessReading::momentaryHops;
    static constexpr quint64 shortTermHops = ZEPLoudnessReading::shortTermHops;
    static constexpr std::array<double, maximumPositions> weights = ZEPKWeightedEnergy::weights;

    // Ready for audio at the rate, K-weighted by the design; false for a
    // rate below 10 Hz or that is not finite (nothing is then measured).
    [[nodiscard]] bool prepare(double sampleRate, ZEPKWeighting::Design design = ZEPKWeighting::standardDesign);
    void release() noexcept;
    bool isPrepared() const noexcept { return energy_.isPrepared(); }
    quint64 hopFrames() const noexcept { return energy_.hopFrames(); }

    // Measures a block: the positions' samples (at most six are used),
    // `frames` each; `afterStep` runs after every 100 ms step. Render thread.
    template <class AfterStep>
    void analyze(std::span<const float *const> positions, quint64 frames, Kind kind, AfterStep &&afterStep) noexcept
    {
        energy_.analyze(positions, frames, [&](double hopSum) {
            reading_.addHop(hopSum, kind);
            afterStep();
        });
    }
    void analyze(std::span<const float *const> positions, quint64 frames, Kind kind) noexcept
    {
        analyze(positions, frames, kind, [] {});
    }

    // The working result in LU.
    float value() const noexcept { return reading_.value(); }
    // Forgets everything: filters, window, integrated blocks, value.
    void clear() noexcept;
    // Empties the window for a change of measurement; the hop keeps its
    // phase and the integrated blocks stay.
    void restartWindow() noexcept { reading_.restartWindow(); }
    // The integrated blocks counted since the last clear.
    quint64 countOfIntegratedBlocks() const noexcept { return reading_.countOfIntegratedBlocks(); }

private:
    ZEPKWeightedEnergy energy_;
    ZEPLoudnessReading reading_;
};
