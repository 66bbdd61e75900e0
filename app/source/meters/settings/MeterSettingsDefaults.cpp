/*
 * Checks a meter's stored settings against the preset of its class. A stored value whose kind
 * differs from the preset's value for the same key is replaced by it, and overlong entry lists are
 * then cut. Presets are read once for each class name and kept. Keys the preset lacks are not
 * compared, and keys missing from the stored map are not added.
 */
#include "meters/settings/MeterSettingsDefaults.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

QVariantMap MeterSettingsDefaults::withDefaultsForWrongTypes(const QString &meterClassName, const QVariantMap &stored)
{
    static const QStringList entryLists = {QStringLiteral("traces"), QStringLiteral("Traces"), QStringLiteral("bars"),
                                           QStringLiteral("Bar Names")};
    const QVariantMap &preset = factorySettings(meterClassName);
    QVariantMap checked = stored;
    for (auto it = checked.begin(); it != checked.end(); ++it) {
        const auto found = preset.constFind(it.key());
        if (found != preset.cend() && !isOfTheSameKind(it.value(), found.value()))
            it.value() = found.value();
        // Runs after the replacement, so the limit also holds for a list taken from the preset.
        if (entryLists.contains(it.key()) && ZEPPlist::isArray(it.value())
            && it.value().toList().size() > maximumStoredEntries)
            it.value() = it.value().toList().first(maximumStoredEntries);
    }
    return checked;
}

const QVariantMap &MeterSettingsDefaults::factorySettings(const QString &meterClassName)
{
    static QHash<QString, QVariantMap> presets;
    auto found = presets.constFind(meterClassName);
    if (found == presets.cend()) {
        // A result that is not a map is kept as an empty preset, and no key of that class is then
        // compared.
        const QString path = QStringLiteral(":/app/") + meterClassName + QStringLiteral(" Presets/default.plist");
        found = presets.insert(meterClassName, ZEPPropertyList::readFile(path).toMap());
    }
    return found.value();
}

bool MeterSettingsDefaults::isOfTheSameKind(const QVariant &stored, const QVariant &preset)
{
    if (preset.typeId() == QMetaType::QString)
        return stored.typeId() == QMetaType::QString;
    if (ZEPPlist::isBoolean(preset)) // the readers take integers for booleans
        return ZEPPlist::isBoolean(stored) || ZEPPlist::isInteger(stored);
    if (ZEPPlist::isNumber(preset))
        return ZEPPlist::isNumber(stored);
    if (ZEPPlist::isDictionary(preset))
        return ZEPPlist::isDictionary(stored);
    if (!ZEPPlist::isArray(preset))
        return true;
    if (!ZEPPlist::isArray(stored))
        return false;
    const QVariantList entries = stored.toList();
    const QVariantList presetEntries = preset.toList();
    // An empty stored list passes, so it stays empty instead of regaining the preset's entries.
    if (entries.isEmpty() || presetEntries.isEmpty() || !ZEPPlist::isDictionary(presetEntries.first()))
        return true;
    // One dictionary is enough: a list of 5 and a dictionary passes, while a list of 5 and 6 gives
    // way to the preset.
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const QVariant &entry) { return ZEPPlist::isDictionary(entry); });
}
