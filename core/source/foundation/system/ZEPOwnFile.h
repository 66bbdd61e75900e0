#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QString>

/*
    Writing a file the program keeps as its own (a cache, an index, a copy
    it makes, a log), at a path in a folder the user owns. Whatever stands
    at that path was not put there by the program if it is a link: writing
    through it would change the file the link names (a user's document, or
    a device such as /dev/zero when the program runs as root). So neither
    operation ever follows a link at the path; a link there is replaced by
    a file of the program's own, and the link's target stays as it was.

    `write` writes the bytes whole to a new file beside the path (opened
    with O_CREAT|O_EXCL|O_NOFOLLOW, so nothing existing is opened), syncs
    it and renames it over the path: rename(2) replaces a link itself,
    never its target, and readers see the old file or the new one, never
    a part. A failure removes the new file and leaves the old one as it
    was. An existing regular file's permissions are kept; a new file gets
    0666 less the umask. A replaced link is logged once (the path holds a
    file afterwards).

        ZEPErrorRef error;
        if (!ZEPOwnFile::write(folder + "/assets.plist", bytes, &error)) ...

    `openForAppending` opens a log for appending: a link at the path,
    symbolic or hard (a regular file with another name too), is removed
    and a new file (0600) made in its place; anything but a
    regular file (a FIFO, a device, a folder) is refused without waiting.
    It only calls open, unlink, fstat and close, so a signal handler may
    call it.

    Failures are ZEPFileErrors with the errno of the failing call (EISDIR
    for a folder at the path); the action is the localized `actionKey`.
    Documents and presets the user saves under a name of their choosing
    are not written through this: they follow their link.

    Any thread; `write` allocates (never call it on the render thread).
*/
namespace ZEPOwnFile {

// Replaces the file at `path` by one holding `bytes`; false with the
// error when it could not, the old file then as it was.
[[nodiscard]] bool write(const QString &path, const QByteArray &bytes, ZEPErrorRef *error = nullptr,
                         const char *actionKey = "ZEPFile_action_writing");

// Writes all of `bytes` to the descriptor, going on after a short write
// or EINTR: 0, or the errno of the write that failed. (Writers of other
// files use it too.)
[[nodiscard]] int writeAll(int descriptor, const QByteArray &bytes) noexcept;

// A write-only, appending, close-on-exec descriptor on the regular file at
// `path` (made when missing), or -1 with errno set.
[[nodiscard]] int openForAppending(const char *path) noexcept;

} // namespace ZEPOwnFile
