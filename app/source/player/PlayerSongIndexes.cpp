/*
 * Writes dragged playlist rows as a property list and reads them back against the current song
 * count. Reading is all or nothing: one bad index refuses the whole payload, and accepted rows
 * keep the payload's order.
 */
#include "player/PlayerSongIndexes.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <QSet>

namespace PlayerSongIndexes {

QByteArray payload(const QList<quint64> &rows)
{
    QVariantList indexes;
    for (quint64 row : rows)
        indexes.append(qint64(row));
    return ZEPPropertyList::write(QVariantMap{{QStringLiteral("indexes"), indexes}}, ZEPPropertyList::Format::Binary);
}

std::optional<QList<quint64>> rows(const QByteArray &payload, quint64 count)
{
    const QVariant stored = ZEPPropertyList::read(payload);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const std::optional<QVariantList> indexes = ZEPPlist::array(stored.toMap(), {QStringLiteral("indexes")});
    if (!indexes)
        return std::nullopt;
    QList<quint64> result;
    QSet<quint64> seen;
    for (const QVariant &index : *indexes) {
        const int type = index.typeId();
        // Strings, doubles and booleans stop here, because toLongLong would convert them to a
        // number.
        if (type != QMetaType::LongLong && type != QMetaType::ULongLong && type != QMetaType::Int)
            return std::nullopt;
        const qint64 row = index.toLongLong();
        // The sign is tested before the cast, which would turn -1 into a huge row. With 5 songs,
        // rows 0 to 4 pass and 5 is refused.
        if (row < 0 || quint64(row) >= count || seen.contains(quint64(row)))
            return std::nullopt;
        seen.insert(quint64(row));
        result.append(quint64(row));
    }
    return result;
}

} // namespace PlayerSongIndexes
