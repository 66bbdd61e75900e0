/*
 * Streams a rendered range into raw per-channel files and optional overview files. Initialising
 * opens the files and then fixes the block length. start renders, with writeBlock handing each
 * channel to the writer of the same index and the whole block to the overviews. resultURLs_ is
 * both the caller's list of results and the list deleteResults works through when a render does
 * not finish.
 */
#include "files/writing/ZEPAudioWriterAudioProcessor.h"

#include "audio/ZEPAudioBufferList.h"
#include "files/bytes/ZEPFileWriter.h"
#include "foundation/system/ZEPURLExtension.h"

#include <cmath>

ZEP_REGISTER_PROCESSOR(ZEPAudioWriterAudioProcessor)

namespace {
constexpr quint64 framesPerWaveformEntry = 256;
} // namespace

ZEPAudioWriterAudioProcessor::ZEPAudioWriterAudioProcessor() = default;

ZEPAudioWriterAudioProcessor::~ZEPAudioWriterAudioProcessor() = default;

QString ZEPAudioWriterAudioProcessor::keyForChannel(quint64 channel)
{
    // The width of 2 is a minimum: 7 gives "07" and 123 gives "123".
    return QStringLiteral("%1").arg(channel, 2, 10, QLatin1Char('0'));
}

bool ZEPAudioWriterAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    if (range().length == 0.0)
        return failInitialize<ZEPAudioWriterAudioProcessorError>(
            error, ZEPAudioWriterAudioProcessorError::ZeroLengthRange, "ZEPAudioProcessor_action_initializeForRender");
    if (!hasUsableDestination())
        return failInitialize<ZEPFileError>(error, ZEPFileError::WriteInvalidFileNameError,
                                            "ZEPAudioProcessor_action_initializeForRender");
    // The old writers must go first: createChannelFiles appends, and writeBlock takes a writer's
    // index as its channel. The earlier files stay on disk and are only no longer listed.
    closeFiles();
    resultURLs_.clear();
    if (!createChannelFiles(error))
        return false;
    const bool madeWaveforms = waveformFiles_.create(*this, waveformClasses_, numberOfChannels(), error);
    // Listed before the result is tested, so overviews made ahead of a failure are known too.
    for (auto [key, url] : waveformFiles_.URLs().asKeyValueRange())
        resultURLs_.insert(key, url);
    if (!madeWaveforms)
        return false;
    if (!waveformClasses_.isEmpty()) {
        // Whole entries in every block but the last.
        const quint64 frames = renderFrames() == 0 ? quint64(std::max(0.0, sampleRate())) : renderFrames();
        // Rounds to the nearest whole entry: 1000 frames are 3.9 entries, so 4, or 1024 frames;
        // 48000 are 187.5, so 188, or 48128. 100 frames round to 0 and get one entry below.
        // prepareRender sizes the buffer from this, so it comes last.
        setRenderFrames(quint64(std::llround(double(frames) / double(framesPerWaveformEntry)))
                        * framesPerWaveformEntry);
        if (renderFrames() == 0)
            setRenderFrames(framesPerWaveformEntry);
    }
    return prepareRender(error);
}

bool ZEPAudioWriterAudioProcessor::createChannelFiles(ZEPErrorRef *error)
{
    for (quint64 channel = 0; channel < numberOfChannels(); ++channel) {
        const QString key = keyForChannel(channel);
        const QUrl url = ZEPWaveformFiles::urlOfKey(*this, key);
        auto writer = ZEPFileWriter::writerWithNewFile(url, error);
        if (!writer)
            return false;
        resultURLs_.insert(key, url);
        channelWriters_.push_back(std::move(writer));
    }
    return true;
}

bool ZEPAudioWriterAudioProcessor::start(ZEPErrorRef *error)
{
    ZEPErrorRef failure;
    const Outcome outcome = renderRange(&failure);
    if (outcome == Outcome::Finished) {
        // Flushing is best effort: every block has been written already.
        for (const auto &writer : channelWriters_)
            (void)writer->flush();
        (void)waveformFiles_.flush();
        return true;
    }
    deleteResults();
    if (outcome == Outcome::Failed && error)
        *error = failure;
    return false;
}

bool ZEPAudioWriterAudioProcessor::writeBlock(const ZEPAudioBufferList &block, ZEPErrorRef *error)
{
    // A failure part way leaves channels of unequal length, which start settles by deleting them
    // all.
    for (quint64 channel = 0; channel < channelWriters_.size(); ++channel)
        if (!channelWriters_[channel]->writeBuffer(block.channel(channel), block.frames() * sizeof(float), error))
            return false;
    // The overviews can be made again from the samples: their write errors
    // do not end the render.
    (void)waveformFiles_.append(block);
    return true;
}

bool ZEPAudioWriterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    // resultURLs_ is kept, so the files can still be looked up afterwards.
    closeFiles();
    releaseBuffer();
    return true;
}

void ZEPAudioWriterAudioProcessor::closeFiles()
{
    channelWriters_.clear();
    waveformFiles_.close();
}

void ZEPAudioWriterAudioProcessor::deleteResults()
{
    // Closed first, as some systems refuse to delete an open file.
    closeFiles();
    // Best effort: a file that cannot be deleted is left where it is.
    for (const QUrl &url : std::as_const(resultURLs_))
        (void)ZEPURLExtension::deleteItem(url);
    resultURLs_.clear();
}
