/*
 * Reads and writes AU sound files on top of the shared PCM content class. A parse loads the fixed
 * 24-byte header, turns its encoding code into layout properties, checks them and then hands on
 * the byte range of the samples. A write goes the other way: beginWrite turns the properties into
 * a code and writes a header with an empty size, and endWrite patches that size once the sample
 * bytes are counted. One table of encodings serves both directions, so a layout without a row in
 * it can be neither read nor written.
 */
#include "files/formats/ZEPAudioFileAUContent.h"

#include "files/bytes/ZEPAudioFileChunk.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QtEndian>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileAUContent, "AU File", "au", "snd")

namespace {

constexpr quint32 auMagic = ZEPFourCharCode(".snd");

struct AUEncoding
{
    quint32 code;
    quint32 encoding;
    quint64 bitDepth;
    bool floatingPoint;
};

constexpr AUEncoding auEncodings[] = {
    {1, kAudioFormatULaw, 8, false},       {2, kAudioFormatLinearPCM, 8, false},  {3, kAudioFormatLinearPCM, 16, false},
    {4, kAudioFormatLinearPCM, 24, false}, {5, kAudioFormatLinearPCM, 32, false}, {6, kAudioFormatLinearPCM, 32, true},
    {27, kAudioFormatALaw, 8, false},
};

} // namespace

ZEPAudioFileAUContent::ZEPAudioFileAUContent()
{
    setEncoding(kAudioFormatLinearPCM);
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
}

bool ZEPAudioFileAUContent::supportsURL(const QUrl &url)
{
    return fileBeginsWithFourCharCode(url, auMagic);
}

quint32 ZEPAudioFileAUContent::sampleFormatFlags() const
{
    if (encoding() != kAudioFormatLinearPCM)
        return 0;
    return kAudioFormatFlagIsBigEndian
           | (isFloatingPoint() ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger);
}

bool ZEPAudioFileAUContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    return reportWithFileName<ZEPAudioFileAUContentError>(error, code, actionKey);
}

quint32 ZEPAudioFileAUContent::encodingCode() const
{
    // µ-law and A-law are 8-bit whatever the depth says.
    const bool companded = encoding() == kAudioFormatULaw || encoding() == kAudioFormatALaw;
    // A 24-bit integer layout gives 4 and 32-bit float gives 6, while 64-bit float matches no row
    // and falls through to 0, which beginWrite refuses.
    for (const AUEncoding &candidate : auEncodings)
        if (candidate.encoding == encoding()
            && (companded || (candidate.bitDepth == bitDepth() && candidate.floatingPoint == isFloatingPoint())))
            return candidate.code;
    return 0;
}

bool ZEPAudioFileAUContent::setLayoutFromEncodingCode(quint32 code)
{
    // An unknown code leaves the loop before any setter has run, so the properties keep their
    // earlier values.
    for (const AUEncoding &candidate : auEncodings)
        if (candidate.code == code) {
            setEncoding(candidate.encoding);
            setBitDepth(candidate.bitDepth);
            setFloatingPoint(candidate.floatingPoint);
            setBytesPerSample(quint32(candidate.bitDepth / 8));
            return true;
        }
    return false;
}

bool ZEPAudioFileAUContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    adoptFileReader(std::move(reader));
    ZEPAudioFileChunk header;
    header.setFile(fileReader());
    header.setByteOrder(ZEPAudioFileChunk::BigEndian);
    header.setDataLength(HeaderLength);
    if (!header.loadFromFile(error))
        return false;
    // The fields go through quint32 before they are widened, so one with its top bit set stays a
    // large positive number: a size of 0xFFFFFFFF becomes 4294967295 instead of a negative value.
    const quint64 dataOffset = quint32(header.intValueAtPosition(4));
    const quint64 dataSize = quint32(header.intValueAtPosition(8));
    const quint32 code = quint32(header.intValueAtPosition(12));
    const double rate = quint32(header.intValueAtPosition(16));
    const quint64 channels = quint32(header.intValueAtPosition(20));
    if (!setLayoutFromEncodingCode(code))
        return reportFormatError(error, ZEPAudioFileAUContentError::UnsupportedEncodingError,
                                 "ZEPAudioFileContent_action_parsing");
    if (!hasPlausibleLayout(channels, rate))
        return reportFormatError(error, ZEPAudioFileAUContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_parsing");
    // An offset equal to the file size passes and leaves no sample bytes; a larger one is refused,
    // so the subtraction below cannot wrap.
    if (dataOffset < HeaderLength || dataOffset > fileSize())
        return reportFormatError(error, ZEPAudioFileAUContentError::BadDataOffsetError,
                                 "ZEPAudioFileContent_action_parsing");
    setSampleRate(rate);
    setNumberOfChannels(channels);
    setBitrate(quint64(double(bitDepth()) * double(channels) * rate));
    // A size that fits the file is the data's (what follows may be a pad
    // byte or anything else); 0, 0xFFFFFFFF and sizes past the end mean
    // "to the end of the file".
    const quint64 available = fileSize() - dataOffset;
    // With 1000 bytes after the offset, a size field of 600 gives 600 bytes, while 0 or 4000 gives
    // 1000.
    setAudioData(dataOffset, dataSize != 0 && dataSize <= available ? dataSize : available);
    setFramesFromData();
    return true;
}

bool ZEPAudioFileAUContent::beginWrite(ZEPErrorRef *error)
{
    // Going to the code and back normalises the properties: µ-law with a depth of 16 finds code 1
    // and comes back as 8 bits and one byte a sample. This comes before the converter is made, so
    // that the converter and the header describe the same layout.
    const quint32 code = encodingCode();
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()) || code == 0 || !setLayoutFromEncodingCode(code))
        return reportFormatError(error, ZEPAudioFileAUContentError::UnsupportedLayoutError,
                                 "ZEPAudioFileContent_action_writing");
    setAudioDataByteOrder(ZEPAudioFileChunk::BigEndian);
    setFrames(0);
    if (!makeWriteConverter(error) || !createTemporaryFile(error))
        return false;
    ZEPAudioFileChunk header;
    header.setByteOrder(ZEPAudioFileChunk::BigEndian);
    header.appendFourCharCode(auMagic);
    header.appendInt(qint32(HeaderLength));
    // Placeholder for the data size at byte 8, the position endWrite seeks to.
    header.appendInt(0);
    header.appendInt(qint32(code));
    header.appendInt(qint32(quint32(sampleRate())));
    header.appendInt(qint32(numberOfChannels()));
    setAudioData(HeaderLength, 0);
    return fileWriter()->setPositionToEnd(error)
           && fileWriter()->writeBuffer(header.data().constData(), quint64(header.data().size()), error);
}

bool ZEPAudioFileAUContent::endWrite(ZEPErrorRef *error)
{
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    const quint64 dataBytes = audioDataBytesWritten();
    const quint32 sizeField = dataBytes >= 0xFFFFFFFFu ? 0xFFFFFFFFu : quint32(dataBytes);
    // No pad byte after odd data: the format has no alignment, and readers
    // that go by the file's length (ffmpeg) would take it for a sample.
    const bool written = writer->setPosition(8, error) && writer->writeIntValue(qToBigEndian(qint32(sizeField)), error)
                         && writer->flush(error);
    // The patch leaves the writer just behind the size field, so the file size is worked out from
    // the counts and not from the writer's position. The writer is closed whether or not the patch
    // succeeded.
    setFileSize(HeaderLength + dataBytes);
    closeFileWriter();
    return written;
}
