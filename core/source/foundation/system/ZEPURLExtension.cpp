/*
 * Turns local file URLs into native paths, runs POSIX or std::filesystem calls on them and reports
 * failures as localized errors. The item helpers in the unnamed namespace return 0 or an error
 * number, and the public operations turn that number into an error with an action text. Moving
 * falls back on copying and deleting, while renaming, emptying and folder copying go through the
 * public single-item operations. The private and support folders are each located and created on
 * the first request, then served from a static.
 */
#include "foundation/system/ZEPURLExtension.h"

#include "foundation/text/ZEPFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ZEPURLExtension {

namespace {

bool reportCocoaFileError(ZEPErrorRef *error, qint64 code, const char *actionKey, const QString &name)
{
    // Leaves before the text lookup, so a failure nobody asked about costs no string work.
    if (!error)
        return false;
    QString action = ZEPLocalizedString(QString::fromLatin1(actionKey));
    // A null name leaves the action text as it is; an empty but non-null one is still formatted
    // in.
    if (!name.isNull())
        action = ZEPStringWithFormat(action, name);
    const ZEPForeignError foreign{ZEPCocoaErrorDomain, code};
    *error = ZEPError::errorWithForeignError(&foreign, action);
    return false;
}

fs::path pathOf(const QUrl &url)
{
    // A URL that is not local has an empty local path, which stat and lstat refuse with ENOENT.
    return fs::path(QFile::encodeName(url.toLocalFile()).toStdString());
}

QUrl urlOf(const fs::path &path)
{
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.native())));
}

QString lastPathComponent(const QUrl &url)
{
    // Cleaning drops a trailing slash, so "/a/b/" gives "b" and not an empty name. The root itself
    // gives an empty name.
    const QString path = QDir::cleanPath(url.toLocalFile());
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A leading dot starts a hidden name, not an extension.
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

QString pathExtension(const QString &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool isSameItemURL(const QUrl &url, const QUrl &other)
{
    // Compares text only: "/a/./b" and "/a/b/" are the same item, but links are not resolved. URLs
    // without a local path never match, not even each other.
    const QString path = QDir::cleanPath(url.toLocalFile());
    return !path.isEmpty() && path == QDir::cleanPath(other.toLocalFile());
}

// errno of lstat, 0 when the item (or the link itself) exists.
int lstatError(const fs::path &path, struct stat &info) noexcept
{
    return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

bool itemExists(const fs::path &path) noexcept
{
    // Every lstat failure counts as absent, not just ENOENT. A link whose target is gone does
    // count as existing, since its name is taken.
    struct stat info;
    return lstatError(path, info) == 0;
}

// A folder copied into itself would copy its own copy until names grow too
// long.
bool isInside(const fs::path &path, const fs::path &folder)
{
    std::error_code ec;
    // The inner path need not exist yet, so only its existing part is resolved; the folder must
    // exist. Resolving links on both sides finds a destination that leads back into the folder
    // through a link.
    const fs::path inner = fs::weakly_canonical(path, ec);
    const fs::path outer = fs::canonical(folder, ec);
    if (ec)
        return false;
    // For the folder /a, the path /a/b/c gives "b/c" and is inside, while /x gives "../x" and is
    // not. The folder itself gives "." and counts as inside.
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != "..";
}

// Copies an item that the destination does not have yet; on failure removes
// what it made, which was never anything of the user's. 0 or errno.
int copyItem(const fs::path &from, const fs::path &to)
{
    struct stat info;
    if (const int failure = lstatError(from, info))
        return failure;
    // The cleanup below relies on this check: remove_all may run on the destination only because
    // nothing stood there before the copy.
    if (itemExists(to))
        return EEXIST;
    if (S_ISDIR(info.st_mode) && isInside(to, from))
        return EINVAL;
    std::error_code ec;
    // Links are copied as links, so the copy does not pull in what they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec)
        return 0;
    // The cleanup gets an error code of its own, so that its result does not overwrite the copy's
    // failure, which is the one returned.
    std::error_code ignored;
    fs::remove_all(to, ignored);
    return ec.value();
}

int removeItem(const fs::path &path)
{
    struct stat info;
    // remove_all treats a missing path as success, so this check is what makes deleting a missing
    // item fail with ENOENT. For a link, the link goes and its target stays.
    if (const int failure = lstatError(path, info))
        return failure;
    std::error_code ec;
    fs::remove_all(path, ec);
    return ec.value();
}

// rename(2) would replace an existing destination; RENAME_NOREPLACE refuses
// atomically where the file system supports it.
int renameWithoutReplacing(const fs::path &from, const fs::path &to) noexcept
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These three values can mean that the call or its flag is not supported, so the plain way
    // below is tried. Any other failure, EEXIST and EXDEV among them, is final here.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (itemExists(to))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int moveItem(const fs::path &from, const fs::path &to)
{
    const int failure = renameWithoutReplacing(from, to);
    // A rename cannot cross file systems. Only then is the item copied and the source removed, in
    // that order, so a failed copy leaves the source whole.
    if (failure != EXDEV)
        return failure;
    if (const int copyFailure = copyItem(from, to))
        return copyFailure;
    // The copy is complete: should the source resist deletion, keeping both
    // loses nothing.
    return removeItem(from);
}

// The folder caches: the first caller works the URL out and creates the
// folder; every later caller gets the URL, even when creating failed.
struct CreatedFolder
{
    std::once_flag once;
    QUrl url;
};

QUrl createdFolder(CreatedFolder &folder, QUrl (*locate)(), ZEPErrorRef *error)
{
    bool created = true;
    // Callers that arrive during the first call wait here until it ends, so reading the URL
    // afterwards needs no lock. They skip the lambda, so their own flag stays true and their error
    // argument is not written.
    std::call_once(folder.once, [&] {
        folder.url = locate();
        created = createDirectory(folder.url, error);
    });
    return created ? folder.url : QUrl();
}

// No folder to start from gives no URL, never one at the file system's root.
QUrl subfolderURL(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir(folder).filePath(name));
}

QUrl locatePrivateDirectory()
{
    return subfolderURL(publicDirectory().toLocalFile(), QStringLiteral(".private"));
}

QUrl locateSupportDirectory()
{
    // The URL is kept after the first request, so the application name has to be set before that;
    // a later change has no effect. An empty name would otherwise make the shared data folder
    // itself the support folder.
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("Mirovan");
    return subfolderURL(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), name);
}

} // namespace

// ---- errors ----

qint64 fileErrorCode(int errnoValue, FileAccess access) noexcept
{
    // The kind of access matters only for values without a case of their own: EIO gives
    // ReadUnknownError when reading and WriteUnknownError when writing.
    switch (errnoValue) {
    case ENOENT:
        return ZEPFileError::NoSuchFileError;
    case EEXIST:
        return ZEPFileError::WriteFileExistsError;
    case EACCES:
    case EPERM:
        return ZEPFileError::WriteNoPermissionError;
    case ENOSPC:
        return ZEPFileError::WriteOutOfSpaceError;
    case EROFS:
        return ZEPFileError::WriteVolumeReadOnlyError;
    case ENAMETOOLONG:
        return ZEPFileError::WriteInvalidFileNameError;
    default:
        return access == FileAccess::Reading ? ZEPFileError::ReadUnknownError : ZEPFileError::WriteUnknownError;
    }
}

bool reportFileError(ZEPErrorRef *error, int errnoValue, FileAccess access, const char *actionKey, const QString &name)
{
    return reportCocoaFileError(error, fileErrorCode(errnoValue, access), actionKey, name);
}

// ---- folders ----

QUrl publicDirectory()
{
    // Located once and not created here, unlike the private and support folders.
    static const QUrl url = QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return url;
}

QUrl privateDirectory(ZEPErrorRef *error)
{
    static CreatedFolder folder;
    return createdFolder(folder, locatePrivateDirectory, error);
}

QUrl supportDirectory(ZEPErrorRef *error)
{
    static CreatedFolder folder;
    return createdFolder(folder, locateSupportDirectory, error);
}

QUrl temporaryDirectory(ZEPErrorRef *error)
{
    // Asked anew on each call, so a change of TMPDIR in the environment is followed. The library
    // call also fails when the path is not a folder.
    std::error_code ec;
    const fs::path path = fs::temp_directory_path(ec);
    if (ec) {
        reportFileError(error, ec.value(), FileAccess::Reading, "ZEPFile_action_creatingTemporaryDirectory");
        return {};
    }
    return urlOf(path);
}

// ---- tests ----

bool exists(const QUrl &url)
{
    struct stat info;
    // Follows links, so a link whose target is gone does not exist here, although itemExists finds
    // it and copying onto it is refused.
    return ::stat(pathOf(url).c_str(), &info) == 0;
}

bool existsAsDirectory(const QUrl &url)
{
    struct stat info;
    return ::stat(pathOf(url).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool existsAsFile(const QUrl &url)
{
    struct stat info;
    // Whatever is not a folder passes, devices and FIFOs included.
    return ::stat(pathOf(url).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// ---- creating, moving, copying, deleting ----

bool createFile(const QUrl &url, ZEPErrorRef *error)
{
    // Without O_EXCL and O_TRUNC an existing file is a success and keeps its bytes. The errno
    // value is reported unchanged here, not mapped by fileErrorCode.
    const int descriptor = ::open(pathOf(url).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return ZEPFileError::report(error, errno, "ZEPFile_action_creatingFile");
    ::close(descriptor);
    return true;
}

bool createDirectory(const QUrl &url, ZEPErrorRef *error)
{
    const fs::path path = pathOf(url);
    std::error_code ec;
    // Missing parent folders are made too, and a folder that already exists is a success.
    fs::create_directories(path, ec);
    if (!ec)
        return true;
    // An item that is no folder is in the way.
    const int failure = itemExists(path) ? EEXIST : ec.value();
    return reportFileError(error, failure, FileAccess::Writing, "ZEPFile_action_creatingDirectory");
}

bool isNameInsideFolder(const QString &name)
{
    // A slash or ".." would lead out of the folder, "." would name the folder itself, and a NUL
    // character would cut the native path short.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool renameTo(const QUrl &url, const QString &newName, ZEPErrorRef *error)
{
    if (!isNameInsideFolder(newName))
        return reportCocoaFileError(error, ZEPFileError::WriteInvalidFileNameError, "ZEPFile_action_moving",
                                    nameInMessages(url));
    QString name = newName;
    const QString extension = pathExtension(lastPathComponent(url));
    // The old extension is kept unless the new name brings one: "a.wav" renamed to "b" becomes
    // "b.wav", while "b.aif" is taken as it is.
    if (pathExtension(newName).isEmpty() && !extension.isEmpty())
        name += QLatin1Char('.') + extension;
    // Cleaned first because of a trailing slash: for "/x/a/" the parent would otherwise come out
    // as "/x/a" instead of "/x".
    const QString folder = QFileInfo(QDir::cleanPath(url.toLocalFile())).path();
    return moveTo(url, subfolderURL(folder, name), error);
}

bool moveTo(const QUrl &url, const QUrl &destination, ZEPErrorRef *error)
{
    // Without this, moving an item to its own place would fail with EEXIST. The item's existence
    // is not looked at in this case.
    if (isSameItemURL(url, destination))
        return true;
    if (const int failure = moveItem(pathOf(url), pathOf(destination)))
        return reportFileError(error, failure, FileAccess::Writing, "ZEPFile_action_moving", nameInMessages(url));
    return true;
}

bool copyTo(const QUrl &url, const QUrl &destination, ZEPErrorRef *error)
{
    if (isSameItemURL(url, destination))
        return true;
    if (const int failure = copyItem(pathOf(url), pathOf(destination)))
        return reportFileError(error, failure, FileAccess::Writing, "ZEPFile_action_copying", nameInMessages(url));
    return true;
}

bool deleteItem(const QUrl &url, ZEPErrorRef *error)
{
    if (const int failure = removeItem(pathOf(url)))
        return reportFileError(error, failure, FileAccess::Writing, "ZEPFile_action_deleting", nameInMessages(url));
    return true;
}

bool emptyDirectory(const QUrl &url, ZEPErrorRef *error)
{
    const auto items = contentsOfDirectory(url, error);
    if (!items)
        return false;
    // Stops at the first item that cannot be deleted and leaves that item's error; those deleted
    // before it stay deleted. The listing is complete before the first deletion, so no folder
    // iterator is open over a changing folder.
    return std::all_of(items->cbegin(), items->cend(), [error](const QUrl &item) { return deleteItem(item, error); });
}

bool copyItemsInDirectoryToDirectory(const QUrl &url, const QUrl &destination, ZEPErrorRef *error)
{
    // The destination is made before the source is listed, so it exists afterwards even when the
    // listing fails.
    if (!createDirectory(destination, error))
        return false;
    const auto items = contentsOfDirectory(url, error);
    if (!items)
        return false;
    const QString folder = destination.toLocalFile();
    for (const QUrl &item : *items) {
        const QUrl target = subfolderURL(folder, lastPathComponent(item));
        // An item already at the destination is kept, and folders are not merged: if both sides
        // hold "sub", nothing inside the source's "sub" is copied. Calling again after a failure
        // therefore goes on with the items still missing.
        if (!exists(target) && !copyTo(item, target, error))
            return false;
    }
    return true;
}

// ---- contents, sizes, dates ----

std::optional<QList<QUrl>> contentsOfDirectory(const QUrl &url, ZEPErrorRef *error)
{
    bool overLimit = false;
    // No folder can reach this limit, so the flag needs no look.
    return contentsOfDirectory(url, std::numeric_limits<qsizetype>::max(), overLimit, error);
}

std::optional<QList<QUrl>> contentsOfDirectory(const QUrl &url, qsizetype limit, bool &overLimit, ZEPErrorRef *error)
{
    overLimit = false;
    std::vector<fs::path> paths;
    std::error_code ec;
    // The error code is tested before the iterator is used, and it outlives the loop so that a
    // failed opening and a failed step are both reported below.
    for (fs::directory_iterator it(pathOf(url), ec), end; !ec && it != end; it.increment(ec)) {
        // Tested before adding, so a folder with exactly the limit passes: with limit 2, the third
        // entry stops the listing. The result is then an empty list, not a missing one, and only
        // the flag tells it from an empty folder.
        if (qsizetype(paths.size()) == limit) {
            overLimit = true;
            return QList<QUrl>();
        }
        paths.push_back(it->path());
    }
    if (ec) {
        reportFileError(error, ec.value(), FileAccess::Reading, "ZEPFile_action_gettingDirectoryContents",
                        lastPathComponent(url));
        return std::nullopt;
    }
    // The file system gives entries in no fixed order. Sorting by native bytes makes the result
    // repeatable, with "B" ahead of "a".
    std::sort(paths.begin(), paths.end());
    QList<QUrl> urls;
    urls.reserve(static_cast<qsizetype>(paths.size()));
    for (const fs::path &path : paths)
        urls.append(urlOf(path));
    return urls;
}

bool getSizeOfDirectory(const QUrl &url, quint64 &size, ZEPErrorRef *error)
{
    // The caller sees 0 on failure, never a partial sum, because the total is handed over only at
    // the end.
    size = 0;
    quint64 total = 0;
    std::error_code ec;
    // Links to folders are not followed: only what is inside counts.
    for (fs::recursive_directory_iterator it(pathOf(url), ec), end; !ec && it != end; it.increment(ec)) {
        struct stat info;
        if (const int failure = lstatError(it->path(), info)) {
            // Put into the iterator's error code so that one check after the loop covers both
            // kinds of failure.
            ec.assign(failure, std::generic_category());
            break;
        }
        // Adds file lengths, not the blocks used on disk. A link adds its own length, and folders
        // add nothing.
        if (!S_ISDIR(info.st_mode))
            total += static_cast<quint64>(info.st_size);
    }
    if (ec)
        return reportFileError(error, ec.value(), FileAccess::Reading, "ZEPFile_action_gettingAttributes",
                               nameInMessages(url));
    size = total;
    return true;
}

bool getSizeOfFile(const QUrl &url, quint64 &size, ZEPErrorRef *error)
{
    // Follows a link to its target's size. On failure the caller's size is left untouched, unlike
    // in getSizeOfDirectory.
    struct stat info;
    if (::stat(pathOf(url).c_str(), &info) != 0)
        return reportFileError(error, errno, FileAccess::Reading, "ZEPFile_action_gettingAttributes",
                               nameInMessages(url));
    size = static_cast<quint64>(info.st_size);
    return true;
}

quint64 availableBytesOnVolume(const QUrl &url, ZEPErrorRef *error)
{
    std::error_code ec;
    const fs::space_info space = fs::space(pathOf(url), ec);
    if (ec) {
        reportFileError(error, ec.value(), FileAccess::Reading, "ZEPFile_action_gettingAttributes",
                        nameInMessages(url));
        // A full volume gives 0 as well, so only the error tells the two apart.
        return 0;
    }
    // The space an unprivileged process may use, which can be less than all the free space.
    return space.available;
}

QDateTime modificationDate(const QUrl &url, ZEPErrorRef *error)
{
    struct stat info;
    if (::stat(pathOf(url).c_str(), &info) != 0) {
        reportFileError(error, errno, FileAccess::Reading, "ZEPFile_action_gettingAttributes", nameInMessages(url));
        return {};
    }
    // Widened before multiplying, and fractions of a millisecond are dropped: 5 s and 250999999 ns
    // give 5250. On failure the date returned above is an invalid one.
    const qint64 milliseconds = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

QString nameInMessages(const QUrl &url)
{
    // A URL that is not local has no local path to take a name from, so its own file name is used.
    return url.isLocalFile() ? lastPathComponent(url) : url.fileName();
}

QString filename(const QUrl &url)
{
    const QString name = lastPathComponent(url);
    const qsizetype dot = extensionDot(name);
    // Only the last extension goes: "a.tar.gz" gives "a.tar", and ".profile" stays whole.
    return dot < 0 ? name : name.left(dot);
}

} // namespace ZEPURLExtension
