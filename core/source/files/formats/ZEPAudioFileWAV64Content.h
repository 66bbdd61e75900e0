#pragma once

#include "files/formats/ZEPAudioFileWAVEContent.h"

#include <limits>

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileWAV64ContentError, NoFormatChunkError = 1, UnsupportedFormatError = 2,
                             NoDataChunkError = 3, TooLargeError = 4, UnsupportedLayoutError = 5)

/*
    Wave64 files: the samples and format chunk of WAVE (see
    ZEPAudioFileWAVEContent, whose format, sampler-loop, broadcast, tempo
    and slice chunks they share) in chunks named by GUIDs with 64-bit
    sizes, padded to multiples of 8 (ZEPWAV64ChunkList). Markers and
    regions carry UTF-16 names; the summary list holds UTF-16 texts. The
    parse keeps no chunk it does not read.

    Sniffing needs the extension "w64" (any case) and the "riff" GUID.

    Writing: header, format, sampler loops, markers (loops are numbered
    first, then markers, then regions), summary list, broadcast extension,
    data; tempo and slices after the samples (which are padded to a
    multiple of 8 only when a chunk follows them). The writer takes the
    summary, broadcast and tempo keys out of `metadata` as it writes them.
*/
class ZEPAudioFileWAV64Content : public ZEPAudioFileWAVEContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileWAV64Content)

public:
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // Appends one summary item (code, UTF-16 text) for the key's value and
    // takes the key out of `metadata`; false when it has none.
    bool appendMetadataForKey(const QString &key, quint32 type, ZEPAudioFileChunk &chunk);

protected:
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    quint64 maximumAudioDataBytes() const override { return std::numeric_limits<quint64>::max() / 2; }
    [[nodiscard]] bool writeHeaderChunks(ZEPAudioFileChunk &chunk, ZEPErrorRef *error) override;

private:
    void readMarkers(const ZEPAudioFileChunk &chunk);
    void readSummary(const ZEPAudioFileChunk &chunk);
    bool makeMarkers(ZEPAudioFileChunk &chunk, quint32 firstID) const;
    [[nodiscard]] bool appendChunk(ZEPAudioFileChunk &chunk, ZEPErrorRef *error) const;
};
