#pragma once

#include "audio/ZEPAudioConverter.h"
#include "audio/ZEPLinearPCMCodec.h"
#include "files/bytes/ZEPFileReader.h"
#include "files/bytes/ZEPFileWriter.h"
#include "files/formats/ZEPAudioFileContent.h"

/*
    What the uncompressed formats (WAVE, AIFF and the like) share: reading
    sample frames from one stretch of the file through a converter made on
    the first read, and writing into a hidden temporary file.

    A subclass's parse sets the properties, `audioDataPosition` and
    `audioDataLength`, the container size of one sample
    (`setBytesPerSample`), and `frames` from them with `setFramesFromData`,
    which never counts more frames than the data holds. Its writer sets the
    same layout before `makeWriteConverter`.

    Reads go straight from the file's bytes to the caller's float channels
    (ZEPLinearPCMCodec::decodeToFloat) through one block of ReadBlockBytes
    made on the first read, so the steady state allocates nothing. The
    block is read from the first frame asked for and kept: sequential reads
    of any size cost one file read per block. Reads of
    several threads are serialised by `readLock`; the write converter is
    made under a lock of its own.
*/
class ZEPAudioFilePCMContent : public ZEPAudioFileContent
{
public:
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error = nullptr) override;
    // Linear PCM and G.711 read any span at the cost of its bytes.
    bool readsDirectly() const noexcept override;
    [[nodiscard]] bool readFrames(ZEPAudioBufferList &destination, quint64 position, quint64 frame, quint64 count,
                                  ZEPErrorRef *error = nullptr) override;

    // The file bytes one read step takes (whole frames, at least one).
    static constexpr quint64 ReadBlockBytes = 128 * 1024;

    quint64 audioDataPosition() const noexcept { return audioDataPosition_; }
    quint64 audioDataLength() const noexcept { return audioDataLength_; }
    quint32 bytesPerSample() const noexcept { return bytesPerSample_; }
    quint64 bytesPerFrame() const noexcept { return quint64(bytesPerSample_) * numberOfChannels(); }

protected:
    // The format's sample flags (float, signed integer, big-endian); the
    // packing flags are added here.
    virtual quint32 sampleFormatFlags() const = 0;
    // Reports a failure with the format's own error class and its action
    // ("%@ '%@'": the localized action and the file name).
    virtual bool reportFormatError(ZEPErrorRef *error, qint64 code, const char *actionKey) const = 0;
    // The format's code for sample data too large for its size fields.
    virtual qint64 tooLargeErrorCode() const = 0;
    // The largest count of sample bytes the format's size fields hold.
    virtual quint64 maximumAudioDataBytes() const { return quint64(1) << 32; }

    // The stored layout as a description for the converter.
    AudioStreamBasicDescription fileSampleDescription() const;
    void setBytesPerSample(quint32 bytes) noexcept { bytesPerSample_ = bytes; }
    void setAudioData(quint64 position, quint64 length) noexcept;
    // frames = whole frames in the audio data.
    void setFramesFromData() noexcept;

    ZEPFileReader *fileReader() const noexcept override { return fileReader_.get(); }
    void adoptFileReader(std::unique_ptr<ZEPFileReader> reader);

    // The write protocol: a hidden "." + UUID file in the writing folder
    // (or the temporary folder when that is not set or not writable),
    // which becomes `URL`, opened by `fileWriter`.
    [[nodiscard]] bool createTemporaryFile(ZEPErrorRef *error);
    // Creates `file` and opens `fileWriter` on it.
    [[nodiscard]] bool openFileWriter(const QUrl &file, ZEPErrorRef *error);
    [[nodiscard]] bool makeWriteConverter(ZEPErrorRef *error);
    ZEPFileWriter *fileWriter() const noexcept { return fileWriter_.get(); }
    void closeFileWriter() noexcept { fileWriter_.reset(); }
    // Pads odd sample data with one zero byte and flushes.
    [[nodiscard]] bool finishAudioData(ZEPErrorRef *error);
    quint64 audioDataBytesWritten() const noexcept { return frames() * bytesPerFrame(); }

    template <class FormatError>
    bool reportWithFileName(ZEPErrorRef *error, qint64 code, const char *actionKey) const
    {
        if (error)
            *error = FormatError::errorWithCode(code, actionWithFileName(actionKey));
        return false;
    }

    quint64 dataChunkSizePosition_ = 0;

private:
    QString actionWithFileName(const char *actionKey) const;
    // Under readLock_: the codec and the block, made on the first read.
    [[nodiscard]] bool prepareReading(ZEPErrorRef *error);
    // Under readLock_: the block from `frame` (a whole block, or to the end).
    [[nodiscard]] bool fillReadBlock(quint64 frame, ZEPErrorRef *error);

    std::mutex readLock_;
    std::unique_ptr<ZEPFileReader> fileReader_;
    std::optional<ZEPLinearPCMCodec> readCodec_;
    std::unique_ptr<quint8[]> readBlock_;
    quint64 readBlockFrames_ = 0;
    quint64 blockFirstFrame_ = 0; // the frames the block holds
    quint64 blockFrames_ = 0;
    std::mutex converterLock_;
    std::shared_ptr<ZEPAudioConverter> converter_;
    std::unique_ptr<ZEPFileWriter> fileWriter_;
    quint64 audioDataPosition_ = 0;
    quint64 audioDataLength_ = 0;
    quint32 bytesPerSample_ = 0;
};
