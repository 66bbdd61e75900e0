#pragma once

#include "files/formats/ZEPAudioFilePCMContent.h"
#include "files/formats/ZEPCAFHeader.h"

#include <QUuid>

#include <limits>
#include <optional>

class ZEPAudioFileChunk;
class ZEPCAFChunkList;
class ZEPFFmpegAudioDecoder;
class ZEPFFmpegAudioEncoder;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileCAFContentError, NoDescriptionChunkError = 1, NoDataChunkError = 2,
                             UnsupportedFormatError = 3, UnsupportedLayoutError = 4, PacketTableError = 5)

/*
    CAF files (Core Audio Format): the stream description ("desc"), the
    audio ("data", after its 4-byte edit count) and the chunks that carry
    labels and metadata: the instrument ("inst"), markers ("mark"),
    regions and loops ("regn", named through the string table "strg"), the
    information pairs ("info", through the key map's "coreaudio" names),
    and two chunks known by UUID: loop information and slices.

    Linear PCM (integer of 1 to 32 bits in whole bytes, 32- and 64-bit
    float, either byte order), µ-law and A-law are read and written here,
    one packet per frame. Apple Lossless and AAC are read through FFmpeg's
    CAF demuxer and decoders (ZEPFFmpegAudioDecoder); their frame count
    is the packet table's ("pakt") valid frames, bounded by the packets it
    lists, and reading skips its priming frames. A table that lists more
    packets than the file holds, or more than the index FFmpeg's demuxer
    builds of it at opening may take (ZEPCAFHeader::MaximumPackets), is
    refused with PacketTableError before FFmpeg sees the file. The parse keeps no chunk
    it does not read. A description is checked before anything is sized
    from it: channels and rate within ZEPAudioFileContent's limits
    and a packet that holds one frame of whole samples (else
    UnsupportedLayoutError); another format is refused with
    UnsupportedFormatError. Every count is bounded by the records its chunk
    holds, and a region is as long as its markers make it.

    Writing: the file header, "desc", "data" (its size filled in at the
    end), for Apple Lossless (FFmpeg's encoder, 16- or 24-bit) also the
    codec's configuration ("kuki") and the packet table, then, each only
    when it has content, "inst", "mark", "regn",
    "strg", "info", loop information and slices. Loops are written as
    sustain loops.
*/
class ZEPAudioFileCAFContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileCAFContent)

public:
    static inline const QUuid loopInformationUUID = QUuid(QStringLiteral("29819273-b5bf-4aef-b78d-62d1ef90bb2c"));
    static inline const QUuid slicesUUID = QUuid(QStringLiteral("0352811b-9d5d-42e1-882d-6af61a6b330c"));

    ZEPAudioFileCAFContent();
    ~ZEPAudioFileCAFContent() override;

    // An existing file with the extension "caf" (any case) whose first
    // four bytes are "caff".
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // "useVariableBitrate" (a bool) by key as well.
    [[nodiscard]] bool setValueForKey(const QVariant &value, const QString &key) override;
    // Whether an AAC encoder would run at a variable bit rate (a writing
    // option set by key).
    bool useVariableBitrate() const noexcept { return useVariableBitrate_; }
    void setUseVariableBitrate(bool use) noexcept { useVariableBitrate_ = use; }

protected:
    quint32 sampleFormatFlags() const override;
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return ZEPAudioFileCAFContentError::UnsupportedLayoutError; }
    quint64 maximumAudioDataBytes() const override { return std::numeric_limits<qint64>::max(); }

private:
    [[nodiscard]] bool readDescription(const ZEPCAFHeader::Description &description, ZEPErrorRef *error);
    // The packet table's frames and the decoder of a compressed file.
    [[nodiscard]] bool prepareDecoding(const ZEPCAFChunkList &chunks, const ZEPCAFHeader::Description &description,
                                       ZEPErrorRef *error);
    bool isCompressed() const noexcept;
    void readInstrument(const ZEPAudioFileChunk &chunk);
    void readMarkers(const ZEPAudioFileChunk &chunk, const ZEPAudioFileChunk *strings);
    void readRegions(const ZEPAudioFileChunk &chunk, const ZEPAudioFileChunk *strings);
    void readLoopInformation(const ZEPAudioFileChunk &chunk);
    void readSlices(const ZEPAudioFileChunk &chunk);
    void readInformation(const ZEPAudioFileChunk &chunk);
    // Whether the properties describe a layout the writer stores; sets the
    // sample container size.
    bool prepareWriteLayout();
    // The stream description's fields that differ between the codings.
    struct Description
    {
        quint32 flags;
        quint32 bytesPerPacket;
        quint32 framesPerPacket;
        quint32 bitsPerChannel;
    };
    [[nodiscard]] bool beginCompressedWrite(ZEPErrorRef *error);
    // The file header, "desc", the codec's cookie ("kuki") when there is
    // one, and the start of "data".
    [[nodiscard]] bool writeStartOfFile(const Description &description, const std::optional<QByteArray> &cookie,
                                        ZEPErrorRef *error);
    [[nodiscard]] bool writePackets(const QByteArrayList &packets, ZEPErrorRef *error);
    void makePacketTable(ZEPAudioFileChunk &chunk) const;

    bool makeInstrument(ZEPAudioFileChunk &chunk);
    bool makeMarkers(ZEPAudioFileChunk &chunk, QList<QPair<quint32, QString>> &names, quint32 &nextID) const;
    bool makeRegions(ZEPAudioFileChunk &chunk, QList<QPair<quint32, QString>> &names, quint32 &nextID) const;
    static bool makeStrings(ZEPAudioFileChunk &chunk, const QList<QPair<quint32, QString>> &names);
    bool makeInformation(ZEPAudioFileChunk &chunk) const;
    bool makeLoopInformation(ZEPAudioFileChunk &chunk) const;
    bool makeSlices(ZEPAudioFileChunk &chunk) const;

    bool useVariableBitrate_ = false;
    quint64 framesPerPacket_ = 1;
    quint64 primingFrames_ = 0;
    std::mutex decoderLock_;
    std::unique_ptr<ZEPFFmpegAudioDecoder> decoder_;
    std::unique_ptr<ZEPFFmpegAudioEncoder> encoder_;
    QList<quint64> packetSizes_;
    quint64 packetBytes_ = 0;
};
