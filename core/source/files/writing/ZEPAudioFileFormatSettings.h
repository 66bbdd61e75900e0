#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class ZEPAudioFileContent;

/*
    The format a recording or a render writes, by the format's display
    name ("WAVE File"), and the writing properties handed to it. A mix-in
    of the processors that write audio files; plain values, one thread.
*/
class ZEPAudioFileFormatSettings
{
public:
    struct Defaults
    {
        qint32 audioDataByteOrder = 0;
        quint64 bitDepth = 0;
        bool floatingPoint = false;
    };
    ZEPAudioFileFormatSettings() = default;
    explicit ZEPAudioFileFormatSettings(Defaults defaults)
        : audioDataByteOrder_(defaults.audioDataByteOrder),
          bitDepth_(defaults.bitDepth),
          floatingPoint_(defaults.floatingPoint)
    {
    }

    const QString &format() const noexcept { return format_; }
    void setFormat(const QString &format) { format_ = format; }
    // 0: the format's own encoding.
    quint32 encoding() const noexcept { return encoding_; }
    void setEncoding(quint32 encoding) noexcept { encoding_ = encoding; }
    qint32 audioDataByteOrder() const noexcept { return audioDataByteOrder_; }
    void setAudioDataByteOrder(qint32 byteOrder) noexcept { audioDataByteOrder_ = byteOrder; }
    quint64 bitDepth() const noexcept { return bitDepth_; }
    void setBitDepth(quint64 bitDepth) noexcept { bitDepth_ = bitDepth; }
    bool isFloatingPoint() const noexcept { return floatingPoint_; }
    void setFloatingPoint(bool floatingPoint) noexcept { floatingPoint_ = floatingPoint; }
    quint64 bitrate() const noexcept { return bitrate_; }
    void setBitrate(quint64 bitrate) noexcept { bitrate_ = bitrate; }
    float quality() const noexcept { return quality_; }
    void setQuality(float quality) noexcept { quality_ = quality; }

    // A new content of the format, given the properties, the rate and
    // channels, and the folder to write its hidden file in; null when no
    // format class has the name.
    std::shared_ptr<ZEPAudioFileContent> makeContent(double sampleRate, quint64 channels,
                                                     const QUrl &writingDirectory) const;

private:
    QString format_;
    quint32 encoding_ = 0;
    qint32 audioDataByteOrder_ = 0;
    quint64 bitDepth_ = 0;
    bool floatingPoint_ = false;
    quint64 bitrate_ = 0;
    float quality_ = 0.0f;
};
