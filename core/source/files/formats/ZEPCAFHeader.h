#pragma once

#include "foundation/data/ZEPFourCharCode.h"

#include <QtGlobal>

#include <optional>
#include <vector>

class ZEPAudioFileChunk;
class ZEPCAFChunkList;

/*
    What a CAF file's chunks say of its audio: the stream description
    ("desc"), where the samples lie ("data", after its 4-byte edit count)
    and the packet table ("pakt") of a format whose packets vary. The
    format's reader (ZEPAudioFileCAFContent) and the header-only file info
    (ZEPAudioFileInfo) both take a file's layout from here, so they describe
    it alike, and neither hands a decoder a table the file cannot hold.

        const ZEPCAFChunkList chunks(reader, {ZEPCAFHeader::chunkTypes(), {}});
        if (const auto description = ZEPCAFHeader::description(chunks)) ...
*/
class ZEPCAFHeader
{
public:
    static constexpr quint32 DescriptionType = ZEPFourCharCode("desc");
    static constexpr quint32 DataType = ZEPFourCharCode("data");
    static constexpr quint32 PacketTableType = ZEPFourCharCode("pakt");
    // The description's format flags of linear PCM.
    static constexpr quint32 FloatFlag = 1;
    static constexpr quint32 LittleEndianFlag = 2;
    // The edit count before the samples of "data".
    static constexpr quint64 EditCountLength = 4;
    // The fixed fields of "pakt" before its packet entries.
    static constexpr quint64 PacketTableHeaderLength = 24;
    // The most packets a table may list. FFmpeg's demuxer keeps an index
    // entry (24 bytes) for each, read whole when the file opens: this holds
    // it to 96 MiB, a day of AAC at 48 kHz (1,024 frames a packet) and four
    // of Apple Lossless (4,096). A file of 128 MiB that lists 64 Mi packets
    // of a byte would take 1.5 GiB.
    static constexpr quint64 MaximumPackets = quint64(1) << 22;

    // The chunks read here, for a chunk list's look-ups.
    static std::vector<quint32> chunkTypes() { return {DescriptionType, DataType, PacketTableType}; }

    // The fields of "desc" (a field past a short chunk reads 0).
    struct Description
    {
        double sampleRate = 0.0;
        quint32 format = 0;
        quint32 flags = 0;
        quint64 bytesPerPacket = 0;
        quint64 framesPerPacket = 0;
        quint64 channels = 0;
        quint64 bitsPerChannel = 0;
    };
    // The first "desc" chunk's fields; none without one.
    static std::optional<Description> description(const ZEPCAFChunkList &chunks);

    // The samples' place in the file.
    struct AudioData
    {
        quint64 location = 0;
        quint64 length = 0;
    };
    // The first "data" chunk's samples; none without one.
    static std::optional<AudioData> audioData(const ZEPCAFChunkList &chunks);

    struct PacketTable
    {
        quint64 packets = 0;
        quint64 validFrames = 0;
        quint64 primingFrames = 0;
    };
    // The table of `chunk`; none when it is shorter than its fixed fields,
    // lists more than MaximumPackets or declares more packets than the file
    // holds: every packet takes at least one byte of the samples, and, when
    // the packets' sizes or frame counts vary (0 in the description), one
    // byte of the table for each.
    static std::optional<PacketTable> packetTable(const ZEPAudioFileChunk &chunk, const Description &description,
                                                  quint64 audioDataLength);
    // The frames a table gives: its valid frames, at most what its packets
    // hold (when each holds `framesPerPacket`).
    static quint64 frames(const PacketTable &table, quint64 framesPerPacket) noexcept;
    // The bit rate of `frames` coded in `audioDataLength` bytes; 0 without
    // frames.
    static quint64 bitrate(quint64 audioDataLength, quint64 frames, double sampleRate) noexcept;
};
