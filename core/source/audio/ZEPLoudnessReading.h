#pragma once

#include "audio/ZEPLoudnessGate.h"

#include <QtGlobal>

#include <array>

/*
    A loudness reading made from a signal's 100 ms hop sums (the weighted
    sums of squares of ZEPKWeightedEnergy): momentary (the last 4 hops),
    short-term (the last 30) or integrated (every 400 ms block since the
    last clear, a block ending at each hop, gated by ZEPLoudnessGate).

    The result is in LU: the loudness in LUFS plus 23, never below -73 LU
    for a window of silence; -96 LU stands for nothing measured yet. The
    integrated value shows from the first hop after a change to it (the
    blocks counted before, if any) and holds through pauses below -70 LUFS.

    Before the window is full after preparing, a clear or a change of
    measurement, its unfilled part counts as silence; an integrated block
    counts only once it is complete.

    `prepare` allocates (main thread, graph stopped). `addHop`, `clear`
    and `restartWindow` allocate nothing; the owner serialises them.
*/
class ZEPLoudnessReading
{
public:
    enum class Kind
    {
        Momentary,
        ShortTerm,
        Integrated
    };

    static constexpr float nothingMeasured = -96;
    static constexpr double silenceFloor = -96;
    static constexpr double offsetToLU = 23;
    static constexpr quint64 momentaryHops = 4;
    static constexpr quint64 shortTermHops = 30;

    // Ready for hops of the frames given (the window's length in frames).
    void prepare(quint64 hopFrames);
    void release() noexcept;

    // Takes the next hop's weighted sum of squares and reads the kind.
    void addHop(double hopSum, Kind kind) noexcept;

    // The working result in LU.
    float value() const noexcept { return value_; }
    // Forgets the window, the integrated blocks and the value.
    void clear() noexcept;
    // Empties the window for a change of measurement; the integrated
    // blocks stay.
    void restartWindow() noexcept;
    // The integrated blocks counted since the last clear.
    quint64 countOfIntegratedBlocks() const noexcept { return gate_.countOfBlocks(); }

private:
    double windowEnergy(quint64 hops) const noexcept;

    quint64 hopFrames_ = 0;
    // The last hops' sums, newest at hopIndex_ - 1.
    std::array<double, shortTermHops> hopSums_{};
    quint64 hopIndex_ = 0;
    quint64 hopsInWindow_ = 0;
    ZEPLoudnessGate gate_;
    float value_ = nothingMeasured;
};
