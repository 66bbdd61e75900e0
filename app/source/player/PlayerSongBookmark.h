#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

/*
    What the playlist stores for a song: the file's absolute path with the
    size and modification time it had (the file may be a folder: a DDP
    image is one), as a small binary property list
    {"path", "size", "modified"}. Resolving reads the stored bytes (which
    may have been edited: any malformed bookmark gives none) and finds the
    file at its path; a file that is gone resolves to none. A changed size
    or time does not stop it from resolving: the song is read afresh.
    A song not read yet is stored by its path alone (`pathBookmarkData`,
    made without asking the disk): it resolves as the others do.
*/
namespace PlayerSongBookmark {

// The bookmark of a local file or folder that exists; none otherwise, with
// an error naming the file (action "PlayerSong_action_creatingBookmark")
// and why: no local file (PlayerSongError), missing (ENOENT) or none of a
// file and a folder (a pipe, a socket, a device: ZEPFileError's
// ZEPRegularFile::NotARegularFileError, the reason every reader of a path
// gives for these).
std::optional<QByteArray> bookmarkData(const QUrl &url, ZEPErrorRef *error = nullptr);
// The bookmark of a local file's path alone ({"path"}), made from the URL
// without asking the disk; none for another URL.
std::optional<QByteArray> pathBookmarkData(const QUrl &url);
// The file URL of a stored bookmark; none when it is unreadable or the
// file no longer exists.
std::optional<QUrl> resolve(const QByteArray &bookmark);
// The absolute path a bookmark holds, read from its bytes alone (the disk
// is not asked whether it is there); none when they are malformed.
std::optional<QString> storedPath(const QByteArray &bookmark);

} // namespace PlayerSongBookmark
