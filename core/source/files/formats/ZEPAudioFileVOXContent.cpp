/*
 * Treats a file as bare samples without a header, so the format comes from fixed defaults when
 * reading and from the properties when writing. Parsing restores the defaults, takes the whole
 * file as audio data and derives the frame count from it. For writing, beginWrite checks the
 * layout and creates a temporary file, and endWrite flushes, records the size and closes, with no
 * header to patch.
 */
#include "files/formats/ZEPAudioFileVOXContent.h"

#include "foundation/system/ZEPURLExtension.h"

#include <QFileInfo>

ZEP_REGISTER_AUDIO_FILE_CONTENT(ZEPAudioFileVOXContent, "VOX Audio File", "vox")

ZEPAudioFileVOXContent::ZEPAudioFileVOXContent()
{
    setDefaultLayout();
}

void ZEPAudioFileVOXContent::setDefaultLayout()
{
    setEncoding(kAudioFormatULaw);
    setBitDepth(8);
    setSampleRate(8000.0);
    setNumberOfChannels(1);
    // 8000 samples a second of 8 bits on one channel make 64000 bits.
    setBitrate(64000);
    setFloatingPoint(false);
    setBytesPerSample(1);
}

bool ZEPAudioFileVOXContent::supportsURL(const QUrl &url)
{
    // suffix() is the text after the last dot, so "take.old.vox" passes too.
    return ZEPURLExtension::existsAsFile(url) && QFileInfo(url.toLocalFile()).suffix() == QLatin1String("vox");
}

bool ZEPAudioFileVOXContent::reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const
{
    // The format has no failures of its own; the generic content error
    // stands in for any that would come.
    return ZEPAudioFileContentError::report(error, code, actionKey);
}

bool ZEPAudioFileVOXContent::parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error)
{
    if (!reader)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_reading");
    adoptFileReader(std::move(reader));
    setDefaultLayout();
    setAudioData(0, fileSize());
    setFramesFromData();
    return true;
}

bool ZEPAudioFileVOXContent::beginWrite(ZEPErrorRef *error)
{
    if (!hasPlausibleLayout(numberOfChannels(), sampleRate()) || bitDepth() < 1 || bitDepth() > 32)
        return ZEPAudioFileContentError::report(error, ZEPAudioFileContentError::NoFormatError,
                                                "ZEPAudioFileContent_action_writing");
    // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2.
    setBytesPerSample(quint32((bitDepth() + 7) / 8));
    setFrames(0);
    setAudioData(0, 0);
    return makeWriteConverter(error) && createTemporaryFile(error);
}

bool ZEPAudioFileVOXContent::endWrite(ZEPErrorRef *error)
{
    ZEPFileWriter *writer = fileWriter();
    if (!writer)
        return ZEPFileError::report(error, EBADF, "ZEPFile_action_writing");
    // The result is kept so that the size is set and the writer closed after a failed flush as
    // well.
    const bool flushed = writer->flush(error);
    setFileSize(audioDataBytesWritten());
    closeFileWriter();
    return flushed;
}
