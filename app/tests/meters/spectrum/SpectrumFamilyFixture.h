#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "meters/spectrum/analyser/SpectrumFrontEndTrace.h"
#include "support/MonoBundleFixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// The factory lists and a mono bundle on channel 0, and a way to feed a
// trace a long signal block by block as the render thread does.
class SpectrumFamilyFixture : public MonoBundleFixture
{
protected:
    static constexpr double rate = 48000;
    static constexpr quint64 blockFrames = 512;

    // Initialises the trace at 48 kHz with 512-frame blocks, on the bundle.
    void prepare(SpectrumFrontEndTrace &trace)
    {
        trace.setBundle(mono);
        ASSERT_TRUE(trace.initializeForSampleRate(rate, blockFrames));
    }

    static void feed(MeterTrace &trace, const std::vector<float> &samples)
    {
        auto block = ZEPAudioBufferList::create(1, blockFrames);
        for (quint64 start = 0; start + blockFrames <= samples.size(); start += blockFrames) {
            std::copy(samples.begin() + qsizetype(start), samples.begin() + qsizetype(start + blockFrames),
                      block->channel(0));
            trace.analyze(*block);
        }
    }

    static std::vector<float> sine(double frequency, quint64 frames, double amplitude = 1.0)
    {
        std::vector<float> samples(frames);
        for (quint64 i = 0; i < frames; ++i)
            samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
        return samples;
    }

    static double decibels(double value) { return 20 * std::log10(value); }
};
