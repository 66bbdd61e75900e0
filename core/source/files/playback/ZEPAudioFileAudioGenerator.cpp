#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPPlaybackFrames.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPAudioConnection.h"

#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioFileAudioGenerator)

namespace {

std::mutex &fileGeneratorReadWaitLock()
{
    static std::mutex lock;
    return lock;
}

ZEPAudioFileAudioGenerator::ReadWait &fileGeneratorReadWait()
{
    static ZEPAudioFileAudioGenerator::ReadWait wait;
    return wait;
}

} // namespace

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

void ZEPAudioFileAudioGenerator::setReadWait(ReadWait wait)
{
    std::lock_guard guard(fileGeneratorReadWaitLock());
    fileGeneratorReadWait() = std::move(wait);
}

void ZEPAudioFileAudioGenerator::loadPlaybackBuffer(PlaybackBuffer &buffer)
{
    ReadWait wait;
    {
        std::lock_guard guard(fileGeneratorReadWaitLock());
        wait = fileGeneratorReadWait();
    }
    std::lock_guard guard(audioFileLock_);
    const ZEPAudioFileReader *file = audioFile_.get();
    const auto beforeRead = [&wait, file](quint64 frame) {
        if (wait && file)
            wait(*file, frame);
    };
    if (buffer.load(audioFile_.get(), channelOrder_, firstBuffer_.get(), beforeRead))
        firstBuffer_.reset();
}

bool ZEPAudioFileAudioGenerator::loadPlaybackBufferWithoutDisk(PlaybackBuffer &buffer)
{
    // A load holding the lock may wait on the disk: then the disk thread
    // loads this buffer after it.
    std::unique_lock guard(audioFileLock_, std::try_to_lock);
    if (!guard.owns_lock() || !audioFile_ || !buffer.fitsIn(buffer.range(), firstBuffer_.get()))
        return false;
    if (buffer.load(audioFile_.get(), channelOrder_, firstBuffer_.get()))
        firstBuffer_.reset();
    return true;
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
