#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPPlaybackFrames.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPAudioConnection.h"

#include <QFileInfo>

#include <sys/vfs.h>

#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioFileAudioGenerator)

namespace {

constexpr double localPlaybackBufferSeconds = 1.0;
constexpr double remotePlaybackBufferSeconds = 10.0;

// Whether the file lies on a volume of this machine. Network file systems
// (and FUSE, which carries most of them) are remote; so is a file whose
// volume cannot be asked.
bool playbackFileIsOnLocalVolume(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    struct statfs volume = {};
    if (statfs(QFile::encodeName(url.toLocalFile()).constData(), &volume) != 0)
        return false;
    switch (static_cast<unsigned long>(volume.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // 9P
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x564CUL: // NCP
    case 0x00C36400UL: // Ceph
        return false;
    default:
        return true;
    }
}

} // namespace

ZEPAudioFileAudioGenerator::ZEPAudioFileAudioGenerator() = default;

ZEPAudioFileAudioGenerator::~ZEPAudioFileAudioGenerator()
{
    releasePlaybackBuffers();
}

void ZEPAudioFileAudioGenerator::setAudioFile(std::shared_ptr<ZEPAudioFileReader> audioFile)
{
    if (audioFile == audioFile_)
        return;
    QUrl url;
    {
        std::lock_guard guard(audioFileLock_);
        audioFile_ = std::move(audioFile);
        if (audioFile_)
            url = audioFile_->URL();
    }
    playbackBufferLength_ =
        audioFile_ && playbackFileIsOnLocalVolume(url) ? localPlaybackBufferSeconds : remotePlaybackBufferSeconds;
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
    buffer.load(audioFile_.get(), channelOrder_);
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
