/*
 * Renders through a format's content object into its hidden file, then gives that file a free
 * name. Initialising checks the settings, makes and fills the content, opens its file and sizes
 * the block. start then pulls the range, each block going through writeBlock to the content, and
 * finishRender ends and moves the file. renderFinished_ records whether the file is complete, and
 * abandonRender deletes the file only while it is not.
 */
#include "files/writing/ZEPAudioFileWriterAudioProcessor.h"

#include "files/formats/ZEPAudioFileContent.h"
#include "foundation/system/ZEPURLExtension.h"

#include <QFileInfo>

ZEP_REGISTER_PROCESSOR(ZEPAudioFileWriterAudioProcessor)

namespace {
constexpr qint64 userCancelledError = 3072;
} // namespace

ZEPAudioFileWriterAudioProcessor::ZEPAudioFileWriterAudioProcessor() = default;

ZEPAudioFileWriterAudioProcessor::~ZEPAudioFileWriterAudioProcessor()
{
    abandonRender();
}

QUrl ZEPAudioFileWriterAudioProcessor::createResultURLWithExtension(const QString &extension) const
{
    const QString folder = baseDirectory().toLocalFile() + QLatin1Char('/');
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    for (quint64 number = 0;; ++number) {
        const QString name = number == 0 ? baseFilename() : QStringLiteral("%1-%2").arg(baseFilename()).arg(number);
        const QFileInfo item(folder + name + suffix);
        // exists() follows links, so a link whose target is gone needs isSymLink to count as
        // taken. With take.wav and take-1.wav present, the result is take-2.wav.
        if (!item.exists() && !item.isSymLink())
            return QUrl::fromLocalFile(item.filePath());
    }
}

bool ZEPAudioFileWriterAudioProcessor::initializeForRender(ZEPErrorRef *error)
{
    constexpr const char *action = "ZEPAudioProcessor_action_initializeForRender";
    using Error = ZEPAudioFileWriterAudioProcessorError;
    if (range().length == 0.0)
        return failInitialize<Error>(error, Error::ZeroLengthRange, action);
    if (ZEPAudioFileContent::fileContentClassForFormat(format()).isEmpty())
        return failInitialize<Error>(error, Error::UnknownFormat, action);
    if (!hasUsableDestination())
        return failInitialize<ZEPFileError>(error, ZEPFileError::WriteInvalidFileNameError, action);
    // Runs after the checks, so refused settings leave the previous content alone, and before
    // renderFinished_ is cleared: the other order would delete a finished file that a failed move
    // had left behind.
    abandonRender();
    renderFinished_ = false;
    fileContent_ = makeContent(sampleRate(), numberOfChannels(), baseDirectory());
    if (!fileContent_ || !configureContent(error)) {
        fileContent_.reset();
        return false;
    }
    if (!fileContent_->beginWrite(error)) {
        fileContent_.reset();
        return false;
    }
    return prepareRender(error);
}

// Runs before beginWrite, so the labels, metadata and properties are in place when the format
// opens its file. The first property refused, in key order, ends the initialisation.
bool ZEPAudioFileWriterAudioProcessor::configureContent(ZEPErrorRef *error)
{
    ZEPAudioFileContent &content = *fileContent_;
    for (const auto &label : labels_)
        content.labels().append(label);
    for (auto [key, value] : metadata_.asKeyValueRange())
        content.metadata().insert(key, value);
    for (auto [key, value] : fileContentProperties_.asKeyValueRange())
        if (!content.setValueForKey(value, key))
            return failInitialize<ZEPAudioFileWriterAudioProcessorError>(
                error, ZEPAudioFileWriterAudioProcessorError::UnknownFormatProperty,
                "ZEPAudioProcessor_action_initializeForRender");
    return true;
}

bool ZEPAudioFileWriterAudioProcessor::start(ZEPErrorRef *error)
{
    if (!fileContent_)
        return false;
    ZEPErrorRef failure;
    switch (renderRange(&failure)) {
    case Outcome::Finished:
        return finishRender(error);
    case Outcome::Cancelled:
        // renderRange gives no error for a cancellation, so it is made here.
        failure = ZEPCocoaError::errorWithCode(
            userCancelledError, ZEPLocalizedString(QStringLiteral("ZEPAudioFileWriterAudioProcessor_action_write")));
        break;
    case Outcome::Failed:
        break;
    }
    abandonRender();
    if (error)
        *error = failure;
    return false;
}

bool ZEPAudioFileWriterAudioProcessor::writeBlock(const ZEPAudioBufferList &block, ZEPErrorRef *error)
{
    return fileContent_->writeAudio(block, error);
}

bool ZEPAudioFileWriterAudioProcessor::finishRender(ZEPErrorRef *error)
{
    if (!fileContent_->endWrite(error)) {
        abandonRender();
        return false;
    }
    // Set before the move, so that abandonRender keeps the file if the move fails.
    renderFinished_ = true;
    // The name is chosen after the render, so a file that appeared meanwhile is passed over.
    resultURL_ = createResultURLWithExtension(fileContent_->extension());
    if (replaceResultWithFileAtTemporaryURL(error))
        return true;
    // The render is complete: keep it where the format wrote it rather
    // than throw away what may have taken long to make.
    resultURL_.clear();
    return false;
}

bool ZEPAudioFileWriterAudioProcessor::replaceResultWithFileAtTemporaryURL(ZEPErrorRef *error)
{
    if (!fileContent_)
        return false;
    return ZEPURLExtension::moveTo(fileContent_->URL(), resultURL_, error);
}

void ZEPAudioFileWriterAudioProcessor::abandonRender()
{
    if (fileContent_ && !renderFinished_) {
        // Best effort: the render is given up, and so is its hidden file.
        (void)fileContent_->endWrite();
        (void)ZEPURLExtension::deleteItem(fileContent_->URL());
    }
    fileContent_.reset();
}

bool ZEPAudioFileWriterAudioProcessor::uninitialize(ZEPErrorRef *)
{
    // A content still here was finished (moved, or kept after a failed
    // move): its file stays.
    fileContent_.reset();
    // renderRange fails without a buffer, so another start needs initialising first.
    releaseBuffer();
    return true;
}
