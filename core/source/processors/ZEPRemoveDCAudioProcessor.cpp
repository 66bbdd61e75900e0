/*
 * Filters each channel in place with one feedback coefficient and a pair of remembered samples per
 * channel. initializeForRender sizes the memories from the output connection and derives the
 * coefficient from its rate; render then pulls the input and runs the recursion. An empty
 * memories_ means there is no filter, and render then leaves the pulled audio as it is.
 */
#include "processors/ZEPRemoveDCAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <new>

ZEP_REGISTER_PROCESSOR(ZEPRemoveDCAudioProcessor)

namespace {

// The pole's distance from 1 times the rate: a corner near 20 Hz.
constexpr double removeDCPoleDistance = 126.0;

} // namespace

bool ZEPRemoveDCAudioProcessor::init(ZEPErrorRef *error)
{
    if (!ZEPAudioProcessor::init(error))
        return false;
    setEnabled(true);
    return true;
}

bool ZEPRemoveDCAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    (void)uninitialize();
    ZEPAudioConnection *output = outputConnection();
    const double rate = output ? output->sampleRate() : 0;
    // Written this way round so that a NaN rate also ends here, with the filter already dropped by
    // uninitialize.
    if (!(rate > 0))
        return true;
    try {
        // The only step here that reports an error. On failure memories_ stays empty and feedback_
        // stays 0.
        memories_.assign(output->numberOfChannels(), Memory());
    } catch (const std::bad_alloc &) {
        return ZEPRemoveDCAudioProcessorError::reportWithAction(
            error, ZEPRemoveDCAudioProcessorError::FilterNotMade,
            QStringLiteral("Constructing the ZEPRemoveDCAudioProcessor"));
    }
    // At 48000 Hz this is 0.997375. The corner is about 126 / (2 pi), or 20 Hz.
    feedback_ = 1.0 - removeDCPoleDistance / rate;
    if (ZEPAudioConnection *input = inputConnection())
        input->conformToConnection(output);
    return true;
}

bool ZEPRemoveDCAudioProcessor::reset(ZEPErrorRef *)
{
    // Zeroes the memories without resizing them, so the filter stays ready to run.
    std::fill(memories_.begin(), memories_.end(), Memory());
    return true;
}

bool ZEPRemoveDCAudioProcessor::uninitialize(ZEPErrorRef *)
{
    memories_.clear();
    memories_.shrink_to_fit();
    feedback_ = 0;
    return true;
}

void ZEPRemoveDCAudioProcessor::render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioInputBus *bus = inputBus())
        bus->render(buffer, info);
    // Tested after the pull, so a disabled filter still delivers its input.
    if (!isEnabled())
        return;
    // Channels beyond those initialised pass unfiltered, and without memories the loop does not
    // run.
    const quint64 channels = std::min(buffer.numberOfChannels(), quint64(memories_.size()));
    for (quint64 ch = 0; ch < channels; ++ch) {
        Memory &m = memories_[ch];
        float *samples = buffer.channel(ch);
        for (quint64 i = 0; i < buffer.frames(); ++i) {
            const double x = double(samples[i]);
            // Uses the previous x1 and y1, so x1 may only be overwritten afterwards. A constant
            // input of 1 at 48000 Hz gives 1, 0.997375, 0.99476 and so on towards 0.
            m.y1 = x - m.x1 + feedback_ * m.y1;
            m.x1 = x;
            samples[i] = float(m.y1);
        }
    }
}

QVariantMap ZEPRemoveDCAudioProcessor::settings() const
{
    QVariantMap stored = ZEPAudioProcessor::settings();
    stored.insert(Key::enabled, isEnabled());
    return stored;
}

bool ZEPRemoveDCAudioProcessor::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    const auto enabled = settings.constFind(Key::enabled);
    // A missing key keeps the current state.
    if (enabled != settings.constEnd())
        setEnabled(enabled->toBool());
    return ZEPAudioProcessor::setSettings(settings, error);
}
