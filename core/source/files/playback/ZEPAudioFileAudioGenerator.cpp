#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPPlaybackFrames.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPAudioConnection.h"

#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioFileAudioGenerator)

ZEPAudioFileAudioGenerator::ZEPAudioFileAudioGenerator() = default;

ZEPAudioFileAudioGenerator::~ZEPAudioFileAudioGenerator()
{
    releasePlaybackBuffers();
}

std::shared_ptr<ZEPAudioFileReader> ZEPAudioFileAudioGenerator::setAudioFile(ZEPPreparedAudioFile audioFile)
{
    if (audioFile.reader() == audioFile_)
        return nullptr;
    std::shared_ptr<ZEPAudioFileReader> replaced;
    {
        std::lock_guard guard(audioFileLock_);
        firstBuffer_ = audioFile.firstBuffer();
        replaced = std::exchange(audioFile_, audioFile.takeReader());
    }
    playbackBufferLength_ = audioFile.bufferLength();
    return replaced;
}

std::shared_ptr<ZEPAudioFileReader>
ZEPAudioFileAudioGenerator::setAudioFile(std::shared_ptr<ZEPAudioFileReader> audioFile)
{
    if (audioFile == audioFile_)
        return nullptr;
    ZEPPreparedAudioFile prepared(std::move(audioFile));
    prepared.askVolume();
    return setAudioFile(std::move(prepared));
}

bool ZEPAudioFileAudioGenerator::initializeForRender(ZEPErrorRef *error)
{
    releasePlaybackBuffers();
    setLastRunningState(false);
    const quint64 channels = audioFile_ ? audioFile_->numberOfChannels() : 0;
    {
        std::lock_guard guard(audioFileLock_);
        if (!audioFile_)
            channelOrder_ = ZEPAudioChannelOrder();
        else if (const auto &speakers = audioFile_->channelSpeakers(); !speakers.empty())
            channelOrder_ = ZEPAudioChannelOrder::bundleOrderForSpeakers(speakers);
        else
            channelOrder_ = ZEPAudioChannelOrder::bundleOrderForChannelMask(audioFile_->channelMask(), channels);
    }
    if (channels == 0)
        return true;
    const ZEPAudioConnection *output = outputConnection();
    if (!output || output->numberOfChannels() != channels) {
        if (error)
            (void)ZEPAudioFileAudioGeneratorError::reportWithAction(
                error, ZEPAudioFileAudioGeneratorError::ChannelCountMismatch,
                ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("ZEPAudioProcessor_action_initializeForRender")),
                                    identifier()));
        return false;
    }
    const double frames = std::trunc(output->sampleRate() * playbackBufferLength_);
    // A rate too low for a frame a buffer leaves nothing to play.
    if (!(frames >= 1.0))
        return true;
    fileFrames_.store(audioFile_->frames(), std::memory_order_relaxed);
    return makePlaybackBuffers(channels, quint64(frames), error);
}

void ZEPAudioFileAudioGenerator::loadPlaybackBuffer(PlaybackBuffer &buffer)
{
    std::lock_guard guard(audioFileLock_);
    buffer.load(audioFile_.get(), channelOrder_, firstBuffer_.get());
}

ZEPConductorAudioProcessor *ZEPAudioFileAudioGenerator::jumpConductor(const ZEPAudioStreamRenderInfo &) const noexcept
{
    return conductor();
}

void ZEPAudioFileAudioGenerator::prepareForPlaybackFromLocation(double seconds)
{
    prepareForPlaybackFromFrame(ZEPPlaybackFrames::forSeconds(seconds, outputSampleRate()));
}

void ZEPAudioFileAudioGenerator::renderOffline(ZEPAudioBufferList &buffer, const ZEPAudioStreamRenderInfo &info)
{
    // Offline nothing is waiting for the block: reading the file here is fine.
    std::lock_guard guard(audioFileLock_);
    if (!audioFile_ || audioFile_->numberOfChannels() != buffer.numberOfChannels())
        return;
    if (audioFile_->getAudio(buffer, info.sampleTime()))
        channelOrder_.apply(buffer);
    else
        buffer.clear();
}
