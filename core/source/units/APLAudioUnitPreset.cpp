/*
 * Moves an audio unit's whole state between a processor's hosted unit and a property-list file,
 * and works out where such files live. Loading goes from bytes to dictionary to the unit's
 * class-information property, and saving takes the reverse path. A failure on either path is
 * reported with a code that tells a bad file from a missing or refusing unit. The folder functions
 * only build or probe paths and create nothing.
 */
#include "units/APLAudioUnitPreset.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/system/ZEPURLExtension.h"
#include "units/APLAudioUnitAudioProcessor.h"
#include "units/ZEPAudioComponentInstance.h"

#include <QStandardPaths>

namespace {

QString presetsSubfolder(const QString &manufacturer, const QString &name)
{
    return QStringLiteral("/Audio/Presets/") + manufacturer + QLatin1Char('/') + name;
}

// The first data folder is the user's; the others are everyone's.
QStringList systemDataFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Removes by value, so the user's folder goes wherever it stands in the list and the system
    // search can't return it.
    folders.removeAll(user);
    return folders;
}

} // namespace

namespace APLAudioUnitPreset {

std::optional<QVariantMap> stateFromData(const QByteArray &data)
{
    const QVariant value = ZEPPropertyList::read(data);
    // A property list may have an array or a string at its root; only a dictionary can be a unit's
    // state.
    if (!ZEPPlist::isDictionary(value))
        return std::nullopt;
    return value.toMap();
}

bool loadIntoProcessor(const QUrl &file, APLAudioUnitAudioProcessor &processor, ZEPErrorRef *error)
{
    // A FIFO, a device or an oversized file is refused without waiting.
    const std::optional<QByteArray> bytes = ZEPRegularFile::contents(file.toLocalFile(), MaximumFileSize);
    const std::optional<QVariantMap> state = bytes ? stateFromData(*bytes) : std::nullopt;
    if (!state)
        return APLAudioUnitPresetError::report(error, APLAudioUnitPresetError::Unreadable,
                                               "APLAudioUnitPreset_action_load");
    ZEPAudioComponentInstance *unit = processor.audioUnit();
    // A non-zero status means refusal, hence no negation. The property's value is the QVariantMap
    // object itself, passed by address and object size, not serialised bytes.
    if (unit == nullptr
        || unit->setProperty(ZEPAudioUnit::ClassInfoProperty, ZEPAudioUnit::GlobalScope, 0, &*state, sizeof *state))
        return APLAudioUnitPresetError::report(error, APLAudioUnitPresetError::RefusedByUnit,
                                               "APLAudioUnitPreset_action_load");
    return true;
}

bool saveFromProcessor(const APLAudioUnitAudioProcessor &processor, const QUrl &file, ZEPErrorRef *error)
{
    // The unit fills this map in place, so the size passed is that of the map object.
    QVariantMap state;
    quint32 size = sizeof state;
    const ZEPAudioComponentInstance *unit = processor.audioUnit();
    if (unit == nullptr
        || unit->getProperty(ZEPAudioUnit::ClassInfoProperty, ZEPAudioUnit::GlobalScope, 0, &state, &size))
        return APLAudioUnitPresetError::report(error, APLAudioUnitPresetError::NoState,
                                               "APLAudioUnitPreset_action_save");
    // Written beside the old file, then renamed over it.
    return ZEPPropertyList::writeFile(state, file.toLocalFile(), ZEPPropertyList::Format::XML, error);
}

std::optional<QString> fileNameForPresetName(const QString &name)
{
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Null characters go before the checks below: "." followed by a null character would otherwise
    // pass as a name. "a/b" gives "a_b", and "/" alone gives "_".
    fileName.remove(QChar(0));
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return std::nullopt;
    return fileName;
}

QUrl userFolder(const QString &manufacturer, const QString &name)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QUrl::fromLocalFile(base + presetsSubfolder(manufacturer, name));
}

QUrl systemFolder(const QString &manufacturer, const QString &name)
{
    const QStringList folders = systemDataFolders();
    for (const QString &folder : folders) {
        QUrl candidate = QUrl::fromLocalFile(folder + presetsSubfolder(manufacturer, name));
        if (ZEPURLExtension::existsAsDirectory(candidate))
            return candidate;
    }
    // With no existing folder the caller still gets a path, which may not exist on disk.
    return folders.isEmpty() ? QUrl() : QUrl::fromLocalFile(folders.first() + presetsSubfolder(manufacturer, name));
}

} // namespace APLAudioUnitPreset
