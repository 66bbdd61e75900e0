#pragma once

#include "files/formats/ZEPAudioFileContent.h"

#include <vector>

class ZEPFileReader;
class ZEPFileWriter;
struct mpg123_handle_struct;
struct lame_global_struct;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileMP3ContentError, EncoderSetupError = 1, EncodeError = 2, NotMPEGError = 3,
                             DecodeError = 4, UnsupportedLayoutError = 5)

/*
    MPEG-1/2 Layer III files. Reading: libmpg123 over a ZEPFileReader
    (bytes in memory for the fuzz entry), gapless (the encoder's delay and
    padding that a LAME or Xing header names are left out) and scanned
    once for the exact length, so `frames` is what the encoder was given
    and a seek lands on its frame exactly. Consecutive reads continue the
    decoder; any other start frame seeks. The ID3v2 tag at the start gives
    the metadata (ZEPID3Tag).

    Writing: LAME encodes (constant bit rate by default; `method` "vbr" or
    "abr"), after an ID3v2.4 tag of the metadata that we write ourselves
    (UTF-8, any picture); LAME then fills in its information frame after
    the tag. `bitrate` is in bits per second (default 160000), `quality`
    from 0 to 1 (default 0.8, LAME's quality 2).

    Reads of several threads are serialised by `readLock`.
*/
class ZEPAudioFileMP3Content : public ZEPAudioFileContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileMP3Content)

public:
    ZEPAudioFileMP3Content();
    ~ZEPAudioFileMP3Content() override;

    // An existing file named ".mp3" that libmpg123 reads as Layer III.
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // The settings below by key as well: "useJointStereo" a bool, "method"
    // any text.
    [[nodiscard]] bool setValueForKey(const QVariant &value, const QString &key) override;
    // Two channels as joint stereo instead of plain stereo.
    bool useJointStereo() const noexcept { return useJointStereo_; }
    void setUseJointStereo(bool joint) noexcept { useJointStereo_ = joint; }
    // "vbr", "abr", anything else constant bit rate.
    QString method() const { return method_; }
    void setMethod(const QString &method) { method_ = method; }

    // LAME's quality number for a quality: 9 - quality x 9, rounded.
    static int lameQualityForQuality(float quality) noexcept;
    // The frames read so far from where the decoder stands: the next frame
    // a read continues from without seeking.
    quint64 decoderFrame() const noexcept { return decoderFrame_; }

    ZEPFileReader *fileReader() const noexcept override { return fileReader_.get(); }

private:
    // getAudio's decoding of `count` frames from `frame`, under readLock_.
    [[nodiscard]] bool decodeFrames(ZEPAudioBufferList &buffer, quint64 frame, quint64 count, ZEPErrorRef *error);
    [[nodiscard]] bool openDecoder(ZEPErrorRef *error);
    void closeDecoder() noexcept;
    [[nodiscard]] bool setUpEncoder(ZEPErrorRef *error);
    void closeEncoder() noexcept;
    [[nodiscard]] bool writeEncoded(int bytes, ZEPErrorRef *error);

    std::mutex readLock_;
    std::unique_ptr<ZEPFileReader> fileReader_;
    mpg123_handle_struct *decoder_ = nullptr;
    quint64 decoderFrame_ = 0;
    std::vector<float> decoded_;

    lame_global_struct *encoder_ = nullptr;
    std::unique_ptr<ZEPFileWriter> fileWriter_;
    std::vector<unsigned char> encoded_;
    bool useJointStereo_ = false;
    QString method_;
};
