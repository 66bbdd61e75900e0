/*
 * Plays prepared sample vectors through a generator and supplies the helpers that make them. A
 * test gets the generator from its chain with of(), fills `channels` from soxSine() or
 * deinterleaved(), perhaps extended by append(), and then renders. One `position` serves all
 * channels, and initialising the generator rewinds it.
 */
#include "support/SamplePlayer.h"

#include "support/TestTool.h"

#include "audio/ZEPAudioBufferList.h"

#include <algorithm>
#include <cstring>

ZEP_REGISTER_PROCESSOR(SamplePlayerGenerator)

bool SamplePlayerGenerator::initializeForRender(ZEPErrorRef *)
{
    position = 0;
    return true;
}

void SamplePlayerGenerator::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &)
{
    // The copies below may cover only part of the block, or none of a channel; clearing first
    // makes the rest silence.
    buffer.clear();
    for (quint64 c = 0; c < std::min(buffer.numberOfChannels(), quint64(channels.size())); ++c) {
        const std::vector<float> &samples = channels[c];
        // With 600 samples and `position` at 512, a 512-frame block copies 88 and leaves 424
        // silent. Past the end the unsigned subtraction would wrap, hence the 0, and the start
        // iterator is held at the end.
        const quint64 available = position < samples.size() ? samples.size() - position : 0;
        std::copy_n(samples.begin() + qsizetype(std::min<quint64>(position, samples.size())),
                    std::min(available, buffer.frames()), buffer.channel(c));
    }
    position += buffer.frames();
}

namespace SamplePlayer {

SamplePlayerGenerator *of(const TimeLineChain &chain)
{
    // Null when the chain's source is of another class.
    return dynamic_cast<SamplePlayerGenerator *>(chain.stream->processorWithIdentifier("source"));
}

std::vector<std::vector<float>> deinterleaved(const QByteArray &floats, quint64 channels)
{
    // A trailing partial frame is dropped: 20 bytes on 2 channels are 5 floats, so 2 frames.
    // `channels` must not be 0.
    const quint64 frames = quint64(floats.size()) / sizeof(float) / channels;
    std::vector<std::vector<float>> result(channels, std::vector<float>(frames));
    const auto *bytes = floats.constData();
    for (quint64 i = 0; i < frames; ++i)
        for (quint64 c = 0; c < channels; ++c)
            std::memcpy(&result[c][i], bytes + (i * channels + c) * sizeof(float), sizeof(float));
    return result;
}

std::vector<std::vector<float>> soxSine(double seconds, double hertz, double peakDecibels, quint64 channels)
{
    const QByteArray raw = TestTool::run(
        "/usr/bin/sox", {"-n", "-r", "48000", "-c", QString::number(channels), "-b", "32", "-e", "floating-point", "-t",
                         "raw", "-", "synth", QString::number(seconds, 'g', 10), "sine",
                         QString::number(hertz, 'g', 10), "vol", QString::number(peakDecibels, 'g', 10) + "dB"});
    return deinterleaved(raw, channels);
}

void append(std::vector<std::vector<float>> &samples, const std::vector<std::vector<float>> &more)
{
    // Only ever grows the channel count. A channel that `samples` lacked starts empty, so what is
    // appended to it plays from the beginning, not after the other channels' samples.
    samples.resize(std::max(samples.size(), more.size()));
    for (size_t c = 0; c < more.size(); ++c)
        samples[c].insert(samples[c].end(), more[c].begin(), more[c].end());
}

} // namespace SamplePlayer
