/*
 * Splits one comment into dictionary entries and builds the comment list from the dictionary, with
 * the key map deciding which names and keys belong together. Both directions use the same format
 * name, so they see the same map entries.
 */
#include "files/metadata/ZEPVorbisComments.h"

#include "files/metadata/ZEPAudioMetadataKeyMap.h"

void ZEPVorbisComments::storeComment(const QByteArray &comment, const ZEPAudioMetadataKeyMap &map,
                                     QVariantMap &metadata)
{
    // The first "=" splits, so "TITLE=a=b" gives the name "TITLE" and the value "a=b".
    const qsizetype equals = comment.indexOf('=');
    if (equals < 0)
        return;
    const QString name = QString::fromLatin1(comment.left(equals));
    const QString value = QString::fromUtf8(comment.mid(equals + 1));
    // The loop runs on after a match, because several common keys may share one native name.
    for (const auto &entry : map.entries()) {
        const auto native = entry.formats.constFind(keyMapFormat);
        if (native == entry.formats.constEnd() || entry.valueType == ZEPAudioMetadataKeyMap::imageValueType)
            continue;
        if (name.compare(*native, Qt::CaseInsensitive) != 0 && name.compare(entry.key, Qt::CaseInsensitive) != 0)
            continue;
        if (entry.valueType == ZEPAudioMetadataKeyMap::realValueType)
            metadata.insert(entry.key, value.trimmed().toDouble());
        else
            metadata.insert(entry.key, value);
    }
}

QList<QByteArray> ZEPVorbisComments::commentsToWrite(const ZEPAudioMetadataKeyMap &map, const QVariantMap &metadata)
{
    QList<QByteArray> comments;
    for (const auto &[name, value] : map.itemsToWrite(keyMapFormat, metadata)) {
        const int type = value.typeId();
        QString text;
        // Other types, such as dates, byte arrays and lists, have no comment form here and are
        // skipped.
        if (type == QMetaType::QString)
            text = value.toString();
        else if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)
            text = QString::number(value.toDouble());
        else
            continue;
        if (!text.isEmpty())
            comments.append(name.toLatin1() + '=' + text.toUtf8());
    }
    return comments;
}
