/*
 * Moves sample frames between a file and audio buffers, with the byte layout set by a subclass
 * shared by both directions. For reading, adoptFileReader comes first, then the layout; getAudio
 * and readFrames decode from a kept block, which fillReadBlock replaces when a frame lies outside
 * it. Writing goes in order: open a writer, make the converter, call writeAudio for each buffer,
 * then finishAudioData. The codec and block are built from the layout once, so a layout changed
 * after the first read needs a new adoptFileReader.
 */
#include "files/formats/ZEPAudioFilePCMContent.h"

#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"

#include <new>

void ZEPAudioFilePCMContent::adoptFileReader(std::unique_ptr<ZEPFileReader> reader)
{
    // Reads use the reader, codec and block under this same lock, so none of them can be freed in
    // the middle of a read.
    std::lock_guard lock(readLock_);
    fileReader_ = std::move(reader);
    // The layout may be another one now.
    readCodec_.reset();
    // The block's byte size follows from the frame size, so a kept one could be too small for a
    // new layout.
    readBlock_.reset();
    blockFrames_ = 0;
    setFileSize(fileReader_ ? fileReader_->length() : 0);
}

AudioStreamBasicDescription ZEPAudioFilePCMContent::fileSampleDescription() const
{
    // A 20-bit sample in a 3-byte container compares 24 with 20 and is described as aligned high;
    // a 24-bit one is packed. In stereo both take 6 bytes per frame.
    const quint32 containerBits = bytesPerSample_ * 8;
    const quint32 bits = quint32(bitDepth());
    AudioStreamBasicDescription description{};
    description.mSampleRate = sampleRate();
    description.mFormatID = encoding();
    // A sample narrower than its container sits at the container's top.
    description.mFormatFlags =
        sampleFormatFlags() | (bits == containerBits ? kAudioFormatFlagIsPacked : kAudioFormatFlagIsAlignedHigh);
    description.mBytesPerFrame = quint32(bytesPerFrame());
    description.mBytesPerPacket = description.mBytesPerFrame;
    description.mFramesPerPacket = 1;
    description.mChannelsPerFrame = quint32(numberOfChannels());
    description.mBitsPerChannel = bits;
    return description;
}

void ZEPAudioFilePCMContent::setAudioData(quint64 position, quint64 length) noexcept
{
    audioDataPosition_ = position;
    audioDataLength_ = length;
}

void ZEPAudioFilePCMContent::setFramesFromData() noexcept
{
    // 1000 bytes of 6-byte frames count as 166 frames, leaving out the last 4 bytes. Sample size
    // and channels must be set first, or the count becomes 0.
    const quint64 frameBytes = bytesPerFrame();
    setFrames(frameBytes == 0 ? 0 : audioDataLength_ / frameBytes);
}

bool ZEPAudioFilePCMContent::readsDirectly() const noexcept
{
    const quint32 format = encoding();
    return format == kAudioFormatLinearPCM || format == kAudioFormatULaw || format == kAudioFormatALaw;
}

bool ZEPAudioFilePCMContent::prepareReading(ZEPErrorRef *error)
{
    if (!fileReader_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    if (!readCodec_) {
        readCodec_ = ZEPLinearPCMCodec::codecForDescription(fileSampleDescription());
        if (!readCodec_ || readCodec_->numberOfChannels() != numberOfChannels())
            return ZEPAudioConverterError::report(error, kAudioConverterErr_FormatNotSupported,
                                                  "ZEPAudioConverter_action_creating");
    }
    if (!readBlock_) {
        // 24-bit stereo has 6-byte frames, so 131072 bytes hold 21845 whole frames. A frame wider
        // than that still gets a block of one frame.
        readBlockFrames_ = std::max<quint64>(ReadBlockBytes / bytesPerFrame(), 1);
        readBlock_.reset(new (std::nothrow) quint8[readBlockFrames_ * bytesPerFrame()]);
        if (!readBlock_)
            return ZEPFileError::report(error, ENOMEM, "ZEPFile_action_reading");
    }
    return true;
}

bool ZEPAudioFilePCMContent::getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error)
{
    quint64 count = 0;
    if (!prepareReadBuffer(buffer, frame, count, error))
        return false;
    return count == 0 || readFrames(buffer, 0, frame, count, error);
}

bool ZEPAudioFilePCMContent::readFrames(ZEPAudioBufferList &destination, quint64 position, quint64 frame, quint64 count,
                                        ZEPErrorRef *error)
{
    // Each count is compared with what remains after its start, not added to it, so huge values
    // cannot wrap around and pass.
    if (destination.numberOfChannels() != numberOfChannels() || position > destination.frames()
        || count > destination.frames() - position || frame > frames() || count > frames() - frame)
        return ZEPFileError::report(error, EINVAL, "ZEPFile_action_reading");
    std::lock_guard lock(readLock_);
    if (!prepareReading(error))
        return false;
    const AudioBufferList block{1, {AudioBuffer{1, quint32(readBlockFrames_ * bytesPerFrame()), readBlock_.get()}}};
    while (count > 0) {
        // The first test keeps the subtraction in the second from wrapping. An empty block has
        // blockFrames_ at 0, which forces a fill for any frame.
        if (frame < blockFirstFrame_ || frame - blockFirstFrame_ >= blockFrames_) {
            if (!fillReadBlock(frame, error))
                return false;
        }
        const quint64 offset = frame - blockFirstFrame_;
        // With a block of 21845 frames from frame 0, reading 1000 frames at 21000 takes 845 here,
        // then refills at 21845 for the other 155.
        const quint64 frames = std::min(count, blockFrames_ - offset);
        readCodec_->decodeToFloat(block, offset, quint32(frames), *destination.audioBufferList(), position);
        frame += frames;
        position += frames;
        count -= frames;
    }
    return true;
}

bool ZEPAudioFilePCMContent::fillReadBlock(quint64 frame, ZEPErrorRef *error)
{
    // Emptied before the read, because a failed one may leave the block partly overwritten; the
    // next readFrames then goes to the file again.
    blockFrames_ = 0;
    const quint64 frames = std::min(readBlockFrames_, this->frames() - frame);
    quint64 length = frames * bytesPerFrame();
    if (!fileReader_->getBufferAtPosition(audioDataPosition_ + frame * bytesPerFrame(), readBlock_.get(), length,
                                          error))
        return false;
    blockFirstFrame_ = frame;
    blockFrames_ = frames;
    return true;
}

QString ZEPAudioFilePCMContent::actionWithFileName(const char *actionKey) const
{
    return ZEPStringWithFormat(QStringLiteral("%@ '%@'"), ZEPLocalizedString(QString::fromLatin1(actionKey)),
                               fileName());
}

bool ZEPAudioFilePCMContent::createTemporaryFile(ZEPErrorRef *error)
{
    if (!createTemporaryFileURL(error))
        return false;
    fileWriter_ = ZEPFileWriter::writerWithURL(URL(), error);
    return fileWriter_ != nullptr;
}

bool ZEPAudioFilePCMContent::openFileWriter(const QUrl &file, ZEPErrorRef *error)
{
    if (!ZEPURLExtension::createFile(file, error))
        return false;
    fileWriter_ = ZEPFileWriter::writerWithURL(file, error);
    return fileWriter_ != nullptr;
}

bool ZEPAudioFilePCMContent::makeWriteConverter(ZEPErrorRef *error)
{
    std::lock_guard lock(converterLock_);
    converter_ =
        ZEPAudioConverter::converterWithSourceFormat(ZEPAudioStreamDescription(sampleRate(), numberOfChannels()),
                                                     ZEPAudioStreamDescription(fileSampleDescription()), error);
    return converter_ != nullptr;
}

bool ZEPAudioFilePCMContent::writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error)
{
    if (buffer.numberOfChannels() != numberOfChannels())
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::ChannelCountMismatchError,
                                                "ZEPAudioFileContent_action_getAudio");
    if (!fileWriter_ || !converter_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    const quint64 count = buffer.frames();
    if (count == 0)
        return true;
    auto bytes = ZEPBufferList::create(1, count * bytesPerFrame(), error);
    if (!bytes || converter_->convertAudioBuffer(buffer, *bytes, error) == 0)
        return false;
    setFrames(frames() + count);
    // The total already includes this buffer, so the limit is tested before its bytes are written.
    // With the default limit of 4294967296 and 6-byte frames, 715827882 frames pass and one more
    // fails.
    if (audioDataBytesWritten() >= maximumAudioDataBytes())
        return reportFormatError(error, tooLargeErrorCode(), "ZEPAudioFileContent_action_writing");
    return fileWriter_->writeBuffer(bytes->bufferAtIndex(0), bytes->length(), error);
}

bool ZEPAudioFilePCMContent::finishAudioData(ZEPErrorRef *error)
{
    if (!fileWriter_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    // Three mono 24-bit frames make 9 bytes, and the pad makes 10. The pad is not counted in
    // frames(), so a second call would add another.
    if (audioDataBytesWritten() % 2 != 0 && !fileWriter_->writeBuffer("", 1, error))
        return false;
    return fileWriter_->flush(error);
}
