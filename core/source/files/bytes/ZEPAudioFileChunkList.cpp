#include "files/bytes/ZEPAudioFileChunkList.h"

#include "files/bytes/ZEPFileReader.h"
#include "foundation/data/ZEPFourCharCode.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 junkType = ZEPFourCharCode("JUNK");
constexpr quint32 freeType = ZEPFourCharCode("free");

struct ChunkHeader
{
    quint32 type = 0;
    quint64 size = 0;
};

std::optional<ChunkHeader> headerAt(ZEPFileReader &reader, quint64 offset, qint64 byteOrder)
{
    uchar bytes[8];
    quint64 length = sizeof bytes;
    if (!reader.setPosition(offset) || !reader.getBuffer(bytes, length))
        return std::nullopt;
    const quint32 size = byteOrder == ZEPAudioFileChunk::LittleEndian ? qFromLittleEndian<quint32>(bytes + 4)
                                                                      : qFromBigEndian<quint32>(bytes + 4);
    return ChunkHeader{qFromBigEndian<quint32>(bytes), size};
}

} // namespace

ZEPAudioFileChunkList::Chunk ZEPAudioFileChunkList::chunkOfType(quint32 type) const
{
    for (const Chunk &chunk : list_)
        if (chunk->type() == type)
            return chunk;
    return nullptr;
}

ZEPAudioFileChunkList::Chunk ZEPAudioFileChunkList::chunkOfType(quint32 type, qint16 chunkID) const
{
    for (const Chunk &chunk : list_)
        if (chunk->type() == type && chunk->chunkID() == chunkID)
            return chunk;
    return nullptr;
}

ZEPAudioFileChunkList::Chunk ZEPAudioFileChunkList::chunkOfType(quint32 type, const QString &name) const
{
    for (const Chunk &chunk : list_)
        if (chunk->type() == type && chunk->name() == name)
            return chunk;
    return nullptr;
}

QString ZEPAudioFileChunkList::description() const
{
    QStringList lines;
    for (const Chunk &chunk : list_)
        lines.append(chunk->description());
    return QStringLiteral("(\n    ") + lines.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
}

bool ZEPAudioFileChunkList::keeps(quint32 type, const QUuid &uuid) const
{
    const auto names = [](const auto &values, const auto &value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    if (lookups_.types.empty())
        return true;
    if (!names(lookups_.types, type) || (!uuid.isNull() && !names(lookups_.uuids, uuid)))
        return false;
    return std::none_of(list_.begin(), list_.end(),
                        [&](const Chunk &chunk) { return chunk->type() == type && chunk->uuid() == uuid; });
}

bool ZEPAudioFileChunkList::isChunkTypeValid(quint32 type) const
{
    return ZEPFourCharCodeIsPrintable(type);
}

void ZEPAudioFileChunkList::scanInterchangeChunks(ZEPFileReader &reader, const InterchangeRules &rules)
{
    const quint64 fileLength = reader.length();
    if (fileLength < 12)
        return;
    const auto container = headerAt(reader, 0, rules.byteOrder);
    if (!container)
        return;
    // The last place a chunk header fits: 8 bytes before the end of the
    // container (which starts at byte 8) and of the file. An empty chunk
    // may stand there.
    const quint64 limit = std::min(container->size, fileLength - 8);
    quint64 offset = 12;
    quint64 lastSize = 0;
    bool retrying = false;
    // Every step advances by at least 8 bytes (or 1 on a retry, which can
    // happen once in a row), and offsets are 64-bit over 32-bit sizes, so
    // the walk ends; the count bounds it in a file of millions of empty
    // chunks.
    for (quint64 count = 0; offset <= limit && count < maximumChunks; ++count) {
        const auto header = headerAt(reader, offset, rules.byteOrder);
        const bool valid = header && isChunkTypeValid(header->type);
        const quint64 dataStart = offset + 8;
        // The data must end inside the file (a header 8 bytes short of the
        // end with a size of up to 7 would otherwise claim bytes past it).
        const bool fits = valid && dataStart <= fileLength && header->size <= fileLength - dataStart;
        const bool cutAtEnd =
            valid && !fits && rules.typeCutAtEnd != 0 && header->type == rules.typeCutAtEnd && dataStart <= fileLength;
        if (!fits && !cutAtEnd) {
            if (lastSize % 2 != 0 && !retrying) {
                retrying = true;
                offset += 1;
                continue;
            }
            return;
        }
        const quint64 size = cutAtEnd ? fileLength - dataStart : header->size;
        const bool skipped =
            header->type == junkType || header->type == freeType || (rules.dropsEmptyChunks && size == 0)
            || (rules.droppedType != 0 && header->type == rules.droppedType && size <= rules.droppedUpToSize);
        if (!skipped && keeps(header->type)) {
            auto chunk = std::make_shared<ZEPAudioFileChunk>();
            chunk->setFile(&reader);
            chunk->setByteOrder(rules.byteOrder);
            chunk->setByteCountMultiple(2);
            chunk->setType(header->type);
            chunk->setLocation(offset);
            chunk->setDataLocation(dataStart);
            chunk->setDataLength(size);
            append(std::move(chunk));
        }
        if (cutAtEnd)
            return;
        lastSize = size;
        retrying = false;
        offset = dataStart + size;
    }
}
