#pragma once

#include "files/bytes/ZEPResourceFork.h"
#include "foundation/system/ZEPError.h"

#include <QByteArray>
#include <QUrl>
#include <QUuid>

#include <cstdio>
#include <memory>

/*
    A positioned reader over one file, in one of two modes: file mode (reads
    go to a stdio stream) or memory mode (the whole file in memory, read by
    copying). `loadIntoMemory` moves a reader into memory mode for good;
    `readerWithData` makes one over bytes the caller already has (the fuzz
    entries and tests read through it without touching the disk).

    Every failure is a ZEPFileError: errno of the failing call with the
    action of the operation, EndOfFileError (999) for a read that met the end
    of the file early, UngetError (998) for a byte that could not be pushed
    back. Numbers are read as they lie in the file; the caller swaps
    big-endian fields (four-character codes are the exception: first byte
    most significant).

    Lengths passed in come from files: `getData` refuses a length beyond the
    bytes left without allocating it.

    Not thread-safe: one thread at a time; the formats guard every
    seek-and-read pair with a lock of their own.
*/
class ZEPFileReader
{
public:
    static constexpr qint64 EndOfFileError = 999;
    static constexpr qint64 UngetError = 998;

    // A reader on the regular file (through links), cache on; null with the
    // error otherwise (FIFO, device, folder: never waited on; empty URL: no error).
    [[nodiscard]] static std::unique_ptr<ZEPFileReader> readerWithURL(const QUrl &url, ZEPErrorRef *error = nullptr);
    // The same, for a file that must be a regular file itself: a symbolic
    // link is refused (ELOOP) without being followed. Refusals as
    // ZEPRegularFile gives them. For files named inside a
    // folder we keep, which a link would leave.
    [[nodiscard]] static std::unique_ptr<ZEPFileReader> regularFileReaderWithURL(const QUrl &url,
                                                                                 ZEPErrorRef *error = nullptr);
    // A reader in memory mode over `contents`; `url` only names it.
    static std::unique_ptr<ZEPFileReader> readerWithData(const QByteArray &contents, const QUrl &url = {});
    ~ZEPFileReader();

    ZEPFileReader(const ZEPFileReader &) = delete;
    ZEPFileReader &operator=(const ZEPFileReader &) = delete;

    const QUrl &URL() const noexcept { return url_; }
    bool isInMemory() const noexcept { return file_ == nullptr; }

    // Whether reads may fill the system's file cache; always false in
    // memory mode.
    void setCached(bool cached) noexcept;
    bool cached() const noexcept { return cached_; }

    // Reads the whole file into page-aligned memory, wired when the limit
    // on locked memory allows (best effort), and closes the stream.
    [[nodiscard]] bool loadIntoMemory(ZEPErrorRef *error = nullptr);

    [[nodiscard]] bool getPosition(quint64 &position, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setPosition(quint64 position, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool setPositionToBeginning(ZEPErrorRef *error = nullptr) { return setPosition(0, error); }
    [[nodiscard]] bool setPositionToEnd(ZEPErrorRef *error = nullptr);
    // Memory mode: the position is at the end. File mode: a read has tried
    // to go past the end.
    bool isPositionAtEnd() const noexcept;

    [[nodiscard]] bool getCharValue(qint8 &value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getShortValue(qint16 &value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getIntValue(qint32 &value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getUnsignedIntValue(quint32 &value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getLongLongValue(qint64 &value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getUnsignedLongLongValue(quint64 &value, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getFourCharCode(quint32 &code, ZEPErrorRef *error = nullptr);
    [[nodiscard]] bool getUUID(QUuid &uuid, ZEPErrorRef *error = nullptr);
    // `length` bytes, handed out only when all were read.
    [[nodiscard]] bool getData(QByteArray &data, quint64 length, ZEPErrorRef *error = nullptr);
    // Reads up to `length` bytes; at the end of the file `length` becomes
    // the count read and the result is false with EndOfFileError; on a
    // read error it becomes 0.
    [[nodiscard]] bool getBuffer(void *buffer, quint64 &length, ZEPErrorRef *error = nullptr);
    // Reads up to `length` bytes from `position` without moving the
    // position (one positioned read, nothing through the stream's buffer);
    // otherwise as getBuffer.
    [[nodiscard]] bool getBufferAtPosition(quint64 position, void *buffer, quint64 &length,
                                           ZEPErrorRef *error = nullptr);
    // Pushes one byte back (file mode); in memory mode steps back over the
    // byte when it is the one just read.
    [[nodiscard]] bool ungetCharValue(qint8 value, ZEPErrorRef *error = nullptr);

    // The file length, found once.
    quint64 length();

    // Whether the open file lies on a volume of this machine, asked of its
    // descriptor (so of the file read, whatever its path names now; on a
    // stalled volume the question waits as a read would). Network file
    // systems (and FUSE, which carries most of them) are remote, and so is
    // a file whose volume cannot be asked; bytes in memory are local.
    bool isOnLocalVolume() const;
    // The device number of the open file's volume, noted when it was
    // opened (0 for bytes in memory or when it could not be asked); asks
    // nothing.
    quint64 volume() const noexcept { return volume_; }

    // Stores a ZEPFileError of errno (EIO when it holds none) and returns
    // false; shared with ZEPFileWriter.
    static bool reportErrno(ZEPErrorRef *error, const char *actionKey);

    // The file's resource fork (see ZEPResourceFork), parsed on first
    // request; none while the map is malformed (asked again next time).
    const std::optional<QList<ZEPFileResource>> &resources();
    void loadResources();

private:
    ZEPFileReader() = default;
    static std::unique_ptr<ZEPFileReader> readerWithFile(FILE *file, const QUrl &url);

    struct FreeContents
    {
        std::size_t length;
        void operator()(void *contents) const noexcept;
    };

    template <class Value>
    [[nodiscard]] bool getValue(Value &value, ZEPErrorRef *error)
    {
        quint64 length = sizeof(Value);
        return getBuffer(&value, length, error);
    }
    [[nodiscard]] bool getBufferFromMemory(void *buffer, quint64 &length, ZEPErrorRef *error);
    [[nodiscard]] bool getBufferFromFile(void *buffer, quint64 &length, ZEPErrorRef *error);
    void dropCachedPages(quint64 bytes) noexcept;

    QUrl url_;
    FILE *file_ = nullptr;
    std::unique_ptr<void, FreeContents> ownedContents_;
    QByteArray heldContents_;
    const char *contents_ = nullptr;
    quint64 contentsLength_ = 0;
    quint64 contentsPosition_ = 0;
    bool cached_ = true;
    quint64 length_ = 0;
    quint64 volume_ = 0;
    std::optional<QList<ZEPFileResource>> resources_;
};
