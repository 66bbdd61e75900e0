#pragma once

#include "files/formats/ZEPAudioFileContent.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <vector>

class ZEPFileReader;
class ZEPFileWriter;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileVorbisContentError, SeekError = 1, DecodeError = 2, EncoderSetupError = 3,
                             NotVorbisError = 4, UnsupportedLayoutError = 5)

/*
    Ogg Vorbis files through libvorbis. Reading: vorbisfile over a
    ZEPFileReader (bytes in memory for the fuzz entry); every read seeks
    to its first frame. A chained file is read link after link, each
    link's samples in as many of the buffer's channels as both have. The
    comment header's vendor goes to "vendor", the comments to the metadata
    (ZEPVorbisComments).

    Writing: with no `method` and every numeric setting 0, the
    variable-bit-rate encoder at `quality` (default 0.4); otherwise the
    managed set-up ("constant", "variable" or "average" at `targetBitRate`
    kbit/s, then the low-pass and impulse-bias settings). Pages go to the
    hidden temporary file through a ZEPFileWriter.

    Reads of several threads are serialised by `readLock`.
*/
class ZEPAudioFileVorbisContent : public ZEPAudioFileContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileVorbisContent)

public:
    ZEPAudioFileVorbisContent();
    ~ZEPAudioFileVorbisContent() override;

    // An existing file named ".ogg" that begins with "OggS".
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // The writing settings below by key as well: "method" one of its three
    // texts, "lowpassFilter" and "impulseBias" finite numbers, the bit
    // rates counts.
    [[nodiscard]] bool setValueForKey(const QVariant &value, const QString &key) override;
    // Writing settings.
    QString method() const { return method_; }
    void setMethod(const QString &method) { method_ = method; }
    quint64 targetBitRate() const noexcept { return targetBitRate_; } // kbit/s
    void setTargetBitRate(quint64 kilobits) noexcept { targetBitRate_ = kilobits; }
    double lowpassFilter() const noexcept { return lowpassFilter_; } // kHz; 0: the encoder's
    void setLowpassFilter(double kilohertz) noexcept { lowpassFilter_ = kilohertz; }
    double impulseBias() const noexcept { return impulseBias_; }
    void setImpulseBias(double bias) noexcept { impulseBias_ = bias; }
    // Only select the managed set-up when not 0; the encoder is not given them.
    quint64 minimumBitRate() const noexcept { return minimumBitRate_; }
    void setMinimumBitRate(quint64 kilobits) noexcept { minimumBitRate_ = kilobits; }
    quint64 maximumBitRate() const noexcept { return maximumBitRate_; }
    void setMaximumBitRate(quint64 kilobits) noexcept { maximumBitRate_ = kilobits; }

    ZEPFileReader *fileReader() const noexcept override { return fileReader_.get(); }

private:
    // getAudio's decoding of `count` frames from `frame`, under readLock_.
    [[nodiscard]] bool decodeFrames(ZEPAudioBufferList &buffer, quint64 frame, quint64 count, ZEPErrorRef *error);
    [[nodiscard]] bool setUpEncoder(ZEPErrorRef *error);
    [[nodiscard]] bool writePage(const ogg_page &page, ZEPErrorRef *error);
    // Encodes what the analysis holds after `count` more frames (0: the
    // end of the stream) and writes every complete page.
    [[nodiscard]] bool writeOggFrames(int count, ZEPErrorRef *error);
    void clearEncoder() noexcept;

    std::mutex readLock_;
    std::unique_ptr<ZEPFileReader> fileReader_;
    OggVorbis_File ovFile_{};
    bool opened_ = false;

    QString method_;
    quint64 targetBitRate_ = 0;
    double lowpassFilter_ = 0.0;
    double impulseBias_ = 0.0;
    quint64 minimumBitRate_ = 0;
    quint64 maximumBitRate_ = 0;
    vorbis_info ovInfo_{};
    vorbis_dsp_state ovDSP_{};
    vorbis_block ovBlock_{};
    ogg_stream_state ovStream_{};
    bool encoding_ = false;
    // The file's channel each written channel goes to: a 5.1 bundle's
    // (LFE last) into Vorbis's order; empty for as they are.
    std::vector<quint64> fileChannels_;
    std::unique_ptr<ZEPFileWriter> fileWriter_;
};
