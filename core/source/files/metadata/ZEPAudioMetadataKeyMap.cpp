/*
 * Translates between the item names of the tag formats and the common metadata keys, with a table
 * parsed from a property list. On reading, storeValue asks entriesMatching which entries an item
 * fills and stores the value under their keys; on writing, itemsToWrite walks the same table the
 * other way. The table is filled by mapWithEntries and only read afterwards, and its order decides
 * the order of the results.
 */
#include "files/metadata/ZEPAudioMetadataKeyMap.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QFile>

namespace {

const QString resourcePath = QStringLiteral(":/core/ZEPAudioMetadata.plist");
const QString realType = QStringLiteral("real");

} // namespace

ZEPAudioMetadataKeyMap ZEPAudioMetadataKeyMap::readResource()
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A value that is no list converts to an empty one, so a malformed resource ends as an empty
    // map here.
    return mapWithEntries(ZEPPropertyList::read(file.readAll()).toList());
}

const ZEPAudioMetadataKeyMap &ZEPAudioMetadataKeyMap::load()
{
    // The resource is compiled in and never changes: every tag read and
    // write shares one parse of it.
    static const ZEPAudioMetadataKeyMap loaded = readResource();
    return loaded;
}

ZEPAudioMetadataKeyMap ZEPAudioMetadataKeyMap::mapWithEntries(const QVariantList &entries)
{
    ZEPAudioMetadataKeyMap map;
    for (const QVariant &stored : entries) {
        const QVariantMap dictionary = stored.toMap();
        const auto key = ZEPPlist::string(dictionary, {QStringLiteral("key")});
        // The value type and the formats may be absent, but values are stored and looked up by the
        // key.
        if (!key || key->isEmpty())
            continue;
        Entry entry{*key, ZEPPlist::string(dictionary, {QStringLiteral("valueType")}).value_or(QString()), {}};
        const QVariantMap formats =
            ZEPPlist::dictionary(dictionary, {QStringLiteral("formats")}).value_or(QVariantMap());
        // Only text names are kept. A format with any other value counts as not listed, which is
        // not the same as a listed empty name: itemsToWrite still writes the latter.
        for (auto format = formats.begin(); format != formats.end(); ++format)
            if (format.value().typeId() == QMetaType::QString)
                entry.formats.insert(format.key(), format.value().toString());
        map.entries_.append(std::move(entry));
    }
    return map;
}

QString ZEPAudioMetadataKeyMap::nativeName(const QString &key, const QString &format) const
{
    // The first entry with the key decides, even if a later one with the same key names the
    // format.
    for (const Entry &entry : entries_)
        if (entry.key == key)
            return entry.formats.value(format);
    return {};
}

QList<ZEPAudioMetadataKeyMap::Entry> ZEPAudioMetadataKeyMap::entriesMatching(const QString &format,
                                                                             const QString &name) const
{
    QList<Entry> matching;
    for (const Entry &entry : entries_) {
        const auto native = entry.formats.constFind(format);
        // An empty native name matches through the common key alone; without the check it would
        // equal an item that has an empty name.
        if (native != entry.formats.constEnd() && ((!native->isEmpty() && *native == name) || entry.key == name))
            matching.append(entry);
    }
    return matching;
}

bool ZEPAudioMetadataKeyMap::storeValue(const QVariant &value, const QString &format, const QString &name,
                                        QVariantMap &metadata) const
{
    const QList<Entry> matching = entriesMatching(format, name);
    for (const Entry &entry : matching) {
        if (entry.valueType == realType && value.typeId() == QMetaType::QString)
            metadata.insert(entry.key, value.toString().trimmed().toDouble());
        else
            metadata.insert(entry.key, value);
    }
    return !matching.isEmpty();
}

QList<QPair<QString, QVariant>> ZEPAudioMetadataKeyMap::itemsToWrite(const QString &format,
                                                                     const QVariantMap &metadata) const
{
    QList<QPair<QString, QVariant>> items;
    for (const Entry &entry : entries_) {
        const auto native = entry.formats.constFind(format);
        const auto value = metadata.constFind(entry.key);
        if (native == entry.formats.constEnd() || value == metadata.constEnd())
            continue;
        // An empty native name names the item after the common key.
        items.append({native->isEmpty() ? entry.key : *native, *value});
    }
    return items;
}
