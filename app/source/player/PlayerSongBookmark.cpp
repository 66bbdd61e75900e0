/*
 * Turns a file URL into a small property list and back. bookmarkData asks the disk and records
 * path, size and time, while pathBookmarkData writes the path from the URL alone. Both forms come
 * back through storedPath, which checks the bytes, and resolve adds the check that the item is
 * there.
 */
#include "player/PlayerSongBookmark.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/system/ZEPURLExtension.h"
#include "foundation/text/ZEPFormat.h"
#include "foundation/text/ZEPLocalizedString.h"
#include "player/PlayerSong.h"

#include <QFileInfo>

#include <cerrno>

namespace PlayerSongBookmark {

namespace {

// A file, or a folder: a DDP image is one.
bool isSongItem(const QFileInfo &item)
{
    return item.isFile() || item.isDir();
}

} // namespace

std::optional<QByteArray> bookmarkData(const QUrl &url, ZEPErrorRef *error)
{
    const QString action = ZEPStringWithFormat(ZEPLocalizedString(QStringLiteral("PlayerSong_action_creatingBookmark")),
                                               ZEPURLExtension::nameInMessages(url));
    if (!url.isLocalFile()) {
        (void)PlayerSongError::reportWithAction(error, PlayerSongError::BookmarkNotMade, action);
        return std::nullopt;
    }
    const QFileInfo file(url.toLocalFile());
    // Fails both for a missing path and for one that is neither file nor folder; exists() then
    // picks which of the two errors is reported.
    if (!isSongItem(file)) {
        (void)ZEPFileError::reportWithAction(error, file.exists() ? ZEPRegularFile::NotARegularFileError : ENOENT,
                                             action);
        return std::nullopt;
    }
    // The path is made absolute because storedPath refuses a relative one.
    const QVariantMap bookmark{{QStringLiteral("path"), file.absoluteFilePath()},
                               {QStringLiteral("size"), qint64(file.size())},
                               {QStringLiteral("modified"), file.lastModified().toUTC()}};
    QByteArray bytes = ZEPPropertyList::write(bookmark, ZEPPropertyList::Format::Binary);
    if (bytes.isEmpty()) { // a path no property list holds
        (void)PlayerSongError::reportWithAction(error, PlayerSongError::BookmarkNotMade, action);
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> pathBookmarkData(const QUrl &url)
{
    // isAbsolute looks at the path's text, so a stalled disk cannot hold this call.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isAbsolute())
        return std::nullopt;
    QByteArray bytes = ZEPPropertyList::write(QVariantMap{{QStringLiteral("path"), url.toLocalFile()}},
                                              ZEPPropertyList::Format::Binary);
    if (bytes.isEmpty())
        return std::nullopt; // a path no property list holds
    return bytes;
}

std::optional<QUrl> resolve(const QByteArray &bookmark)
{
    const std::optional<QString> path = storedPath(bookmark);
    if (!path || !isSongItem(QFileInfo(*path)))
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

std::optional<QString> storedPath(const QByteArray &bookmark)
{
    const QVariant stored = ZEPPropertyList::read(bookmark);
    // Stored bytes may hold another kind of value or none, and toMap would turn that into an empty
    // map without a sign of it.
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // Size and time are not read here, so a bookmark with the path alone passes just like a full
    // one.
    std::optional<QString> path = ZEPPlist::string(stored.toMap(), {QStringLiteral("path")});
    if (!path || !QFileInfo(*path).isAbsolute())
        return std::nullopt;
    return path;
}

} // namespace PlayerSongBookmark
