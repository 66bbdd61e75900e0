#pragma once

#include "units/ZEPAudioComponentInstance.h"

#include <array>
#include <vector>

/*
    The parametric equaliser unit ('aufx' / 'pmeq' / 'appl'): one peaking
    biquad per channel (the "Audio EQ Cookbook" peaking filter), processed
    in place on the pulled input.

    Parameters: frequency (0, Hz, 10..24000, default 2000; held below
    0.49 x the sample rate), bandwidth (1, octaves, 0.05..5, default 0.5),
    gain (2, dB, -20..20, default 0). No latency.
*/
class ZEPParametricEQAudioUnit : public ZEPAudioComponentInstance
{
public:
    enum : ZEPAudioUnitParameterID
    {
        Frequency = 0,
        Bandwidth = 1,
        Gain = 2
    };

    // Normalised coefficients (a0 = 1) of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    struct Coefficients
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    static Coefficients peakingCoefficients(double frequency, double bandwidthOctaves, double gainDecibels,
                                            double sampleRate) noexcept;

    explicit ZEPParametricEQAudioUnit(const ZEPAudioComponent &component);

protected:
    ZEPAudioUnitStatus willInitialize() override;
    void resetState() noexcept override;
    [[nodiscard]] ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *actionFlags,
                                                  const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                                  AudioBufferList &data) noexcept override;

private:
    void updateCoefficients() noexcept;

    Coefficients coefficients_;
    std::array<float, 3> designedFor_{-1, -1, -1};
    // Per channel: the two state values of the transposed direct form II.
    std::vector<std::array<double, 2>> state_;
};
