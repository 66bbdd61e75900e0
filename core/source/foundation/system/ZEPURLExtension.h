#pragma once

#include "foundation/system/ZEPError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

/*
    All of the framework's file-system work on file URLs: the user's
    standard folders, existence tests, creating, renaming, moving, copying
    and deleting items, listing and emptying folders, sizes and dates.

    Each operation takes the item as a file `QUrl` first. Failures return
    false, null or 0 and store a ZEPFileError through the optional error
    argument: the system's errno becomes the file-error code of the Cocoa
    domain (see `fileErrorCode`), and the action text names the step and,
    where it helps, the item. Only `createFile` keeps errno itself as the
    code. Nothing is logged.

        if (!ZEPURLExtension::renameTo(take, QStringLiteral("Take 2"), &error))
            error->alert();

    The public, private and support folders are worked out once per process;
    the first call fills each cache (thread-safe), later calls return it
    without looking at the disk again.

    Any thread; the operations take no lock and allocate (never call them
    on the render thread).
*/
namespace ZEPURLExtension {

// ---- folders ----

// The user's documents folder; not created.
QUrl publicDirectory();

// The public folder's ".private" subfolder, created on the first call. A
// failed creation gives an empty URL with its error once; the URL stays
// cached, and later calls return it without trying again.
[[nodiscard]] QUrl privateDirectory(ZEPErrorRef *error = nullptr);

// The application's data folder: $XDG_DATA_HOME (by default
// ~/.local/share) + the application name (QCoreApplication's, or "Mirovan"
// when it has none). Created and cached as the private folder.
[[nodiscard]] QUrl supportDirectory(ZEPErrorRef *error = nullptr);

// The user's temporary folder ($TMPDIR, else /tmp); an empty URL with the
// error of "creating the temporary folder" when that is not a folder.
[[nodiscard]] QUrl temporaryDirectory(ZEPErrorRef *error = nullptr);

// ---- tests (symbolic links are followed) ----

bool exists(const QUrl &url);
bool existsAsDirectory(const QUrl &url);
// True when an item exists and is not a folder.
bool existsAsFile(const QUrl &url);

// ---- creating, moving, copying, deleting ----

// Creates an empty file, leaving an existing file unchanged; on failure a
// ZEPFileError whose code is errno.
[[nodiscard]] bool createFile(const QUrl &url, ZEPErrorRef *error = nullptr);

// Creates the folder and every missing parent; true when it exists already.
[[nodiscard]] bool createDirectory(const QUrl &url, ZEPErrorRef *error = nullptr);

// Whether `name` names an item inside a folder: not empty, ".", or "..",
// and holding no "/" or NUL.
bool isNameInsideFolder(const QString &name);

// Moves the item within its folder to `newName`, keeping the item's
// extension when the new name has none ("a.wav" renamed "b" is "b.wav").
// A name that could leave the folder (empty, ".", "..", or holding "/" or
// NUL) is refused with code 514 (invalid file name).
[[nodiscard]] bool renameTo(const QUrl &url, const QString &newName, ZEPErrorRef *error = nullptr);

// Moves the item to `destination`, also across file systems (copy, then
// delete). True at once when the destination is the item itself; an
// existing destination is never replaced (code 516).
[[nodiscard]] bool moveTo(const QUrl &url, const QUrl &destination, ZEPErrorRef *error = nullptr);

// Copies the item (a folder with everything in it; links as links). True at
// once when the destination is the item itself; an existing destination is
// never replaced (code 516). A failed copy leaves no partial destination.
[[nodiscard]] bool copyTo(const QUrl &url, const QUrl &destination, ZEPErrorRef *error = nullptr);

// Removes the item; a folder with everything in it. Links are removed, never
// followed. (The operation's natural name `delete` is a C++ keyword.)
[[nodiscard]] bool deleteItem(const QUrl &url, ZEPErrorRef *error = nullptr);

// Deletes every item in the folder, stopping at the first failure; true for
// a folder that is already empty.
[[nodiscard]] bool emptyDirectory(const QUrl &url, ZEPErrorRef *error = nullptr);

// Creates `destination` and copies every item of the folder into it,
// skipping names that already exist there (they stay unchanged); stops at
// the first failure.
[[nodiscard]] bool copyItemsInDirectoryToDirectory(const QUrl &url, const QUrl &destination,
                                                   ZEPErrorRef *error = nullptr);

// ---- contents, sizes, dates ----

// The items directly in the folder, hidden ones included, sorted by name;
// no value on failure.
[[nodiscard]] std::optional<QList<QUrl>> contentsOfDirectory(const QUrl &url, ZEPErrorRef *error = nullptr);
// The same for a folder of at most `limit` items: one of more is read no
// further and gives an empty list with `overLimit` set.
[[nodiscard]] std::optional<QList<QUrl>> contentsOfDirectory(const QUrl &url, qsizetype limit, bool &overLimit,
                                                             ZEPErrorRef *error = nullptr);

// Adds up the sizes of all items below the folder, at every depth (folders
// count 0; links count themselves and are never followed). When one item
// cannot be read, `size` is 0 and the result false.
[[nodiscard]] bool getSizeOfDirectory(const QUrl &url, quint64 &size, ZEPErrorRef *error = nullptr);

// The file's size in bytes; false on failure (`size` unchanged).
[[nodiscard]] bool getSizeOfFile(const QUrl &url, quint64 &size, ZEPErrorRef *error = nullptr);

// The bytes available to the user on the volume holding the item; 0 on
// failure.
[[nodiscard]] quint64 availableBytesOnVolume(const QUrl &url, ZEPErrorRef *error = nullptr);

// The item's content modification date (UTC); a null date on failure.
[[nodiscard]] QDateTime modificationDate(const QUrl &url, ZEPErrorRef *error = nullptr);

// The last path component without its extension ("Take 1.wav" -> "Take 1").
QString filename(const QUrl &url);
// The item's name as messages show it: its last path component with the
// extension ("Take 1.wav"), so that "Take 1.aiff" and "Take 1.w64"
// failing together are told apart; the URL's file name when it is no
// local file.
QString nameInMessages(const QUrl &url);

// ---- errors, shared with the other file operations ----

enum class FileAccess
{
    Reading,
    Writing
};

// The Cocoa-domain file-error code for an errno value: 4 no such file, 513
// no permission, 514 invalid name, 516 exists, 640 out of space, 642
// read-only volume; else 256 (reading) or 512 (writing).
qint64 fileErrorCode(int errnoValue, FileAccess access) noexcept;

// Stores the ZEPFileError for `errnoValue` through `error` and returns
// false. The action is the localized `actionKey`, filled with `name` when
// that is not null; it is looked up only when an error was asked for.
bool reportFileError(ZEPErrorRef *error, int errnoValue, FileAccess access, const char *actionKey,
                     const QString &name = QString());

} // namespace ZEPURLExtension
