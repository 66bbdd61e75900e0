#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/formats/ZEPAudioFileReader.h"
#include "files/playback/ZEPPlaybackFrames.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>
#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioFileAudioGenerator)

// The reader reads on one thread at a time, whichever initialisation's
// load reads it: a load holds the lock while it fills a buffer, and
// nothing the controlling thread does waits for it. The loads' lane of
// the disk threads.
struct ZEPAudioFileAudioGenerator::FileShare
{
    std::mutex readLock;
    // The file's audio from frame 0 read when it was prepared; under
    // `readLock`, null once it served the first preparation.
    std::shared_ptr<const ZEPAudioBufferList> firstBuffer;
    // The device number of its volume; 0 when unknown.
    quint64 volume = 0;
};

// The file and its channel order, as one initialisation reads them.
struct ZEPAudioFileAudioGenerator::Source
{
    std::shared_ptr<FileShare> share;
    std::shared_ptr<ZEPAudioFileReader> file;
    // The file's channels in the order the graph's bundles address.
    ZEPAudioChannelOrder order;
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

    // Holding the share's `readLock`.
    void load(PlaybackBuffer &buffer)
    {
        markDelivering();
        if (buffer.load(file.get(), order, share->firstBuffer.get(), piece.get(), [this] { markDelivering(); }))
            share->firstBuffer.reset();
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
    fileShare_.reset();
    if (const auto &reader = audioFile.reader()) {
        fileShare_ = std::make_shared<FileShare>();
        fileShare_->firstBuffer = audioFile.firstBuffer();
        const ZEPFileReader *bytes = reader->fileContent() ? reader->fileContent()->fileReader() : nullptr;
        fileShare_->volume = bytes ? bytes->volume() : 0;
    }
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
    source_->share = fileShare_;
    source_->file = audioFile_;
    const auto &speakers = audioFile_->channelSpeakers();
    source_->order = !speakers.empty()
                         ? ZEPAudioChannelOrder::bundleOrderForSpeakers(speakers)
                         : ZEPAudioChannelOrder::bundleOrderForChannelMask(audioFile_->channelMask(), channels);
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
        std::lock_guard guard(source->share->readLock);
        source->load(buffer);
    };
}

std::shared_ptr<const void> ZEPAudioFileAudioGenerator::playbackLane() const
{
    return fileShare_;
}

quint64 ZEPAudioFileAudioGenerator::playbackVolume() const noexcept
{
    return fileShare_ ? fileShare_->volume : 0;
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
    std::unique_lock guard(source_->share->readLock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    // It serves the first preparation only: the file plays from here on.
    const std::shared_ptr<const ZEPAudioBufferList> first = std::move(source_->share->firstBuffer);
    if (!buffer.fitsIn(buffer.range(), first.get()))
        return false;
    return buffer.load(source_->file.get(), source_->order, first.get());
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
    std::lock_guard guard(source_->share->readLock);
    if (source_->file->numberOfChannels() != buffer.numberOfChannels())
        return;
    if (source_->file->getAudio(buffer, info.sampleTime()))
        source_->order.apply(buffer);
    else
        buffer.clear();
}
