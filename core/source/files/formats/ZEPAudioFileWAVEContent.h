#pragma once

#include "files/formats/ZEPAudioFilePCMContent.h"

class ZEPAudioFileChunk;
class ZEPWAVEChunkList;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileWAVEContentError, NoFormatChunkError = 1, UnsupportedFormatError = 2,
                             NoDataChunkError = 3, TooLargeError = 4, UnsupportedLayoutError = 5)

/*
    RIFF WAVE files: integer PCM (8-bit unsigned, 9- to 32-bit signed, in
    the container the block alignment gives), 32- and 64-bit float and
    µ-law, also as WAVE_FORMAT_EXTENSIBLE (whose sub-format decides integer,
    float or µ-law). Cue points, label and text spans, sampler loops and
    "regn" regions become labels; the instrument chunk and the metadata
    chunks (see ZEPWAVEMetadataChunks) become metadata.

    A header is checked before anything is sized from it: channels and rate
    within ZEPAudioFileContent's limits (else UnsupportedLayoutError), and
    every count bounded by the records its chunk holds. A "data" chunk whose
    size runs past the end of the file (streamed files leave 0xFFFFFFFF)
    is read to the end of the file.

    Writing: "RIFF", "bext", "fmt ", "smpl", "inst", "cue ",
    "LIST"/"adtl", "LIST"/"INFO", "axml", "data", "acid", "strc"; each
    optional chunk only when it has content. Float is written as 32-bit,
    µ-law as 8-bit. The writer takes the instrument, INFO and ACID keys
    out of `metadata` as it writes them, and the broadcast keys too.
*/
class ZEPAudioFileWAVEContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileWAVEContent)

public:
    ZEPAudioFileWAVEContent();

    // An existing file whose first four bytes are "RIFF".
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // Appends one INFO sub-chunk for the key's value; false when it has none.
    bool appendMetadataOfType(quint32 type, const QString &key, ZEPAudioFileChunk &chunk) const;

    // The instrument keys, in the chunk's order of writing.
    static const QStringList &instrumentKeys();

protected:
    quint32 sampleFormatFlags() const override;
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return ZEPAudioFileWAVEContentError::TooLargeError; }

    // What Wave64 shares: the format chunk, the sampler loops, and the
    // chunks written before the samples (the writer's chunk set up by
    // beginWrite).
    [[nodiscard]] bool readFormat(const ZEPAudioFileChunk &format, ZEPErrorRef *error);
    void readLoops(const ZEPAudioFileChunk &chunk);
    [[nodiscard]] virtual bool writeHeaderChunks(ZEPAudioFileChunk &chunk, ZEPErrorRef *error);
    void makeFormat(ZEPAudioFileChunk &chunk) const;
    bool makeLoops(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops) const;

private:
    void readInstrument(const ZEPAudioFileChunk &chunk);
    void readCuePoints(const ZEPWAVEChunkList &chunks);
    void readMetadataChunks(const ZEPWAVEChunkList &chunks);

    bool makeInstrument(ZEPAudioFileChunk &chunk);
    bool makeCuePoints(ZEPAudioFileChunk &cues, ZEPAudioFileChunk &names, quint32 firstID) const;
};
