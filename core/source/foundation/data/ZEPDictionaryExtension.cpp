/*
 * Loads and stores dictionaries as property lists, keeping file transfer apart from conversion.
 * Reading fetches all bytes from a compiled-in resource or a local file, parses them and checks
 * that the root is a dictionary. Writing converts the dictionary before it touches the
 * destination, then either overwrites the file directly or replaces it through a temporary one.
 * The file helpers pass failures up as errno values, which are turned into the reported error.
 */
#include "foundation/data/ZEPDictionaryExtension.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/system/ZEPOwnFile.h"
#include "foundation/system/ZEPRegularFile.h"
#include "foundation/system/ZEPURLExtension.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ZEPDictionaryExtension {

namespace {

using ZEPURLExtension::FileAccess;

// Closes the descriptor in either case. The earlier failure wins; an error from close counts only
// when there was none, since a file system may report a delayed write error there.
int closeKeepingError(int descriptor, int failure) noexcept
{
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    return failure;
}

// A resource compiled into the program ("qrc:/app/x" is ":/app/x"); 0 or
// errno.
int readResource(const QUrl &url, QByteArray &bytes)
{
    QFile file(QLatin1Char(':') + url.path());
    if (!file.exists())
        return ENOENT;
    if (!file.open(QIODevice::ReadOnly))
        return EACCES;
    bytes = file.readAll();
    return 0;
}

// The file's bytes, at most `limit`; a failure to open or read keeps the
// Cocoa-domain file codes of the other file operations.
std::optional<QByteArray> readWholeFile(const QUrl &url, qint64 limit, ZEPErrorRef *error)
{
    QByteArray bytes;
    // Resources are read whole; the limit applies only to local files.
    if (url.scheme() == QLatin1String("qrc")) {
        if (const int failure = readResource(url, bytes)) {
            ZEPURLExtension::reportFileError(error, failure, FileAccess::Reading, "ZEPPropertyList_action_reading");
            return std::nullopt;
        }
        return bytes;
    }
    ZEPErrorRef failure;
    std::optional<QByteArray> contents =
        ZEPRegularFile::contents(url.toLocalFile(), limit, &failure, "ZEPPropertyList_action_reading");
    if (contents)
        return contents;
    // These two codes are not errno values, so their error is handed on unchanged. Other codes are
    // treated as errno and translated.
    const qint64 code = failure->code();
    if (code == ZEPRegularFile::NotARegularFileError || code == ZEPRegularFile::TooLargeError) {
        if (error)
            *error = failure;
    } else {
        ZEPURLExtension::reportFileError(error, int(code), FileAccess::Reading, "ZEPPropertyList_action_reading");
    }
    return std::nullopt;
}

int writeWholeFile(const QUrl &url, const QByteArray &bytes)
{
    // O_TRUNC empties an existing file at once, so a write that fails later has already lost the
    // old contents.
    const int descriptor =
        ::open(QFile::encodeName(url.toLocalFile()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return errno;
    return closeKeepingError(descriptor, ZEPOwnFile::writeAll(descriptor, bytes));
}

// QSaveFile keeps an existing file's permissions and removes its temporary
// file on failure; errno is read straight after the step that failed.
int replaceWholeFile(const QUrl &url, const QByteArray &bytes)
{
    QSaveFile file(url.toLocalFile());
    // Cleared so that a value left by an earlier call is not taken for this failure. A step that
    // fails without setting errno gives EIO.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return errno ? errno : EIO;
    return 0;
}

} // namespace

std::optional<QVariantMap> dictionaryWithContentsOfURL(const QUrl &url, ZEPErrorRef *error)
{
    const std::optional<QByteArray> bytes = readWholeFile(url, MaximumFileSize, error);
    if (!bytes)
        return std::nullopt;
    const QVariant root = ZEPPropertyList::read(*bytes, error);
    if (!root.isValid())
        return std::nullopt;
    if (!ZEPPlist::isDictionary(root)) {
        ZEPCocoaError::report(error, ZEPPropertyList::ReadCorruptError, "ZEPPropertyList_action_reading");
        return std::nullopt;
    }
    return root.toMap();
}

bool writeToURL(const QVariantMap &dictionary, const QUrl &url, bool atomically, ZEPErrorRef *error)
{
    // Converting first means that a value with no property-list form leaves the destination
    // untouched.
    const QByteArray bytes = ZEPPropertyList::write(dictionary, ZEPPropertyList::Format::Binary, error);
    if (bytes.isEmpty())
        return false;
    const int failure = atomically ? replaceWholeFile(url, bytes) : writeWholeFile(url, bytes);
    if (failure)
        return ZEPURLExtension::reportFileError(error, failure, FileAccess::Writing, "ZEPPropertyList_action_writing");
    return true;
}

} // namespace ZEPDictionaryExtension
