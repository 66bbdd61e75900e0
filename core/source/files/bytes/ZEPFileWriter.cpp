/*
 * Writes bytes at chosen positions of a file through one buffered stdio stream, which the writer
 * owns from opening until its destructor closes it. The two factories differ only in the mode they
 * pass on, and the number and data writes all end in writeBuffer. A successful write may still sit
 * in the stream's buffer, so call flush before destroying the writer to learn of a late failure
 * such as a full disk.
 */
#include "files/bytes/ZEPFileWriter.h"

#include "files/bytes/ZEPFileReader.h"

#include <QFile>

#include <cerrno>
#include <limits>

std::unique_ptr<ZEPFileWriter> ZEPFileWriter::writerWithURL(const QUrl &url, ZEPErrorRef *error)
{
    // The "e" sets close-on-exec, so a child program does not inherit the descriptor.
    return writerOpening(url, "r+be", error);
}

std::unique_ptr<ZEPFileWriter> ZEPFileWriter::writerWithNewFile(const QUrl &url, ZEPErrorRef *error)
{
    return writerOpening(url, "w+be", error);
}

std::unique_ptr<ZEPFileWriter> ZEPFileWriter::writerOpening(const QUrl &url, const char *mode, ZEPErrorRef *error)
{
    if (url.isEmpty())
        return nullptr;
    FILE *file = std::fopen(QFile::encodeName(url.toLocalFile()).constData(), mode);
    if (!file) {
        (void)ZEPFileReader::reportErrno(error, "ZEPFile_action_opening");
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ZEPFileWriter> writer(new ZEPFileWriter);
    writer->url_ = url;
    writer->file_ = file;
    return writer;
}

ZEPFileWriter::~ZEPFileWriter()
{
    if (file_)
        std::fclose(file_);
}

bool ZEPFileWriter::getPosition(quint64 &position, ZEPErrorRef *error)
{
    const off_t offset = ftello(file_);
    if (offset < 0)
        return ZEPFileReader::reportErrno(error, "ZEPFile_action_gettingPosition");
    position = quint64(offset);
    return true;
}

bool ZEPFileWriter::setPosition(quint64 position, ZEPErrorRef *error)
{
    // Checked before the cast: with a 64-bit off_t, 2^63 would turn into a negative offset. No
    // call has failed yet, so EINVAL is given directly instead of through errno.
    if (position > quint64(std::numeric_limits<off_t>::max()))
        return ZEPFileError::report(error, EINVAL, "ZEPFile_action_movingPosition");
    if (fseeko(file_, off_t(position), SEEK_SET) != 0)
        return ZEPFileReader::reportErrno(error, "ZEPFile_action_movingPosition");
    return true;
}

bool ZEPFileWriter::setPositionToEnd(ZEPErrorRef *error)
{
    if (fseeko(file_, 0, SEEK_END) != 0)
        return ZEPFileReader::reportErrno(error, "ZEPFile_action_movingToEnd");
    return true;
}

bool ZEPFileWriter::writeIntValue(qint32 value, ZEPErrorRef *error)
{
    return writeBuffer(&value, sizeof value, error);
}

bool ZEPFileWriter::writeLongLongValue(qint64 value, ZEPErrorRef *error)
{
    return writeBuffer(&value, sizeof value, error);
}

bool ZEPFileWriter::writeData(const QByteArray &data, ZEPErrorRef *error)
{
    return writeBuffer(data.constData(), quint64(data.size()), error);
}

bool ZEPFileWriter::writeBuffer(const void *buffer, quint64 length, ZEPErrorRef *error)
{
    if (length == 0)
        return true;
    // Cleared so that a short write which sets no errno is reported as EIO, not as some earlier
    // call's error.
    errno = 0;
    if (std::fwrite(buffer, 1, std::size_t(length), file_) != std::size_t(length))
        return ZEPFileReader::reportErrno(error, "ZEPFile_action_writing");
    return true;
}

bool ZEPFileWriter::flush(ZEPErrorRef *error)
{
    // Hands the buffered bytes to the system; it does not wait for them to reach the disk.
    if (std::fflush(file_) != 0)
        return ZEPFileReader::reportErrno(error, "ZEPFile_action_synchronizing");
    return true;
}
