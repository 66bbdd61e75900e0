/*
 * Feeds the mix of an arrangement to the graph, from prefetched buffers in real time and by mixing
 * inside the render call when offline. Initialisation checks the channel count and the rates, then
 * stores the output's rate in `rate_`; loads, the end frame and the offline render all convert
 * between frames and seconds with that value, so until it is set they have nothing to mix. The
 * arrangement travels with the base settings as one nested dictionary.
 */
#include "arrangement/ZEPAudioArrangementAudioGenerator.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/playback/ZEPPlaybackFrames.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPAudioConnection.h"

#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioArrangementAudioGenerator)

ZEPAudioArrangementAudioGenerator::ZEPAudioArrangementAudioGenerator() = default;

// The release has to be here and not left to the base destructor: by the time that runs,
// `arrangement_` is destroyed and `loadPlaybackBuffer` no longer reaches this class.
ZEPAudioArrangementAudioGenerator::~ZEPAudioArrangementAudioGenerator()
{
    // Before the arrangement goes: no load may still mix it.
    releasePlaybackBuffers();
}

void ZEPAudioArrangementAudioGenerator::setArrangement(std::shared_ptr<ZEPAudioArrangement> arrangement)
{
    // Null is replaced by a default arrangement, because the other methods dereference
    // `arrangement_` without checking it.
    arrangement_ = arrangement ? std::move(arrangement) : ZEPAudioArrangement::arrangement();
}

// Returns false whether or not the caller wants an error, so a check can end with `return
// refuse(...)`.
bool ZEPAudioArrangementAudioGenerator::refuse(ZEPAudioFileArrangerAudioGeneratorError::Code code,
                                               ZEPErrorRef *error) const
{
    if (error)
        (void)ZEPAudioFileArrangerAudioGeneratorError::reportWithAction(
            error, code,
            ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPAudioProcessor_action_initializeForRender")),
                                identifier()));
    return false;
}

bool ZEPAudioArrangementAudioGenerator::initializeForRender(ZEPErrorRef *error)
{
    // Buffers of an earlier initialisation go first, so a refusal below leaves none of them
    // behind.
    releasePlaybackBuffers();
    setLastRunningState(false);
    const ZEPAudioConnection *output = outputConnection();
    const quint64 channels = arrangement_->countOfChannels();
    if (!output || output->numberOfChannels() != channels)
        return refuse(ZEPAudioFileArrangerAudioGeneratorError::ChannelCountMismatch, error);
    // Reached only when the output has no channels either; success without buffers.
    if (channels == 0)
        return true;
    const double rate = output->sampleRate();
    // A mix at another rate would fill the buffers at the wrong speed.
    for (const auto &channel : arrangement_->channels()) {
        // 0 means the channel has no edits or its asset's rate is unknown; such a channel does not
        // block initialisation.
        const double channelRate = channel->updateSampleRate();
        if (channelRate != 0.0 && channelRate != rate)
            return refuse(ZEPAudioFileArrangerAudioGeneratorError::SampleRateMismatch, error);
    }
    rate_.store(rate, std::memory_order_relaxed);
    // Whole frames per buffer: 48000 Hz and 0.25 s give 12000. The negated comparison below also
    // catches NaN, and the upper bound keeps the cast to an integer defined.
    const double frames = std::trunc(rate * playbackBufferLength_);
    // A rate or length too small for a frame a buffer leaves nothing to play.
    if (!(frames >= 1.0) || !(frames < 9.2e18))
        return true;
    return makePlaybackBuffers(channels, quint64(frames), error);
}

void ZEPAudioArrangementAudioGenerator::prepareForPlaybackFromLocation(double seconds)
{
    // 2.5 s at 44100 Hz is frame 110250. NaN fails the test below and so starts at frame 0 like a
    // negative position; a huge one is clamped before the cast.
    const double frames = std::trunc(outputSampleRate() * seconds);
    if (!(frames > 0.0))
        prepareForPlaybackFromFrame(0);
    else
        prepareForPlaybackFromFrame(frames >= 9.2e18 ? quint64(9.2e18) : quint64(frames));
}

void ZEPAudioArrangementAudioGenerator::loadPlaybackBuffer(PlaybackBuffer &buffer)
{
    const double rate = rate_.load(std::memory_order_relaxed);
    ZEPAudioArrangement &arrangement = *arrangement_;
    buffer.load([rate, &arrangement](ZEPAudioBufferList &audio, _NSLongRange range) {
        // Channels the mix leaves alone (a failed mix stops early) stay silent.
        audio.clear();
        // Frames become seconds here: at 48000 Hz, location 96000 and length 48000 ask for {2.0,
        // 1.0}. Without a rate the load reports failure and the buffer stays silent.
        return rate > 0.0
               && arrangement.getAudio(audio, range.length,
                                       {double(range.location) / rate, double(range.length) / rate});
    });
}

quint64 ZEPAudioArrangementAudioGenerator::endFrame() const noexcept
{
    return ZEPPlaybackFrames::forSeconds(arrangement_->endForRender(), rate_.load(std::memory_order_relaxed));
}

void ZEPAudioArrangementAudioGenerator::renderOffline(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info)
{
    // Offline nothing is waiting for the block: mixing here is fine.
    const double rate = rate_.load(std::memory_order_relaxed);
    if (!(rate > 0.0))
        return;
    const _NSDoubleRange range{double(info.sampleTime()) / rate, double(buffer.frames()) / rate};
    // A mix that fails may already have written some channels, so the whole block is silenced.
    if (!arrangement_->getAudio(buffer, buffer.frames(), range))
        buffer.clear();
}

ZEPConductorAudioProcessor *
ZEPAudioArrangementAudioGenerator::jumpConductor(const ZEPAudioStreamRenderInfo &info) const noexcept
{
    return info.conductor();
}

QVariantMap ZEPAudioArrangementAudioGenerator::settings() const
{
    QVariantMap settings = ZEPPrefetchingAudioGenerator::settings();
    settings.insert(Key::arrangement, arrangement_->properties());
    return settings;
}

bool ZEPAudioArrangementAudioGenerator::setSettings(const QVariantMap &settings, ZEPErrorRef *error)
{
    // The arrangement is restored even when the base refuses its part, and the result tells only
    // of the base. Settings without the key leave the arrangement as it is.
    const bool base = ZEPPrefetchingAudioGenerator::setSettings(settings, error);
    if (const auto stored = ZEPPlist::dictionary(settings, {Key::arrangement}))
        arrangement_->setProperties(*stored);
    return base;
}
