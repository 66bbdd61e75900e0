/*
 * Serves a file's bytes from one of two sources: an open stdio stream, or a block of memory when
 * file_ is null. Sequential reads pass through getBuffer, which picks the source and advances its
 * position, while getBufferAtPosition leaves that position alone. loadIntoMemory turns a stream
 * reader into a memory reader for the rest of its life. The position and the remembered length
 * belong to the reader and are changed without a lock, so callers sharing one reader must take
 * turns.
 */
#include "files/bytes/ZEPFileReader.h"

#include "foundation/system/ZEPRegularFile.h"
#include "foundation/system/ZEPURLExtension.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Uncached reads give their pages back to the system every so many bytes.
constexpr quint64 uncachedReleaseBytes = 1 << 20;

// A stream on the regular file, opened without waiting on a FIFO; null
// with the error otherwise (an empty URL gives null without an error).
FILE *openRegularFile(const QUrl &url, ZEPRegularFile::Links links, ZEPErrorRef *error)
{
    if (url.isEmpty())
        return nullptr;
    const int descriptor = ZEPRegularFile::openForReading(url.toLocalFile(), links, error, "ZEPFile_action_opening");
    if (descriptor < 0)
        return nullptr;
    // From here the stream owns the descriptor, and fclose closes both. If fdopen fails the
    // descriptor is still ours to close, and the error is reported first because close may change
    // errno.
    FILE *file = ::fdopen(descriptor, "rb");
    if (!file) {
        (void)ZEPFileReader::reportErrno(error, "ZEPFile_action_opening");
        ::close(descriptor);
    }
    return file;
}

} // namespace

// An errno of 0 becomes EIO, so a failure is never reported with the code that means no error.
// Call it right after the failing call, before anything else can overwrite errno.
bool ZEPFileReader::reportErrno(ZEPErrorRef *error, const char *actionKey)
{
    return ZEPFileError::report(error, errno != 0 ? errno : EIO, actionKey);
}

void ZEPFileReader::FreeContents::operator()(void *contents) const noexcept
{
    // Unlocking memory that was never locked is harmless.
    munlock(contents, length);
    // The block comes from posix_memalign, whose memory is released with free, not delete.
    std::free(contents);
}

std::unique_ptr<ZEPFileReader> ZEPFileReader::readerWithURL(const QUrl &url, ZEPErrorRef *error)
{
    FILE *file = openRegularFile(url, ZEPRegularFile::Links::Follow, error);
    return file ? readerWithFile(file, url) : nullptr;
}

// Differs from readerWithURL only in refusing links instead of following them.
std::unique_ptr<ZEPFileReader> ZEPFileReader::regularFileReaderWithURL(const QUrl &url, ZEPErrorRef *error)
{
    FILE *file = openRegularFile(url, ZEPRegularFile::Links::Refuse, error);
    return file ? readerWithFile(file, url) : nullptr;
}

// Takes ownership of the stream: the destructor closes it, or loadIntoMemory does once the
// contents are in memory. The file must not be null, since fileno is called on it at once.
std::unique_ptr<ZEPFileReader> ZEPFileReader::readerWithFile(FILE *file, const QUrl &url)
{
    std::unique_ptr<ZEPFileReader> reader(new ZEPFileReader);
    reader->url_ = url;
    reader->file_ = file;
    reader->setCached(true);
    // Asked once, where the file was just opened: whoever lets the file go
    // later learns its volume without asking the volume again.
    struct stat status = {};
    if (::fstat(fileno(file), &status) == 0)
        reader->volume_ = quint64(status.st_dev);
    return reader;
}

std::unique_ptr<ZEPFileReader> ZEPFileReader::readerWithData(const QByteArray &contents, const QUrl &url)
{
    std::unique_ptr<ZEPFileReader> reader(new ZEPFileReader);
    reader->url_ = url;
    // The array is held before its pointer is taken. The reader's own reference keeps those bytes
    // in place, so heldContents_ must not be modified while contents_ points into it.
    reader->heldContents_ = contents;
    reader->contents_ = reader->heldContents_.constData();
    reader->contentsLength_ = quint64(contents.size());
    reader->cached_ = false;
    return reader;
}

ZEPFileReader::~ZEPFileReader()
{
    if (file_)
        std::fclose(file_);
}

// Only a stream has pages to advise about, so a reader on memory stays uncached whatever is asked.
// The range 0, 0 means the whole file.
void ZEPFileReader::setCached(bool cached) noexcept
{
    if (!file_) {
        cached_ = false;
        return;
    }
    // Streaming a large file uncached: read ahead, and give the pages back
    // as they are passed (dropCachedPages), so playback does not push the
    // rest of the system out of the cache.
    (void)posix_fadvise(fileno(file_), 0, 0, cached ? POSIX_FADV_NORMAL : POSIX_FADV_SEQUENTIAL);
    cached_ = cached;
}

// Does nothing when the contents are already in memory. On success the position is back at 0. If a
// step fails, the reader keeps its stream, but once reading has begun the stream is uncached and
// its position has moved.
bool ZEPFileReader::loadIntoMemory(ZEPErrorRef *error)
{
    if (!file_)
        return true;
    quint64 size = 0;
    if (!ZEPURLExtension::getSizeOfFile(url_, size, error))
        return false;
    void *block = nullptr;
    const long pageSize = sysconf(_SC_PAGESIZE);
    // The size is compared with SIZE_MAX before it is narrowed to size_t. An empty file still asks
    // for 1 byte, because a request for 0 may give a null pointer. The block is page-aligned
    // because locking works on whole pages.
    if (size > quint64(SIZE_MAX) || posix_memalign(&block, std::size_t(pageSize), std::max<std::size_t>(size, 1)) != 0)
        return ZEPFileError::report(error, ENOMEM, "ZEPFileReader_action_allocatingMemory");
    // From here each early return unlocks and frees the block.
    std::unique_ptr<void, FreeContents> contents(block, FreeContents{std::size_t(size)});
    // Wiring is best effort: the default limit on locked memory is small.
    (void)mlock(block, std::size_t(size));
    setCached(false);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fread(block, 1, std::size_t(size), file_) != std::size_t(size))
        return ZEPFileError::report(error, errno != 0 ? errno : EIO, "ZEPFileReader_action_reading");
    // The stream is let go only after every byte has arrived. Clearing file_ is what switches the
    // other methods to memory and keeps the destructor from closing the stream twice.
    std::fclose(file_);
    file_ = nullptr;
    ownedContents_ = std::move(contents);
    contents_ = static_cast<const char *>(ownedContents_.get());
    contentsLength_ = size;
    contentsPosition_ = 0;
    cached_ = false;
    return true;
}

bool ZEPFileReader::getPosition(quint64 &position, ZEPErrorRef *error)
{
    if (!file_) {
        position = contentsPosition_;
        return true;
    }
    const off_t offset = ftello(file_);
    if (offset < 0)
        return reportErrno(error, "ZEPFile_action_gettingPosition");
    position = quint64(offset);
    return true;
}

// A position past the end is accepted in memory, and the next read there gets no bytes and an
// end-of-file error. For a stream, a position above the range of off_t is refused, since the cast
// could turn it negative.
bool ZEPFileReader::setPosition(quint64 position, ZEPErrorRef *error)
{
    if (!file_) {
        contentsPosition_ = position;
        return true;
    }
    if (position > quint64(std::numeric_limits<off_t>::max()))
        return ZEPFileError::report(error, EINVAL, "ZEPFile_action_movingPosition");
    if (fseeko(file_, off_t(position), SEEK_SET) != 0)
        return reportErrno(error, "ZEPFile_action_movingPosition");
    return true;
}

bool ZEPFileReader::setPositionToEnd(ZEPErrorRef *error)
{
    if (!file_) {
        contentsPosition_ = contentsLength_;
        return true;
    }
    if (fseeko(file_, 0, SEEK_END) != 0)
        return reportErrno(error, "ZEPFile_action_movingToEnd");
    return true;
}

// The two sources answer at different moments. After reading exactly 10 bytes of a 10-byte file,
// memory says true at once, but a stream says so only after a read has tried to go beyond the end.
// Seeking clears the stream's flag again.
bool ZEPFileReader::isPositionAtEnd() const noexcept
{
    return file_ ? std::feof(file_) != 0 : contentsPosition_ == contentsLength_;
}

bool ZEPFileReader::getCharValue(qint8 &value, ZEPErrorRef *error)
{
    return getValue(value, error);
}

bool ZEPFileReader::getShortValue(qint16 &value, ZEPErrorRef *error)
{
    return getValue(value, error);
}

bool ZEPFileReader::getIntValue(qint32 &value, ZEPErrorRef *error)
{
    return getValue(value, error);
}

bool ZEPFileReader::getUnsignedIntValue(quint32 &value, ZEPErrorRef *error)
{
    return getValue(value, error);
}

bool ZEPFileReader::getLongLongValue(qint64 &value, ZEPErrorRef *error)
{
    return getValue(value, error);
}

bool ZEPFileReader::getUnsignedLongLongValue(quint64 &value, ZEPErrorRef *error)
{
    return getValue(value, error);
}

bool ZEPFileReader::getFourCharCode(quint32 &code, ZEPErrorRef *error)
{
    uchar bytes[4];
    quint64 length = sizeof bytes;
    if (!getBuffer(bytes, length, error))
        return false;
    // The first byte is the highest whatever the machine's byte order: the bytes of "RIFF" give
    // 0x52494646.
    code = qFromBigEndian<quint32>(bytes);
    return true;
}

bool ZEPFileReader::getUUID(QUuid &uuid, ZEPErrorRef *error)
{
    char bytes[16];
    quint64 length = sizeof bytes;
    if (!getBuffer(bytes, length, error))
        return false;
    uuid = QUuid::fromRfc4122(QByteArrayView(bytes, sizeof bytes));
    return true;
}

// The length is checked against the bytes left before anything is allocated, so a huge size taken
// from a damaged file costs no memory. At position 80 of a 100-byte file, asking for 50 fails
// because only 20 are left, and the position stays at 80. Requests above INT32_MAX fail with the
// same end-of-file error. The caller's data changes only on success.
bool ZEPFileReader::getData(QByteArray &data, quint64 length, ZEPErrorRef *error)
{
    quint64 position = 0;
    if (!getPosition(position, error))
        return false;
    const quint64 fileLength = this->length();
    if (position > fileLength || length > fileLength - position || length > quint64(INT32_MAX))
        return ZEPFileError::report(error, EndOfFileError, "ZEPFile_action_reading");
    QByteArray bytes(qsizetype(length), '\0');
    if (!getBuffer(bytes.data(), length, error))
        return false;
    data = std::move(bytes);
    return true;
}

// The length goes in as the bytes wanted and, on failure, comes back as the bytes delivered, or 0
// after a stream read error. A length of 0 succeeds without touching the buffer.
bool ZEPFileReader::getBuffer(void *buffer, quint64 &length, ZEPErrorRef *error)
{
    if (length == 0)
        return true;
    return file_ ? getBufferFromFile(buffer, length, error) : getBufferFromMemory(buffer, length, error);
}

bool ZEPFileReader::getBufferFromMemory(void *buffer, quint64 &length, ZEPErrorRef *error)
{
    // A position past the end leaves 0 bytes rather than a wrapped difference. With 100 bytes
    // held, a read of 16 at position 90 copies 10, moves to 100, sets length to 10 and fails.
    const quint64 left = contentsPosition_ < contentsLength_ ? contentsLength_ - contentsPosition_ : 0;
    const quint64 count = std::min(length, left);
    if (count > 0)
        std::memcpy(buffer, contents_ + contentsPosition_, std::size_t(count));
    contentsPosition_ += count;
    if (count == length)
        return true;
    length = count;
    return ZEPFileError::report(error, EndOfFileError, "ZEPFile_action_reading");
}

bool ZEPFileReader::getBufferFromFile(void *buffer, quint64 &length, ZEPErrorRef *error)
{
    // The stream's end and error flags stay set until cleared, so one left by an earlier read
    // would be taken for the outcome of this one.
    std::clearerr(file_);
    const std::size_t count = std::fread(buffer, 1, std::size_t(length), file_);
    if (std::ferror(file_)) {
        length = 0;
        return reportErrno(error, "ZEPFile_action_reading");
    }
    if (!cached_)
        dropCachedPages(count);
    if (count < length && std::feof(file_)) {
        length = count;
        return ZEPFileError::report(error, EndOfFileError, "ZEPFile_action_reading");
    }
    return true;
}

// Reads at a given place without moving the reader: pread ignores the stream's position and its
// buffer. The length is reported back as in getBuffer.
bool ZEPFileReader::getBufferAtPosition(quint64 position, void *buffer, quint64 &length, ZEPErrorRef *error)
{
    if (length == 0)
        return true;
    if (!file_) {
        const quint64 left = position < contentsLength_ ? contentsLength_ - position : 0;
        const quint64 count = std::min(length, left);
        if (count > 0)
            std::memcpy(buffer, contents_ + position, std::size_t(count));
        if (count == length)
            return true;
        length = count;
        return ZEPFileError::report(error, EndOfFileError, "ZEPFile_action_reading");
    }
    // pread takes a signed offset and returns a signed count, so larger values are refused before
    // the casts.
    if (position > quint64(std::numeric_limits<off_t>::max()) || length > quint64(SSIZE_MAX))
        return ZEPFileError::report(error, EINVAL, "ZEPFile_action_reading");
    quint64 count = 0;
    // pread may deliver fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call is repeated, and a result of 0 means the end of the file.
    while (count < length) {
        const ssize_t read = ::pread(fileno(file_), static_cast<char *>(buffer) + count, std::size_t(length - count),
                                     off_t(position + count));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            length = 0;
            return reportErrno(error, "ZEPFile_action_reading");
        }
        if (read == 0)
            break;
        count += quint64(read);
    }
    if (!cached_ && count >= uncachedReleaseBytes)
        (void)posix_fadvise(fileno(file_), off_t(position), off_t(count), POSIX_FADV_DONTNEED);
    if (count == length)
        return true;
    length = count;
    return ZEPFileError::report(error, EndOfFileError, "ZEPFile_action_reading");
}

// Must follow the read, because it counts back from the current position. After a read of 2 MiB
// that ends at 5 MiB, the pages from 3 to 5 MiB are given back. Reads under 1 MiB keep theirs, and
// a failed ftello (-1) fails the comparison below.
void ZEPFileReader::dropCachedPages(quint64 bytes) noexcept
{
    if (bytes < uncachedReleaseBytes)
        return;
    const off_t end = ftello(file_);
    if (end >= off_t(bytes))
        (void)posix_fadvise(fileno(file_), end - off_t(bytes), off_t(bytes), POSIX_FADV_DONTNEED);
}

bool ZEPFileReader::ungetCharValue(qint8 value, ZEPErrorRef *error)
{
    if (!file_) {
        // Memory contents are never written, so a byte can be put back only if it equals the one
        // just before the position; then stepping back is enough.
        if (contentsPosition_ == 0 || contentsPosition_ > contentsLength_
            || contents_[contentsPosition_ - 1] != char(value))
            return ZEPFileError::report(error, UngetError, "ZEPFile_action_unget");
        --contentsPosition_;
        return true;
    }
    // The cast to quint8 matters: a value of -1 would otherwise equal EOF, which ungetc refuses,
    // instead of byte 255. The C standard guarantees only one byte of push-back between reads.
    if (std::ungetc(quint8(value), file_) == EOF)
        return ZEPFileError::report(error, UngetError, "ZEPFile_action_unget");
    return true;
}

// Contents in memory count as local. A volume that cannot be queried counts as not local, while a
// file system type missing from the list counts as local, so a further network type needs its own
// case.
bool ZEPFileReader::isOnLocalVolume() const
{
    if (!file_)
        return true;
    struct statfs volume = {};
    if (fstatfs(fileno(file_), &volume) != 0)
        return false;
    switch (static_cast<unsigned long>(volume.f_type)) {
    case 0x6969UL: // NFS
    case 0x517BUL: // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // 9P
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x564CUL: // NCP
    case 0x00C36400UL: // Ceph
        return false;
    default:
        return true;
    }
}

// Measured by seeking to the end and then remembered, so later growth of the file goes unnoticed.
// Since 0 stands for not yet known, an empty file is measured again on each call.
quint64 ZEPFileReader::length()
{
    if (length_ != 0)
        return length_;
    if (!file_) {
        length_ = contentsLength_;
        return length_;
    }
    const off_t position = ftello(file_);
    if (fseeko(file_, 0, SEEK_END) == 0) {
        const off_t end = ftello(file_);
        length_ = end > 0 ? quint64(end) : 0;
    }
    // Puts the position back, so that asking for the length between two reads does not disturb
    // them.
    if (position >= 0)
        (void)fseeko(file_, position, SEEK_SET);
    return length_;
}

// Loaded on first use. As long as resources_ holds no value, each call tries again.
const std::optional<QList<ZEPFileResource>> &ZEPFileReader::resources()
{
    if (!resources_)
        loadResources();
    return resources_;
}

void ZEPFileReader::loadResources()
{
    // The fork is found through the URL, not the open stream, so the reading position is not
    // touched.
    resources_ = ZEPResourceFork::parse(ZEPResourceFork::forkOfFile(url_));
}
