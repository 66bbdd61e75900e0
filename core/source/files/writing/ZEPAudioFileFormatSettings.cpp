/*
 * Turns the stored settings into a new content object: the display name is resolved to a class
 * name, the class to an object, and the properties are then copied onto it.
 */
#include "files/writing/ZEPAudioFileFormatSettings.h"

#include "files/formats/ZEPAudioFileContent.h"

std::shared_ptr<ZEPAudioFileContent> ZEPAudioFileFormatSettings::makeContent(double sampleRate, quint64 channels,
                                                                             const QUrl &writingDirectory) const
{
    const QString className = ZEPAudioFileContent::fileContentClassForFormat(format_);
    std::shared_ptr<ZEPAudioFileContent> content =
        className.isEmpty() ? nullptr : ZEPAudioFileContent::contentOfClass(className);
    if (!content)
        return nullptr;
    content->setWritingDirectory(writingDirectory);
    // No encoding (0, the default) leaves the format's own: linear PCM
    // where it writes that.
    if (encoding_ != 0)
        content->setEncoding(encoding_);
    content->setSampleRate(sampleRate);
    // Unlike the encoding, these are passed on even at their defaults, so a bit depth of 0 reaches
    // the content as 0.
    content->setBitDepth(bitDepth_);
    content->setNumberOfChannels(channels);
    content->setFloatingPoint(floatingPoint_);
    content->setAudioDataByteOrder(audioDataByteOrder_);
    content->setBitrate(bitrate_);
    content->setQuality(quality_);
    return content;
}
