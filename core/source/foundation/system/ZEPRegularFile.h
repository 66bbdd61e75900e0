#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QString>

#include <optional>

/*
    Reading a file that a user or a document names, which may be anything
    the file system holds: a FIFO (opening it would wait for a writer), a
    device (/dev/zero never ends), a folder, or a file far larger than its
    kind can be.

    `openForReading` opens without waiting (O_NONBLOCK, cleared once open)
    and keeps the descriptor only when the opened file, judged by fstat on
    the descriptor itself, is a regular file. `contents` reads such a file
    whole, at most `limit` bytes: the opened file's size is checked before
    anything is allocated, and at most one byte beyond the limit is read,
    so a file that grows while it is read is refused too.

        ZEPErrorRef error;
        const auto bytes = ZEPRegularFile::contents(path, 16 << 20, &error);

    Failures are ZEPFileErrors: errno of the failing call,
    NotARegularFileError for anything but a regular file, TooLargeError for
    one over the limit, ELOOP for a link where links are refused. The
    action is the localized `actionKey`.

    Any thread; allocates (never call it on the render thread).
*/
namespace ZEPRegularFile {

// ZEPFileError codes of their own (beside errno values).
inline constexpr qint64 NotARegularFileError = 996;
inline constexpr qint64 TooLargeError = 997;

enum class Links
{
    Follow,
    // A link itself is refused (ELOOP): for files named inside a folder we
    // keep, which a link would leave.
    Refuse
};

// A blocking read-only descriptor (close-on-exec) on the regular file at
// `path`, or -1 with the error.
[[nodiscard]] int openForReading(const QString &path, Links links, ZEPErrorRef *error = nullptr,
                                 const char *actionKey = "ZEPFile_action_opening");

// The bytes of the regular file at `path`, at most `limit` of them; none
// with the error otherwise.
[[nodiscard]] std::optional<QByteArray> contents(const QString &path, qint64 limit, ZEPErrorRef *error = nullptr,
                                                 const char *actionKey = "ZEPFile_action_reading",
                                                 Links links = Links::Follow);

} // namespace ZEPRegularFile
