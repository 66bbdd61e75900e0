#pragma once

#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QUrl>

#include <cstdio>
#include <memory>

/*
    A positioned writer over an existing file, opened for update (read and
    write, not truncated). Numbers are written as they lie in memory: the
    caller swaps big-endian fields first. `file` is the open stream, for
    libraries that write through one.

    Failures are ZEPFileErrors carrying errno and the operation's action.
    Not thread-safe: one thread drives a writer.
*/
class ZEPFileWriter
{
public:
    // Null with the error when the file cannot be opened (it must exist);
    // an empty URL gives null without an error.
    [[nodiscard]] static std::unique_ptr<ZEPFileWriter> writerWithURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // The same over a new empty file: made when missing, emptied when it
    // exists.
    [[nodiscard]] static std::unique_ptr<ZEPFileWriter> writerWithNewFile(const QUrl &url,
                                                                          ZEPErrorRef *error = nullptr);
    ~ZEPFileWriter();

    ZEPFileWriter(const ZEPFileWriter &) = delete;
    ZEPFileWriter &operator=(const ZEPFileWriter &) = delete;

    const QUrl &URL() const noexcept { return url_; }
    FILE *file() const noexcept { return file_; }

    [[nodiscard]] bool getPosition(quint64 &position, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setPosition(quint64 position, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setPositionToBeginning(ZEPErrorRef *error = nullptr) { return setPosition(0, error); }
    [[nodiscard]] bool setPositionToEnd(ZEPErrorRef *error = nullptr);

    [[nodiscard]] bool writeIntValue(qint32 value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool writeLongLongValue(qint64 value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool writeData(const QByteArray &data, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool writeBuffer(const void *buffer, quint64 length, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool flush(ZEPErrorRef *error = nullptr);

private:
    ZEPFileWriter() = default;
    static std::unique_ptr<ZEPFileWriter> writerOpening(const QUrl &url, const char *mode, ZEPErrorRef *error);

    QUrl url_;
    FILE *file_ = nullptr;
};
