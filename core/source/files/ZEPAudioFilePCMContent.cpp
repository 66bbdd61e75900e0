/*
 * Moves uncompressed audio between a file and float-side buffers, with one converter_ member that
 * serves either direction. For reading, a reader is adopted, the place and length of the audio
 * data are set, and the frame count is derived from them; getAudio then seeks, reads and converts.
 * For writing, a writer is opened and makeWriteConverter called before the first writeAudio, and
 * finishAudioData comes last. readLock_ guards the reader and its position, converterLock_ the
 * creation of the converter.
 */
#include "files/ZEPAudioFilePCMContent.h"

#include "foundation/ZEPFormat.h"
#include "foundation/ZEPURLExtension.h"

void ZEPAudioFilePCMContent::adoptFileReader(std::unique_ptr<ZEPFileReader> reader)
{
    std::lock_guard lock(readLock_);
    fileReader_ = std::move(reader);
    // A null reader leaves the content with size 0, and getAudio then reports EBADF.
    setFileSize(fileReader_ ? fileReader_->length() : 0);
}

AudioStreamBasicDescription ZEPAudioFilePCMContent::fileSampleDescription() const
{
    // 24-bit samples in 4 bytes give 32 container bits, so they are flagged as aligned high; in 3
    // bytes the two numbers agree and they are packed.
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
    const quint64 frameBytes = bytesPerFrame();
    // Needs setAudioData first. A partial last frame is dropped: 1003 bytes at 4 per frame give
    // 250 frames. A frame size of zero gives no frames instead of a division by zero.
    setFrames(frameBytes == 0 ? 0 : audioDataLength_ / frameBytes);
}

std::shared_ptr<ZEPAudioConverter> ZEPAudioFilePCMContent::readConverter(ZEPErrorRef *error)
{
    std::lock_guard lock(converterLock_);
    // Built on the first read and then kept, so later format changes do not reach it. A failed
    // attempt leaves it null and the next read tries again.
    if (!converter_)
        converter_ = ZEPAudioConverter::converterWithSourceFormat(
            ZEPAudioStreamDescription(fileSampleDescription()),
            ZEPAudioStreamDescription(sampleRate(), numberOfChannels()), error);
    return converter_;
}

bool ZEPAudioFilePCMContent::getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error)
{
    quint64 count = 0;
    if (!prepareReadBuffer(buffer, frame, count, error))
        return false;
    // Nothing to read is a success, and the file is not touched.
    if (count == 0)
        return true;
    const quint64 byteCount = count * bytesPerFrame();
    QByteArray bytes(qsizetype(byteCount), Qt::Uninitialized); // filled by the read, or the call fails
    {
        // Seek and read share one lock, because another thread could otherwise move the reader's
        // position between them. The conversion below runs outside it.
        std::lock_guard lock(readLock_);
        if (!fileReader_)
            return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
        // With data at byte 44 and 4 bytes per frame, frame 100 is read from byte 444.
        quint64 length = byteCount;
        if (!fileReader_->setPosition(audioDataPosition_ + frame * bytesPerFrame(), error)
            || !fileReader_->getBuffer(bytes.data(), length, error))
            return false;
    }
    const auto converter = readConverter(error);
    if (!converter)
        return false;
    return converter->convertInput(bytes.constData(), byteCount, buffer, error);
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
    // URL() is read only after the temporary file has been made, since that call may set it.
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
    // Source and destination are the reverse of readConverter's. This replaces any converter
    // already held, and readConverter would hand this one back.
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
    // A conversion that yields zero counts as a failure, since empty buffers have already
    // returned.
    if (!bytes || converter_->convertAudioBuffer(buffer, *bytes, error) == 0)
        return false;
    setFrames(frames() + count);
    // Checked before the write, so a buffer that reaches the maximum puts no bytes in the file.
    // Reaching it exactly is already too large.
    if (audioDataBytesWritten() >= maximumAudioDataBytes())
        return reportFormatError(error, tooLargeErrorCode(), "ZEPAudioFileContent_action_writing");
    return fileWriter_->writeBuffer(bytes->bufferAtIndex(0), bytes->length(), error);
}

bool ZEPAudioFilePCMContent::finishAudioData(ZEPErrorRef *error)
{
    if (!fileWriter_)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    // An odd total gets one extra byte, so 1001 audio bytes occupy 1002. The frame count does not
    // change.
    if (audioDataBytesWritten() % 2 != 0 && !fileWriter_->writeBuffer("", 1, error))
        return false;
    return fileWriter_->flush(error);
}
