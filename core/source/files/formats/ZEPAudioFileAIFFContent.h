#pragma once

#include "files/formats/ZEPAudioFilePCMContent.h"

class ZEPAudioFileChunk;
class ZEPAIFFChunkList;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileAIFFContentError, NoCommonChunkError = 1, UnsupportedCompressionError = 2,
                             NoSoundDataChunkError = 3, TooLargeError = 4, UnsupportedLayoutError = 5,
                             TooManyLabelsError = 6)

/*
    AIFF and AIFC files: integer PCM of 1 to 32 bits in whole bytes
    (big-endian, or little-endian as AIFC "sowt"), 32- and 64-bit float,
    µ-law and A-law (always 8-bit samples, whatever the sample size says).
    Markers, instrument loops and region records (an "APPL" chunk signed
    "nvRG", or "regn") become labels; the instrument, Apple Loops chunks
    ("basc", "trns", "cate", "coll"), the text chunks the metadata key map
    names for "aiff", and "COMT" become metadata.

    A header is checked before anything is sized from it: channels and rate
    within ZEPAudioFileContent's limits and a sample size the compression
    type can hold (else UnsupportedLayoutError), every count bounded by the
    records its chunk holds, and a marker, region or loop is made only
    when its identifiers each name exactly one marker.

    Writing: "FORM" ("AIFC" for little-endian 16-bit or float data, else
    "AIFF"), "COMM", "INST", "MARK", "APPL"/"nvRG", "basc", "trns",
    "cate", "coll", the key map's text chunks, "COMT", "SSND"; each
    optional chunk only when it has content. A loop or region is written
    as two markers; more markers than the 16-bit identifiers hold are
    refused (TooManyLabelsError).
*/
class ZEPAudioFileAIFFContent : public ZEPAudioFilePCMContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileAIFFContent)

public:
    ZEPAudioFileAIFFContent();

    // An existing file whose first four bytes are "FORM".
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // Sets `key` to the whole data of the first chunk of `type` as a text
    // field; leaves it when there is none.
    void parseMetadataChunk(quint32 type, const QString &key, const ZEPAIFFChunkList &chunks);

    // The key names of "musicalKey", by root note modulo 12.
    static const QStringList &musicalKeyNames();

protected:
    quint32 sampleFormatFlags() const override;
    bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const override;
    qint64 tooLargeErrorCode() const override { return ZEPAudioFileAIFFContentError::TooLargeError; }
    // The "SSND" size counts 8 bytes of its own beside the samples.
    quint64 maximumAudioDataBytes() const override { return (quint64(1) << 32) - 8; }

private:
    [[nodiscard]] bool readCommon(const ZEPAudioFileChunk &common, ZEPErrorRef *error);
    void readMarkers(const ZEPAudioFileChunk &chunk);
    void readRegionRecords(const ZEPAudioFileChunk &chunk);
    void readInstrument(const ZEPAudioFileChunk &chunk);
    void readLoopsDescription(const ZEPAudioFileChunk &chunk);
    void readTransients(const ZEPAudioFileChunk &chunk);
    void readCategories(const ZEPAudioFileChunk &chunk);
    void readCollection(const ZEPAudioFileChunk &chunk);
    void readTexts(const ZEPAIFFChunkList &chunks);
    // Replaces the markers named by `beginID` and `endID` with a label of
    // `type` from the first to the second; false (nothing changes) unless
    // each names exactly one marker.
    std::shared_ptr<ZEPAudioLabel> joinMarkers(quint32 beginID, quint32 endID, const QString &type);

    [[nodiscard]] bool writeHeaderChunks(ZEPAudioFileChunk &chunk, ZEPErrorRef *error);
    void makeCommon(ZEPAudioFileChunk &chunk) const;
    bool makeInstrument(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops);
    bool makeMarkers(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops, const ZEPAudioLabels &regions) const;
    bool makeRegionRecords(ZEPAudioFileChunk &chunk, const ZEPAudioLabels &loops, const ZEPAudioLabels &regions) const;
    bool makeLoopsDescription(ZEPAudioFileChunk &chunk);
    bool makeTransients(ZEPAudioFileChunk &chunk) const;
    bool makeCategories(ZEPAudioFileChunk &chunk);
    bool makeCollection(ZEPAudioFileChunk &chunk);
    [[nodiscard]] bool writeTexts(ZEPAudioFileChunk &chunk, ZEPErrorRef *error);

    quint64 sampleCountPosition_ = 0;
};
