#include "foundation/system/ZEPRegularFile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZEPRegularFile {

namespace {

bool reportErrno(ZEPErrorRef *error, const char *actionKey)
{
    return ZEPFileError::report(error, errno != 0 ? errno : EIO, actionKey);
}

// Closes the descriptor and returns -1, keeping errno for the caller.
int closed(int descriptor) noexcept
{
    const int saved = errno;
    ::close(descriptor);
    errno = saved;
    return -1;
}

// The opened file's size, or -1 with errno when fstat fails.
qint64 sizeOf(int descriptor)
{
    struct stat status = {};
    return ::fstat(descriptor, &status) == 0 ? qint64(status.st_size) : -1;
}

// Reads until the end of the file or `capacity` bytes; -1 with errno on a
// failed read.
qint64 readUpTo(int descriptor, char *buffer, qint64 capacity)
{
    qint64 count = 0;
    while (count < capacity) {
        const ssize_t read = ::read(descriptor, buffer + count, std::size_t(capacity - count));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return -1;
        if (read == 0)
            break;
        count += read;
    }
    return count;
}

} // namespace

int openForReading(const QString &path, Links links, ZEPErrorRef *error, const char *actionKey)
{
    // Not blocking: opening a FIFO would otherwise wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags);
    if (descriptor < 0) {
        (void)reportErrno(error, actionKey);
        return -1;
    }
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0) {
        (void)reportErrno(error, actionKey);
        return closed(descriptor);
    }
    if (!S_ISREG(status.st_mode)) {
        (void)ZEPFileError::report(error, ZEPRegularFile::NotARegularFileError, actionKey);
        return closed(descriptor);
    }
    const int fileFlags = ::fcntl(descriptor, F_GETFL);
    if (fileFlags < 0 || ::fcntl(descriptor, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) {
        (void)reportErrno(error, actionKey);
        return closed(descriptor);
    }
    return descriptor;
}

std::optional<QByteArray> contents(const QString &path, qint64 limit, ZEPErrorRef *error, const char *actionKey,
                                   Links links)
{
    const int descriptor = openForReading(path, links, error, actionKey);
    if (descriptor < 0)
        return std::nullopt;
    const qint64 size = sizeOf(descriptor);
    if (size < 0) {
        (void)reportErrno(error, actionKey);
        (void)closed(descriptor);
        return std::nullopt;
    }
    if (size > limit) {
        (void)ZEPFileError::report(error, ZEPRegularFile::TooLargeError, actionKey);
        (void)closed(descriptor);
        return std::nullopt;
    }
    // One byte past the size tells a file that grew since fstat; it is read
    // on, up to one byte past the limit.
    QByteArray bytes;
    qint64 count = 0;
    for (qint64 capacity = std::min(size, limit) + 1; count == bytes.size() && count <= limit;
         capacity = std::min(capacity * 2, limit + 1)) {
        bytes.resize(qsizetype(capacity));
        const qint64 read = readUpTo(descriptor, bytes.data() + count, capacity - count);
        if (read < 0) {
            (void)reportErrno(error, actionKey);
            (void)closed(descriptor);
            return std::nullopt;
        }
        count += read;
    }
    ::close(descriptor);
    if (count > limit) {
        (void)ZEPFileError::report(error, ZEPRegularFile::TooLargeError, actionKey);
        return std::nullopt;
    }
    bytes.truncate(qsizetype(count));
    return bytes;
}

} // namespace ZEPRegularFile
