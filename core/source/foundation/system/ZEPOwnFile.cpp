#include "foundation/system/ZEPOwnFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZEPOwnFile {

namespace {

constexpr int ownFileNameAttempts = 100;

// The status of what stands at the path itself (a link, not its target);
// mode 0 when nothing does.
mode_t ownFileModeAt(const QByteArray &path)
{
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0 ? status.st_mode : 0;
}

// A new file beside `path`, hidden by its leading dot; -1 with errno.
int ownFileCreateBeside(const QString &path, QByteArray &created)
{
    const QFileInfo target(path);
    for (int attempt = 0; attempt < ownFileNameAttempts; ++attempt) {
        created = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                    + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate64(), 0, 16));
        const int descriptor = ::open(created.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// Fills the new file and closes it: 0, or the errno of the step that failed.
int ownFileFill(int descriptor, const QByteArray &bytes, mode_t replacedMode)
{
    int failure = writeAll(descriptor, bytes);
    if (failure == 0 && S_ISREG(replacedMode) && ::fchmod(descriptor, replacedMode & 07777) != 0)
        failure = errno;
    // Synced before the rename: after a crash the path holds the old
    // bytes or the new ones, never an empty file.
    if (failure == 0 && ::fdatasync(descriptor) != 0)
        failure = errno;
    if (::close(descriptor) != 0 && failure == 0)
        failure = errno;
    return failure;
}

// 0 when the opened file is a regular one, else the errno to report;
// `otherNames` when it has more names than the one at the path.
int ownFileAppendable(int descriptor, bool &otherNames) noexcept
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    otherNames = status.st_nlink > 1;
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
}

} // namespace

int writeAll(int descriptor, const QByteArray &bytes) noexcept
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(descriptor, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count >= 0)
            written += count;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool write(const QString &path, const QByteArray &bytes, ZEPErrorRef *error, const char *actionKey)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray created;
    const int descriptor = ownFileCreateBeside(path, created);
    if (descriptor < 0)
        return ZEPFileError::report(error, errno != 0 ? errno : EIO, actionKey);
    const mode_t replaced = ownFileModeAt(target);
    int failure = ownFileFill(descriptor, bytes, replaced);
    // rename(2) replaces a link at the path, never the file it names.
    if (failure == 0 && ::rename(created.constData(), target.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(created.constData());
        return ZEPFileError::report(error, failure, actionKey);
    }
    if (S_ISLNK(replaced))
        qWarning("A link stood where the program keeps its file %s: replaced by the file, the link's target left as "
                 "it was",
                 target.constData());
    return true;
}

int openForAppending(const char *path) noexcept
{
    // Not blocking: opening a FIFO would wait for a reader.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int descriptor = ::open(path, flags, 0600);
    if (descriptor < 0 && errno == ELOOP && ::unlink(path) == 0)
        descriptor = ::open(path, flags | O_EXCL, 0600); // the link is gone; a file of our own takes its place
    if (descriptor < 0)
        return -1;
    bool otherNames = false;
    int failure = ownFileAppendable(descriptor, otherNames);
    // A file with another name is a hard link: another file's bytes, as a
    // symbolic link's target would be. Only the name at the path goes.
    if (failure == 0 && otherNames) {
        ::close(descriptor);
        if (::unlink(path) != 0)
            return -1;
        descriptor = ::open(path, flags | O_EXCL, 0600);
        if (descriptor < 0)
            return -1;
        failure = ownFileAppendable(descriptor, otherNames);
        if (failure == 0 && otherNames)
            failure = EMLINK; // linked again meanwhile
    }
    if (failure != 0) {
        ::close(descriptor);
        errno = failure;
        return -1;
    }
    return descriptor;
}

} // namespace ZEPOwnFile
