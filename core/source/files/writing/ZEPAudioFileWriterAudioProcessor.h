#pragma once

#include "files/metadata/ZEPAudioLabel.h"
#include "files/writing/ZEPAudioFileDestination.h"
#include "files/writing/ZEPAudioFileFormatSettings.h"
#include "files/writing/ZEPRangeRenderAudioProcessor.h"
#include "foundation/observation/ZEPObservableList.h"

#include <QUrl>
#include <QVariantMap>

#include <memory>

class ZEPAudioFileContent;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileWriterAudioProcessorError, UnknownFormat = 1, ZeroLengthRange = 2,
                             UnknownFormatProperty = 3)

/*
    Renders a time range of the graph upstream of it offline (see
    ZEPRangeRenderAudioProcessor) into one audio file of any registered
    format, with the labels, metadata and format properties given, and
    never over an existing file: the result is the first free name of
    "take.wav", "take-1.wav", "take-2.wav" ...

        writer->setFormat("WAVE File"); writer->setBitDepth(24);
        writer->setBaseDirectory(folder); writer->setBaseFilename("take");
        writer->setSampleRate(48000); writer->setNumberOfChannels(2);
        writer->setRange({1.0, 2.0});
        stream->initialize(&error);      // the format writes a hidden file
        writer->start(&error);           // renders; resultURL() is the file

    The format writes into a hidden file in the base folder, moved to the
    result when the render is done. A failed or cancelled render deletes
    it (a cancellation is ZEPCocoaError 3072). When only the final move
    fails, the finished render is kept where the format wrote it
    (`fileContent()->URL()` until uninitialising) and the move's error is
    returned.
*/
class ZEPAudioFileWriterAudioProcessor : public ZEPRangeRenderAudioProcessor,
                                         public ZEPAudioFileDestination,
                                         public ZEPAudioFileFormatSettings
{
    ZEP_PROCESSOR_CLASS(ZEPAudioFileWriterAudioProcessor)

public:
    struct Key
    {
        static inline const QString labels = QStringLiteral("labels");
    };

    ZEPAudioFileWriterAudioProcessor();
    ~ZEPAudioFileWriterAudioProcessor() override;

    // Set on the format by key (ZEPAudioFileContent::setValueForKey).
    const QVariantMap &fileContentProperties() const noexcept { return fileContentProperties_; }
    void setFileContentProperties(const QVariantMap &properties) { fileContentProperties_ = properties; }
    QVariantMap &metadata() noexcept { return metadata_; }
    const QVariantMap &metadata() const noexcept { return metadata_; }

    // Labels: an indexed to-many list ("labels", observable).
    quint64 countOfLabels() const noexcept { return labels_.count(); }
    const std::vector<std::shared_ptr<ZEPAudioLabel>> &labels() const noexcept { return labels_.elements(); }
    std::shared_ptr<ZEPAudioLabel> objectInLabelsAtIndex(quint64 index) const { return labels_.at(index); }
    // False, inserting nothing, for a null label or indexes that do not
    // fit the list.
    bool insertObject(const std::shared_ptr<ZEPAudioLabel> &label, quint64 index)
    {
        return labels_.insert({label}, {index});
    }
    bool insertLabels(const std::vector<std::shared_ptr<ZEPAudioLabel>> &labels, const QList<quint64> &indexes)
    {
        return labels_.insert(labels, indexes);
    }
    void removeObjectFromLabelsAtIndex(quint64 index) { (void)labels_.remove({index}); }
    void removeLabelsFromIndexes(const QList<quint64> &indexes) { (void)labels_.remove(indexes); }

    const QUrl &resultURL() const noexcept { return resultURL_; }
    // Exists from initialising to uninitialising.
    ZEPAudioFileContent *fileContent() const noexcept { return fileContent_.get(); }

    // The first item in the base folder that does not exist: the base
    // name, then "<base>-1", "<base>-2" ..., with the extension unless it
    // is empty.
    QUrl createResultURLWithExtension(const QString &extension) const;
    // Moves the format's finished file to `resultURL`, never over an
    // existing item.
    [[nodiscard]] bool replaceResultWithFileAtTemporaryURL(ZEPErrorRef *error = nullptr);

    // Codes 1 and 2, 3 for a format property the format does not have,
    // ZEPFileError 514 without a base folder or with a base name that is
    // no file name, or the format's error.
    [[nodiscard]] bool initializeForRender(ZEPErrorRef *error = nullptr) override;
    // Renders the whole range (and tail) before returning.
    bool start(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool uninitialize(ZEPErrorRef *error = nullptr) override;

private:
    bool writeBlock(const ZEPAudioBufferList &block, ZEPErrorRef *error) override;
    [[nodiscard]] bool configureContent(ZEPErrorRef *error);
    [[nodiscard]] bool finishRender(ZEPErrorRef *error);
    void abandonRender();

    QVariantMap fileContentProperties_;
    QVariantMap metadata_;
    QUrl resultURL_;
    std::shared_ptr<ZEPAudioFileContent> fileContent_;
    // The format's file is complete (moved, or kept after a failed move).
    bool renderFinished_ = false;
    ZEPObservableList<ZEPAudioLabel> labels_{*this, Key::labels};
};
