#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/*
    The drag payload of playlist rows, under the private type
    "com.norvastel.mirovan.songIndexes": a property list {"indexes": [rows]}
    with the dragged rows in ascending order. Any program can offer that
    type, so a payload is taken only when every index is an integer row of
    the playlist and none repeats.
*/
namespace PlayerSongIndexes {

inline const QString pasteboardType = QStringLiteral("com.norvastel.mirovan.songIndexes");

QByteArray payload(const QList<quint64> &rows);
// The rows of a payload for a playlist of `count` songs; none when the
// payload is malformed, names a row past the end or one row twice.
std::optional<QList<quint64>> rows(const QByteArray &payload, quint64 count);

} // namespace PlayerSongIndexes
