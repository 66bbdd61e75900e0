#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPPlaybackFrames.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioFileAudioGenerator)

// The file, its channel order and its first buffer, as one initialisation
// reads them. The reader reads on one thread at a time: a load holds the
// lock while it fills a buffer, and nothing the controlling thread does
// waits for it.
struct ZEPAudioFileAudioGenerator::Source
{
    std::mutex readLock;
    std::shared_ptr<ZEPAudioFileReader> file;
    // The file's channels in the order the graph's bundles address.
    ZEPAudioChannelOrder order;
    // Null once a load has copied it.
    std::shared_ptr<const ZEPAudioBufferList> firstBuffer;
    // A second of the file's audio: a load reads through it a piece at a
    // time, so a volume that keeps delivering, however slowly, is seen to.
    std::shared_ptr<ZEPAudioBufferList> piece;
    // When the load under way last got audio from the file; 0 while none
    // reads.
    const std::shared_ptr<ReadingSince> readingSince = std::make_shared<ReadingSince>(0);

    void markDelivering() const noexcept
    {
        readingSince->store(
            std::max<std::chrono::steady_clock::rep>(std::chrono::steady_clock::now().time_since_epoch().count(), 1),
            std::memory_order_relaxed);
    }

    // Holding `readLock`.
    void load(PlaybackBuffer &buffer)
    {
        markDelivering();
        if (buffer.load(file.get(), order, firstBuffer.get(), piece.get(), [this] { markDelivering(); }))
            firstBuffer.reset();
        readingSince->store(0, std::memory_order_relaxed);
    }
};

ZEPAudioFileAudioGenerator::ZEPAudioFileAudioGenerator() = default;

ZEPAudioFileAudioGenerator::~ZEPAudioFileAudioGenerator()
{
    releasePlaybackBuffers();
}

std::shared_ptr<ZEPAudioFileReader> ZEPAudioFileAudioGenerator::setAudioFile(ZEPPreparedAudioFile audioFile)
{
    if (audioFile.reader() == audioFile_)
        return nullptr;
    firstBuffer_ = audioFile.firstBuffer();
    std::shared_ptr<ZEPAudioFileReader> replaced = std::exchange(audioFile_, audioFile.takeReader());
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
    source_.reset();
    const quint64 channels = audioFile_ ? audioFile_->numberOfChannels() : 0;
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
    source_ = std::make_shared<Source>();
    source_->file = audioFile_;
    const auto &speakers = audioFile_->channelSpeakers();
    source_->order = !speakers.empty()
                         ? ZEPAudioChannelOrder::bundleOrderForSpeakers(speakers)
                         : ZEPAudioChannelOrder::bundleOrderForChannelMask(audioFile_->channelMask(), channels);
    // Shared: an initialisation again (the graph made anew) copies from it too.
    source_->firstBuffer = firstBuffer_;
    source_->piece = ZEPAudioBufferList::create(
        channels, std::clamp<quint64>(quint64(audioFile_->sampleRate()), 1, quint64(frames)), error);
    if (source_->piece && makePlaybackBuffers(channels, quint64(frames), error))
        return true;
    source_.reset();
    return false;
}

ZEPPrefetchingAudioGenerator::PlaybackLoader ZEPAudioFileAudioGenerator::playbackLoader()
{
    return [source = source_](PlaybackBuffer &buffer) {
        std::lock_guard guard(source->readLock);
        source->load(buffer);
    };
}

std::shared_ptr<const ZEPAudioFileAudioGenerator::ReadingSince> ZEPAudioFileAudioGenerator::readingSince() const
{
    return source_ ? source_->readingSince : nullptr;
}

bool ZEPAudioFileAudioGenerator::loadPlaybackBufferWithoutDisk(PlaybackBuffer &buffer)
{
    // A load holding the lock may wait on the disk: then a disk thread
    // loads this buffer after it.
    if (!source_)
        return false;
    std::unique_lock guard(source_->readLock, std::try_to_lock);
    if (!guard.owns_lock() || !buffer.fitsIn(buffer.range(), source_->firstBuffer.get()))
        return false;
    source_->load(buffer);
    // Its one use: the file plays from here on.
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
    if (!source_)
        return;
    std::lock_guard guard(source_->readLock);
    if (source_->file->numberOfChannels() != buffer.numberOfChannels())
        return;
    if (source_->file->getAudio(buffer, info.sampleTime()))
        source_->order.apply(buffer);
    else
        buffer.clear();
}
