#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

/*
    The gating of integrated loudness over a whole programme, in fixed
    memory: every 400 ms block that passes the absolute gate (-70 LUFS) is
    counted in a histogram of block loudness at 0.01 LU steps, each bin
    keeping its blocks' count and summed energy. The integrated loudness
    is then the loudness of the mean energy of the blocks at or above the
    relative gate, 10 LU below the loudness of all counted blocks. Energies
    are summed exactly; only the relative gate's comparison is made per
    bin, which moves a result by far less than 0.01 LU.

    Blocks louder than the top bin (+30 LUFS) are counted in it.

    `prepare` allocates (main thread, graph stopped); `add` and
    `integratedLoudness` run on the render thread and allocate nothing.
*/
class ZEPLoudnessGate
{
public:
    static constexpr double absoluteGate = -70;
    static constexpr double relativeGate = -10;
    static constexpr double binWidth = 0.01;
    static constexpr double highestLoudness = 30;
    static constexpr qsizetype binCount = qsizetype((highestLoudness - absoluteGate) / binWidth);

    // Makes the bins, all empty.
    void prepare();
    void release() noexcept;
    // Forgets every block.
    void clear() noexcept;

    // Counts one block of the energy and loudness given (LUFS); a block
    // below the absolute gate (or without bins) is not counted.
    void add(double energy, double loudness) noexcept;
    quint64 countOfBlocks() const noexcept { return blocks_; }
    // The gated loudness of the blocks counted (LUFS); none before the first.
    std::optional<double> integratedLoudness() const noexcept;

    // 10 log10(energy) - 0.691: the loudness of a weighted mean square.
    static double loudnessForEnergy(double energy) noexcept;

private:
    struct Bin
    {
        quint64 count = 0;
        double energy = 0;
    };
    static qsizetype binForLoudness(double loudness) noexcept;

    std::vector<Bin> bins_;
    quint64 blocks_ = 0;
    double energy_ = 0;
};
