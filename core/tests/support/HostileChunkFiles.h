#pragma once

#include <QByteArray>
#include <QString>

/*
    Wave64 and CAF files of a kind no recorder or editor writes, made from a
    real file at test time: more empty chunks than any file holds after its
    audio, or a packet table that lists far more packets than the file can
    hold or a real file of its length needs. The tests and the benchmarks of the chunk walks open them.

        ASSERT_TRUE(HostileChunkFiles::append(path, HostileChunkFiles::emptyWave64Chunks(count)));
*/
class HostileChunkFiles
{
public:
    // `count` empty Wave64 chunks named by a GUID none of our readers reads
    // ("abcd" with the tail of the RIFF-style GUIDs), 24 bytes each.
    static QByteArray emptyWave64Chunks(quint64 count);
    // `count` empty CAF chunks of the type "abcd", 12 bytes each.
    static QByteArray emptyCAFChunks(quint64 count);
    // A Wave64 chunk of this GUID's first four bytes (the RIFF-style tail)
    // holding `body`, padded to 8.
    static QByteArray wave64Chunk(const QByteArray &code, const QByteArray &body);

    // Appends the bytes to the file; to a Wave64 file ("riff") at the next
    // multiple of 8, and its size field is set to its new length, as a
    // writer that sized it leaves it.
    [[nodiscard]] static bool append(const QString &path, const QByteArray &bytes);
    // Appends empty chunks of the file's format until it is `size` bytes or
    // less than one chunk short of it.
    [[nodiscard]] static bool appendEmptyChunksUpTo(const QString &path, qint64 size);

    // Where a packet table's lie lies.
    enum class PacketTableLayout
    {
        tableFillsTheFile, // a table of `fileSize` bytes of zeros (sparse), then a small "data" chunk
        tablePastItsChunk, // a table of its fixed fields alone, then "data" running to the end (sparse)
        tableAndDataShareTheFile, // a table of a byte (zero) a packet, then "data" of the rest, both sparse
    };
    // A stereo 44.1 kHz Apple Lossless CAF (4096 frames a packet) of
    // `fileSize` bytes whose packet table lists `packets` packets.
    [[nodiscard]] static bool writePacketTableCAF(const QString &path, quint64 packets, qint64 fileSize,
                                                  PacketTableLayout layout);
};
