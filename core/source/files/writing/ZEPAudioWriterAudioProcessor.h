#pragma once

#include "files/waveform/ZEPWaveformFiles.h"
#include "files/writing/ZEPAudioFileDestination.h"
#include "files/writing/ZEPRangeRenderAudioProcessor.h"

#include <QMap>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

class ZEPFileWriter;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioWriterAudioProcessorError, ZeroLengthRange = 2)

/*
    Renders a time range of the graph upstream of it offline (see
    ZEPRangeRenderAudioProcessor) into one raw file per channel, 32-bit
    floats in the machine's byte order from the range's start with no
    header ("mix.00", "mix.01", ...), and, for each waveform class named,
    one overview file per channel ("mix.00.ZEPMinMaxWaveform").

        writer->setBaseDirectory(folder); writer->setBaseFilename("mix");
        writer->setSampleRate(48000); writer->setNumberOfChannels(2);
        writer->setRange({0.0, 2.5});
        stream->initialize(&error);      // makes the files, empty
        writer->start(&error);           // renders; resultURLs() lists them

    A failed or cancelled render deletes every result file; a cancelled one
    reports no error. With waveforms the block length is rounded to whole
    entries of 256 frames. The base name must name a file inside the base
    folder.
*/
class ZEPAudioWriterAudioProcessor : public ZEPRangeRenderAudioProcessor, public ZEPAudioFileDestination
{
    ZEP_PROCESSOR_CLASS(ZEPAudioWriterAudioProcessor)

public:
    ZEPAudioWriterAudioProcessor();
    ~ZEPAudioWriterAudioProcessor() override;

    const QStringList &waveformClasses() const noexcept { return waveformClasses_; }
    void setWaveformClasses(const QStringList &classNames) { waveformClasses_ = classNames; }
    // Key ("00", "00.ZEPMinMaxWaveform") -> file, for every result file.
    const QMap<QString, QUrl> &resultURLs() const noexcept { return resultURLs_; }

    // Key of channel `channel`'s samples: "00", "01", ...
    static QString keyForChannel(quint64 channel);

    // Code 2 for a range of length 0; ZEPFileError 514 without a base
    // folder or with a base name that is no file name; the file error of a
    // result file that cannot be made (the files made before stay listed).
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Renders and writes the whole range (and tail) before returning.
    bool start(ZEPErrorRef *error = nullptr) override;
    // Closes the files and releases the block.
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

private:
    bool writeBlock(const ZEPAudioBufferList &block, ZEPErrorRef *error) override;
    [[nodiscard]] bool createChannelFiles(ZEPErrorRef *error);
    void closeFiles();
    void deleteResults();

    QStringList waveformClasses_;
    std::vector<std::unique_ptr<ZEPFileWriter>> channelWriters_;
    ZEPWaveformFiles waveformFiles_;
    QMap<QString, QUrl> resultURLs_;
};
