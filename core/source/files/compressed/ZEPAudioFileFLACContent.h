#pragma once

#include "files/formats/ZEPAudioFileContent.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <optional>
#include <vector>

class ZEPFileReader;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileFLACContentError, SeekError = 1, EncoderError = 2, MetadataChainError = 3,
                             UnsupportedLayoutError = 4)

/*
    Native FLAC files through libFLAC. Reading: the stream decoder reads
    through a ZEPFileReader (bytes in memory for the fuzz entry); every
    read seeks to its first frame, so reads at any frame are exact. The
    stream information gives the layout, the Vorbis comments the metadata
    (ZEPVorbisComments) and the first picture block "imageData". Samples
    are scaled by 2^(bits - 1) - 1 both ways, so a 16-bit 32767 reads 1.0.

    Writing: the stream encoder writes the hidden temporary file itself at
    compression level `quality` x 8 (default 0.625: level 5), the optional
    stereo and model-search overrides applied over the level's choice;
    samples beyond full scale are clipped. `modifyWithMetadata` rewrites
    the Vorbis comments of an existing file in place.

    Reads of several threads are serialised by `readLock`.
*/
class ZEPAudioFileFLACContent : public ZEPAudioFileContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileFLACContent)

public:
    ZEPAudioFileFLACContent();
    ~ZEPAudioFileFLACContent() override;

    // An existing file named ".flac" whose stream begins with "fLaC",
    // after an ID3v2 tag when one stands ahead of it.
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // Whether the key map gives the key a Vorbis comment name.
    static bool supportsMetadataKey(const QString &key);
    // Merges `metadata` into the content's and rewrites the Vorbis
    // comment block of the file at `URL` in place; a file without one is
    // left as it is.
    [[nodiscard]] bool modifyWithMetadata(const QVariantMap &metadata, ZEPErrorRef *error = nullptr);

    // The encoder settings below by key as well: "midSideEncoding" one of
    // its three texts, "qlpPrecision" and "orderModels" any text, "maxOrder"
    // a count.
    [[nodiscard]] bool setValueForKey(const QVariant &value, const QString &key) override;
    // Encoder settings; an empty text leaves the compression level's choice.
    // "none", "enabled" or "adaptive".
    QString midSideEncoding() const { return midSideEncoding_; }
    void setMidSideEncoding(const QString &value) { midSideEncoding_ = value; }
    // "evaluateNeighbors" searches the quantised-LPC precision.
    QString qlpPrecision() const { return qlpPrecision_; }
    void setQlpPrecision(const QString &value) { qlpPrecision_ = value; }
    // "evaluateAll" searches every model.
    QString orderModels() const { return orderModels_; }
    void setOrderModels(const QString &value) { orderModels_ = value; }
    // The largest residual partition order; 0 leaves the level's.
    quint64 maxOrder() const noexcept { return maxOrder_; }
    void setMaxOrder(quint64 order) noexcept { maxOrder_ = order; }

    // The compression level a quality gives (0 to 8).
    static unsigned compressionLevelForQuality(float quality) noexcept;
    // Decoded samples of `bits` bits (4 to 32) as floats: each divided by
    // its full scale, 2^(bits - 1) - 1, and rounded to float once.
    static void convertSamples(const qint32 *samples, quint64 count, unsigned bits, float *out) noexcept;

    // libFLAC's callbacks, public for the C trampolines only.
    void readFlacMetadata(const FLAC__StreamMetadata *block);
    bool didDecode(const FLAC__Frame *frame, const FLAC__int32 *const samples[]);
    ZEPFileReader *fileReader() const noexcept override { return fileReader_.get(); }

private:
    // getAudio's decoding of `count` frames from `frame`, under readLock_.
    [[nodiscard]] bool decodeFrames(ZEPAudioBufferList &buffer, quint64 frame, quint64 count, ZEPErrorRef *error);
    [[nodiscard]] bool setUpEncoder(ZEPErrorRef *error);
    void deleteEncoder() noexcept;

    std::mutex readLock_;
    std::unique_ptr<ZEPFileReader> fileReader_;
    FLAC__StreamDecoder *decoder_ = nullptr;
    ZEPAudioBufferList *buffer_ = nullptr;
    quint64 bufferCursor_ = 0;
    quint64 framesToRead_ = 0;
    // Where the decoder stands after the last read, when that read took
    // every sample of the last frame it decoded and the frame ended where
    // the read did: a read from there decodes on without a seek (a seek
    // searches for the frame and decodes anew).
    std::optional<quint64> decodedTo_;
    // The end of the last frame decoded, when all of it was taken.
    std::optional<quint64> wholeFrameEnd_;
    bool hasPicture_ = false;

    FLAC__StreamEncoder *encoder_ = nullptr;
    std::vector<FLAC__StreamMetadata *> encoderMetadata_;
    std::vector<std::vector<FLAC__int32>> encoderChannels_;
    // The file's channel each written channel goes to: a 5.1 bundle's
    // (LFE last) into FLAC's order (LFE fourth); empty for as they are.
    std::vector<quint64> fileChannels_;
    QString midSideEncoding_;
    QString qlpPrecision_;
    QString orderModels_;
    quint64 maxOrder_ = 0;
};
