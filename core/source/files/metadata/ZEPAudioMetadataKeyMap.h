#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

/*
    The metadata key map: the framework resource "ZEPAudioMetadata", which
    gives for each common metadata key its value type ("text", "real",
    "image") and its native name in each tag format ("id3v22", "id3v23",
    "id3v24", "ape", "ixml", "coreaudio", "vorbis", "aiff", "id3",
    "quicktime"). The tag readers and writers store and emit through it,
    so metadata read from one format can be written into another.

    `load` reads the resource once, on first use, and hands out that map
    from then on (the resource is compiled in and never changes); a
    missing or malformed resource gives an empty map, so readers store
    nothing and writers write no mapped items. Any thread.
*/
class ZEPAudioMetadataKeyMap
{
public:
    static inline const QString resourceName = QStringLiteral("ZEPAudioMetadata");
    // The value types an entry names.
    static inline const QString realValueType = QStringLiteral("real");
    static inline const QString imageValueType = QStringLiteral("image");

    struct Entry
    {
        QString key;
        QString valueType;
        QMap<QString, QString> formats; // tag format -> native name
    };

    static const ZEPAudioMetadataKeyMap &load();
    // A map from a resource's entries (an array of dictionaries); entries
    // without a text "key" are left out.
    static ZEPAudioMetadataKeyMap mapWithEntries(const QVariantList &entries);

    const QList<Entry> &entries() const noexcept { return entries_; }
    bool isEmpty() const noexcept { return entries_.isEmpty(); }

    // The native name of the key in the format; empty when it has none.
    QString nativeName(const QString &key, const QString &format) const;
    // The entries, in map order, that a tag item named `name` of `format`
    // fills: those with a native name in the format equal to the name or
    // whose common key is the name.
    QList<Entry> entriesMatching(const QString &format, const QString &name) const;
    // Stores a tag item's value under every common key it matches (a
    // "real" entry converts text to its double value); true when any.
    bool storeValue(const QVariant &value, const QString &format, const QString &name, QVariantMap &metadata) const;
    // The (native name, value) pairs a writer of `format` emits, in map
    // order: one per entry the format names whose key has a value (an
    // empty native name names the item after the common key).
    QList<QPair<QString, QVariant>> itemsToWrite(const QString &format, const QVariantMap &metadata) const;

private:
    static ZEPAudioMetadataKeyMap readResource();

    QList<Entry> entries_;
};
