#pragma once

#include "support/TimeLineChain.h"

#include "graph/ZEPAudioGenerator.h"

#include <QByteArray>
#include <QString>

#include <vector>

/*
    A source that plays given samples, channel by channel, then silence:
    channel c of the output plays `channels[c]` (a channel without samples
    is silent).
*/
class SamplePlayerGenerator : public ZEPAudioGenerator
{
    ZEP_PROCESSOR_CLASS(SamplePlayerGenerator)

public:
    bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override;

    std::vector<std::vector<float>> channels;
    quint64 position = 0;
};

namespace SamplePlayer {

// The source of a chain made with "SamplePlayerGenerator".
SamplePlayerGenerator *of(const TimeLineChain &chain);

// Interleaved 32-bit floats split into `channels` channels.
std::vector<std::vector<float>> deinterleaved(const QByteArray &floats, quint64 channels);

// A sox tone, as raw 32-bit floats at 48 kHz: `seconds` of a sine of
// `hertz` with the peak at `peakDecibels` dBFS on `channels` channels.
std::vector<std::vector<float>> soxSine(double seconds, double hertz, double peakDecibels, quint64 channels);

// Appends `more` to `samples`, channel by channel.
void append(std::vector<std::vector<float>> &samples, const std::vector<std::vector<float>> &more);

} // namespace SamplePlayer
