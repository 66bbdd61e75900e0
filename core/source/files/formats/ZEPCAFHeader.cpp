/*
 * Turns the raw chunks of a CAF file into checked layout values. Each chunk reader yields an empty
 * optional when it can't give an answer, and the two calculations at the end work on plain
 * numbers. The packet table check needs the description and the sample length, so those two are
 * read first.
 */
#include "files/formats/ZEPCAFHeader.h"

#include "files/bytes/ZEPCAFChunkList.h"

#include <algorithm>
#include <limits>

std::optional<ZEPCAFHeader::Description> ZEPCAFHeader::description(const ZEPCAFChunkList &chunks)
{
    const auto chunk = chunks.chunkOfType(DescriptionType);
    if (!chunk)
        return std::nullopt;
    // The casts to quint32 come before the widening to 64 bits: a stored 0xFFFFFFFF becomes
    // 4,294,967,295 instead of sign-extending to a far larger number.
    return Description{chunk->doubleValueAtPosition(0),        chunk->fourCharCodeAtPosition(8),
                       quint32(chunk->intValueAtPosition(12)), quint32(chunk->intValueAtPosition(16)),
                       quint32(chunk->intValueAtPosition(20)), quint32(chunk->intValueAtPosition(24)),
                       quint32(chunk->intValueAtPosition(28))};
}

std::optional<ZEPCAFHeader::AudioData> ZEPCAFHeader::audioData(const ZEPCAFChunkList &chunks)
{
    const auto chunk = chunks.chunkOfType(DataType);
    if (!chunk)
        return std::nullopt;
    // A chunk of 2 bytes gives an edit count of 2 and no samples, so the subtraction below can't
    // wrap.
    const quint64 editCount = std::min(chunk->dataLength(), EditCountLength);
    return AudioData{chunk->dataLocation() + editCount, chunk->dataLength() - editCount};
}

std::optional<ZEPCAFHeader::PacketTable>
ZEPCAFHeader::packetTable(const ZEPAudioFileChunk &chunk, const Description &description, quint64 audioDataLength)
{
    if (chunk.dataLength() < PacketTableHeaderLength)
        return std::nullopt;
    // A negative count turns into a huge unsigned one and fails the MaximumPackets test.
    const quint64 packets = quint64(chunk.longLongValueAtPosition(0));
    // Least table bytes per packet: 0, 1 or 2. With both varying, a chunk of 124 bytes has 100 for
    // entries and admits 50 packets at most.
    const quint64 entryBytes = quint64(description.bytesPerPacket == 0) + quint64(description.framesPerPacket == 0);
    if (packets > MaximumPackets || packets > audioDataLength
        || (entryBytes != 0 && packets > (chunk.dataLength() - PacketTableHeaderLength) / entryBytes))
        return std::nullopt;
    return PacketTable{packets, quint64(std::max<qint64>(chunk.longLongValueAtPosition(8), 0)),
                       quint64(std::max(chunk.intValueAtPosition(16), 0))};
}

quint64 ZEPCAFHeader::frames(const PacketTable &table, quint64 framesPerPacket) noexcept
{
    // Packets of varying frame counts (0) each name their own.
    if (framesPerPacket == 0 || table.packets > std::numeric_limits<quint64>::max() / framesPerPacket)
        return table.validFrames;
    // The division above rules out overflow here. Ten packets of 1,024 frames cut 50,000 claimed
    // valid frames to 10,240.
    return std::min(table.validFrames, table.packets * framesPerPacket);
}

quint64 ZEPCAFHeader::bitrate(quint64 audioDataLength, quint64 frames, double sampleRate) noexcept
{
    // 1,000,000 bytes over 441,000 frames at 44,100 Hz last 10 seconds and give 800,000 bits a
    // second.
    return frames == 0 ? 0 : quint64(double(audioDataLength) * 8.0 * sampleRate / double(frames));
}
