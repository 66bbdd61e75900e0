#pragma once

#include "units/ZEPAudioComponentInstance.h"

/*
    The dynamics unit ('aufx' / 'dcmp' / 'appl'): a compressor above
    compressionThreshold and a downward expander below expansionThreshold,
    on the peak across channels, with one gain for all channels.

    Static curve (levels in dB, x the input level): above the threshold T
    the output is T + H (1 - e^-(x - T)/H), slope 1 at T and never above
    T + H (H = compressionHeadroom); below the expansion threshold E it is
    E + (x - E) x expansionRatio. The gain moves towards the curve's with
    attackTime when falling and releaseTime when rising; outputGain is
    added. currentGain (1000, read only) is the gain (dB) at the end of the
    last block.

    Parameters: compressionThreshold (0, dB, -40..20, default -20),
    compressionHeadroom (1, dB, 0.1..40, default 5), expansionRatio (2,
    1..50, default 2), expansionThreshold (3, dB, -120..0, default -100),
    attackTime (4, s, 0.0001..0.2, default 0.001), releaseTime (5, s,
    0.01..3, default 0.05), outputGain (6, dB, -40..40, default 0).
*/
class ZEPDynamicsAudioUnit : public ZEPAudioComponentInstance
{
public:
    enum : ZEPAudioUnitParameterID
    {
        CompressionThreshold = 0,
        CompressionHeadroom = 1,
        ExpansionRatio = 2,
        ExpansionThreshold = 3,
        AttackTime = 4,
        ReleaseTime = 5,
        OutputGain = 6,
        CurrentGain = 1000,
    };
    explicit ZEPDynamicsAudioUnit(const ZEPAudioComponent &component);

    // The static curve's gain (dB) for an input level (dB).
    static double staticGain(double level, double threshold, double headroom, double expansionThreshold,
                             double expansionRatio) noexcept;

protected:
    void resetState() noexcept override { gain_ = 0; }
    [[nodiscard]] ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                  const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                  AudioBufferList &data) noexcept override;

private:
    double gain_ = 0; // dB
};
