/*
 * Reads a set document into a list of stored meters plus flags that say why it could not be read,
 * and later words the alert from those flags. fromFile() and fromData() lead to fromRoot(), which
 * recognises the form and passes the list to takeMeters(), where a document becomes readable. Once
 * the caller has tried to make the meters, openingProblem() combines the flags with its counts,
 * and problem() puts the chosen reason into words.
 */
#include "application/SetDocument.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString metersKey = QStringLiteral("meters");
const QString versionKey = QStringLiteral("version");

} // namespace

SetDocument SetDocument::fromData(const QByteArray &data)
{
    // The size is checked before parsing, so an oversized input costs no parsing and comes back as
    // an unreadable document.
    return data.size() > maximumFileSize ? SetDocument() : fromRoot(ZEPPropertyList::read(data));
}

SetDocument SetDocument::fromRoot(const QVariant &root)
{
    SetDocument document;
    if (ZEPPlist::isArray(root)) {
        document.takeMeters(root.toList());
    } else if (ZEPPlist::isDictionary(root)) {
        const QVariantMap dictionary = root.toMap();
        const std::optional<qint64> version = ZEPPlist::integer(dictionary, {versionKey});
        const std::optional<QVariant> meters = ZEPPlist::value(dictionary, {metersKey});
        // Set before the dictionary is known to be a set, so that version 2 with a "meters" that
        // is no list is reported as a newer version, not as something that is no set.
        document.newer_ = version && *version > currentVersion;
        // A dictionary is a set when it says so: a version, or a list of
        // meters; "meters" of another type is no list that can be opened.
        if (meters ? ZEPPlist::isArray(*meters) : version.has_value()) {
            // Another version, or none beside a list of meters, is only logged: the meters are
            // still taken, and those that can be made are opened.
            if (version != currentVersion)
                qWarning("wrong version");
            // A version without "meters" gives a readable document with an empty list, which
            // openingProblem() reports as holding no meter.
            document.takeMeters(meters ? meters->toList() : QVariantList());
        }
    }
    return document;
}

SetDocument SetDocument::fromFile(const QString &path, ZEPErrorRef *fileError)
{
    // Opening a folder fails as if it were forbidden, which would tell the
    // user the wrong thing.
    if (QFileInfo(path).isDir()) {
        SetDocument folder;
        folder.folder_ = true;
        return folder;
    }
    // A FIFO, a device or a file over the limit is refused at once.
    ZEPErrorRef error;
    const std::optional<QByteArray> bytes =
        ZEPRegularFile::contents(path, maximumFileSize, &error, "ZEPPropertyList_action_reading");
    if (!bytes) {
        if (fileError)
            *fileError = error;
        return {};
    }
    return fromData(*bytes);
}

void SetDocument::takeMeters(const QVariantList &meters)
{
    // All or nothing: 256 entries are taken, while 257 leave the list empty and the document
    // unreadable instead of cutting it short.
    tooMany_ = meters.size() > maximumMeters;
    readable_ = !tooMany_;
    if (readable_)
        meters_ = meters;
}

QVariantMap SetDocument::dictionary(const QVariantList &storedMeters)
{
    return {{versionKey, currentVersion}, {metersKey, storedMeters}};
}

ZEPErrorRef SetDocument::openingProblem(const QString &fileName, qsizetype opened, const Skips &skips) const
{
    // Several flags can be set at once, so their order decides: 300 meters in a version 2 document
    // are reported as too many, not as a newer version.
    if (!readable_)
        return problem(tooMany_  ? SetDocumentError::TooManyMeters
                       : newer_  ? SetDocumentError::NewerVersion
                       : folder_ ? SetDocumentError::Folder
                                 : SetDocumentError::NotASet,
                       openingAction(fileName));
    if (meters_.isEmpty())
        return problem(SetDocumentError::NoMeter, openingAction(fileName));
    // Even when every meter was made, a newer version is worth an alert, as some settings may not
    // have been read.
    if (skips.count == 0)
        return newer_ ? problem(
                   SetDocumentError::NewerVersion,
                   ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("SetDocument_action_readingEverySetting")),
                                       fileName))
                      : nullptr;
    // A newer version explains best why meters could not be made.
    const qint64 code = newer_                         ? SetDocumentError::NewerVersion
                        : !skips.unknownKind.isEmpty() ? SetDocumentError::UnknownKind
                        : opened == 0                  ? SetDocumentError::NotASet
                                                       : SetDocumentError::UnreadableMeter;
    if (opened == 0)
        return problem(code, openingAction(fileName), skips.unknownKind);
    // The text gets the number left out and the total: 5 opened and 2 skipped give 2 of 7.
    const QString action =
        ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("SetDocument_action_openingSomeMeters")),
                            qint64(skips.count), qint64(opened + skips.count), fileName);
    return problem(code, action, skips.unknownKind);
}

ZEPErrorRef SetDocument::unreadableFileProblem(const QString &fileName, const ZEPErrorRef &fileError)
{
    // Keeps the code and reason of the file error, which must not be null, but replaces its action
    // so that the alert speaks of opening this file.
    return ZEPError::errorWithReason<ZEPFileError>(fileError->code(), openingAction(fileName),
                                                   fileError->localizedFailureReason());
}

ZEPErrorRef SetDocument::windowsTooLargeProblem(const QString &fileName)
{
    return problem(SetDocumentError::WindowsTooLarge, openingAction(fileName));
}

ZEPErrorRef SetDocument::problemOfSeveral(const QList<ZEPErrorRef> &problems)
{
    // value(0) gives a null error for an empty list. With two or more entries each one is
    // dereferenced below, so the null that openingProblem() returns for a success must be left out
    // of the list.
    if (problems.size() <= 1)
        return problems.value(0);
    QStringList lines;
    for (const ZEPErrorRef &each : problems)
        lines.append(each->localizedDescription());
    const QString action = ZEPStringWithFormat(
        ZEPLocalizedString(QStringLiteral("SetDocument_action_openingDocuments")), qint64(problems.size()));
    return problem(SetDocumentError::SeveralDocuments, action, ZEPError::bulletedProblems(lines));
}

QString SetDocument::openingAction(const QString &fileName)
{
    return ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("SetDocument_action_opening")), fileName);
}

ZEPErrorRef SetDocument::problem(qint64 code, const QString &action, const QString &particulars)
{
    // The reasons for four codes have a place to fill in, so they are formatted here; the others
    // are used as they stand. For those, `particulars` is ignored, which lets openingProblem()
    // pass the unknown kind whatever the code.
    const QString reason = ZEPError::failureReasonForError(SetDocumentError::staticClassName(), code);
    if (code == SetDocumentError::UnknownKind || code == SetDocumentError::SeveralDocuments)
        return ZEPError::errorWithReason<SetDocumentError>(code, action, ZEPStringWithFormat(reason, particulars));
    if (code == SetDocumentError::TooManyMeters)
        return ZEPError::errorWithReason<SetDocumentError>(code, action,
                                                           ZEPStringWithFormat(reason, qint64(maximumMeters)));
    // Told in MiB: shifting 2^30 bytes right by 20 gives 1024.
    if (code == SetDocumentError::WindowsTooLarge)
        return ZEPError::errorWithReason<SetDocumentError>(code, action,
                                                           ZEPStringWithFormat(reason, maximumWindowBytes >> 20));
    return SetDocumentError::errorWithCode(code, action);
}
