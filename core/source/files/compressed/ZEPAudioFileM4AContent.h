#pragma once

#include "files/compressed/ZEPFFmpegAudioDecoder.h"
#include "files/formats/ZEPAudioFileContent.h"

#include <vector>

class ZEPFileReader;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPAudioFileM4AContentError, NotM4AError = 1, DecodeError = 2, EncoderSetupError = 3,
                             EncodeError = 4)

/*
    MPEG-4 audio files of AAC or Apple Lossless. Reading: FFmpeg's mp4
    demuxer (no other container is ever probed) reads the header over a
    ZEPFileReader: the layout, the packet table and the tags;
    ZEPFFmpegAudioDecoder decodes the packets through the same demuxer.
    `frames` honours the edit list (AAC's priming
    and padding are not counted), each packet's samples stand where its
    time stamp says, and a read decodes the packets that cover it, with
    one packet ahead. Tags come through the key map's
    "quicktime" names (the "ilst" atoms: "©nam", "trkn", "covr" ...);
    a track number "3/12" gives "trackNumber" 3 and "numberOfTracks" 12.

    Writing: FFmpeg's AAC or Apple Lossless encoder (`encoding` 'aac ',
    the default, or 'alac' at 16 or 24 bits) into the "ipod" flavour of
    the mp4 muxer, with an edit list for AAC's priming, the mapped tags
    and the cover as "covr". AAC takes `bitrate` (bits per second, kept
    within what the encoder applies: 8 kbit/s per channel up to 6144 bits
    per channel and packet) or, at `bitrate` 0 with `useVariableBitrate`,
    a quality from `quality` (0 to 1).

    The extension is not looked at: only the data format decides. A file
    that does not begin with a box an MPEG-4 file begins with ("ftyp", or
    a top-level atom of QuickTime's older writers) is refused before
    FFmpeg sees it, so detecting a file of another format never loads
    FFmpeg's libraries.
    Reads of several threads are serialised by `readLock`.
*/
class ZEPAudioFileM4AContent : public ZEPAudioFileContent
{
    ZEP_AUDIO_FILE_CONTENT_CLASS(ZEPAudioFileM4AContent)

public:
    static constexpr quint32 AACFormat = 0x61616320; // 'aac '
    static constexpr quint32 AppleLosslessFormat = 0x616C6163; // 'alac'

    ZEPAudioFileM4AContent();
    ~ZEPAudioFileM4AContent() override;

    // An existing MPEG-4 file whose audio is AAC or Apple Lossless.
    static bool supportsURL(const QUrl &url);

    [[nodiscard]] bool parseFromReader(std::unique_ptr<ZEPFileReader> reader, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool getAudio(ZEPAudioBufferList &buffer, quint64 frame, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool beginWrite(ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool writeAudio(const ZEPAudioBufferList &buffer, ZEPErrorRef *error = nullptr) override;
    [[nodiscard]] bool endWrite(ZEPErrorRef *error = nullptr) override;

    // "useVariableBitrate" (a bool) by key as well.
    [[nodiscard]] bool setValueForKey(const QVariant &value, const QString &key) override;
    bool useVariableBitrate() const noexcept { return useVariableBitrate_; }
    void setUseVariableBitrate(bool variable) noexcept { useVariableBitrate_ = variable; }
    // The AAC bit rate the encoder is given for a wanted one.
    static qint64 applicableAACBitRate(qint64 bitrate, int channels, int sampleRate) noexcept;

    quint64 numberOfPackets() const noexcept { return quint64(packets_.size()); }
    // The packet whose samples hold the frame (the last packet for frames
    // beyond it), and the first frame of a packet.
    quint64 packetForFrame(quint64 frame) const noexcept;
    quint64 frameAtPacket(quint64 packet) const noexcept;

    ZEPFileReader *fileReader() const noexcept override { return fileReader_.get(); }

private:
    struct Packet
    {
        quint64 position;
        quint32 size;
        qint64 frame; // of its first sample; AAC's priming packet stands before 0
    };

    [[nodiscard]] bool readContainer(ZEPErrorRef *error);
    [[nodiscard]] bool setUpEncoder(ZEPErrorRef *error);
    [[nodiscard]] bool writeTags(ZEPErrorRef *error);
    // Encodes the pending samples in whole encoder frames (at the end, all
    // of them) and writes the packets that come out; null frame: drain.
    [[nodiscard]] bool encodePending(bool final, ZEPErrorRef *error);
    [[nodiscard]] bool sendFrame(AVFrame *frame, ZEPErrorRef *error);
    void closeEncoder() noexcept;

    std::mutex readLock_;
    std::unique_ptr<ZEPFileReader> fileReader_;
    std::unique_ptr<ZEPFFmpegAudioDecoder> decoder_;
    std::vector<Packet> packets_;

    bool useVariableBitrate_ = false;
    AVFormatContext *output_ = nullptr;
    AVCodecContext *encoder_ = nullptr;
    AVStream *stream_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::vector<std::vector<float>> pending_;
    qint64 nextTimestamp_ = 0;
};
