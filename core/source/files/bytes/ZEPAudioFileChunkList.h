#pragma once

#include "files/bytes/ZEPAudioFileChunk.h"

#include <QUuid>

#include <memory>
#include <vector>

/*
    The chunks found in a file, in file order, with look-ups. The base scans
    nothing; each chunked format has a list that scans its file
    (ZEPWAVEChunkList, ZEPAIFFChunkList and later ones), and every chunk it
    keeps is bound to the reader, which must outlive the list.

    Scanning never fails: a file without valid chunks gives an empty list.
    A scan reads at most `maximumChunks` chunk headers (far more than any
    real file holds): the chunks found up to there are the list.

    A list made with the look-ups of its reader keeps only the chunks that
    reader asks for: the first of each type it names, and of "uuid" chunks
    the first of each UUID it names. A file of millions of chunks then costs
    no memory for the ones nobody reads. Without look-ups every chunk found
    is kept.
*/
class ZEPAudioFileChunkList
{
public:
    using Chunk = std::shared_ptr<ZEPAudioFileChunk>;

    // The most chunk headers a scan reads (ZEPAudioFileInfo's walks too).
    static constexpr quint64 maximumChunks = 65536;

    // The chunks a reader looks up; no types: every chunk.
    struct Lookups
    {
        std::vector<quint32> types;
        std::vector<QUuid> uuids;
    };

    ZEPAudioFileChunkList() = default;
    explicit ZEPAudioFileChunkList(Lookups lookups) : lookups_(std::move(lookups)) {}
    virtual ~ZEPAudioFileChunkList() = default;

    const std::vector<Chunk> &list() const noexcept { return list_; }
    bool hasChunks() const noexcept { return !list_.empty(); }
    // The first chunk of the type (with the ID, with the name); null when none.
    Chunk chunkOfType(quint32 type) const;
    Chunk chunkOfType(quint32 type, qint16 chunkID) const;
    Chunk chunkOfType(quint32 type, const QString &name) const;
    QString description() const;

    // Whether a four-character code may name a chunk of this list's format.
    virtual bool isChunkTypeValid(quint32 type) const;

protected:
    // How an IFF-style file (a 12-byte container header, then chunks of a
    // code and a 32-bit size) is scanned.
    struct InterchangeRules
    {
        qint64 byteOrder = ZEPAudioFileChunk::BigEndian;
        bool dropsEmptyChunks = false;
        // Chunks read but never kept (AIFF "APPL", RIFF "LIST" of 3 bytes
        // or less), by type and largest size.
        quint32 droppedType = 0;
        quint64 droppedUpToSize = 0;
        // A chunk of this type whose size runs past the end of the file is
        // kept, cut at the end, and ends the scan: what a writer that never
        // came back to fix its sizes leaves (0xFFFFFFFF).
        quint32 typeCutAtEnd = 0;
    };

    // Scans the file from offset 12 (see the class comment of each list).
    void scanInterchangeChunks(ZEPFileReader &reader, const InterchangeRules &rules);
    void append(Chunk chunk) { list_.push_back(std::move(chunk)); }
    // Whether a scan keeps a chunk of this type (a "uuid" chunk: with this
    // UUID) found now: always without look-ups, else only the first of a
    // type (and UUID) they name.
    bool keeps(quint32 type, const QUuid &uuid = QUuid()) const;

private:
    Lookups lookups_;
    std::vector<Chunk> list_;
};
