#pragma once

#include "foundation/ZEPError.h"

#include <QByteArray>

#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

ZEP_DECLARE_ERROR_WITH_CODES(ZEPFFmpegAudioDecoderError, MissingDecoderError = 1, DecodeError = 2)

/*
    Decodes the packets of one AAC or Apple Lossless stream to float
    channels with libavcodec (only those two decoders are ever opened),
    whatever container the packets came from: the M4A and CAF formats
    hand it their packets one at a time.

    The configuration bytes are FFmpeg's "extradata": the AudioSpecificConfig
    for AAC, the "alac" atom for Apple Lossless (a bare 24-byte
    ALACSpecificConfig, as a CAF magic cookie may hold, is wrapped into
    one here).

        auto decoder = ZEPFFmpegAudioDecoder::decoderWithCodec(ZEPFFmpegAudioDecoder::Codec::AAC, cookie, 44100, 2);
        std::vector<std::vector<float>> channels(2);
        if (!decoder->decodePacket(packet, channels, &error)) ...

    After a jump in the stream, `reset` forgets the previous packets; AAC
    then needs one packet ahead of the first wanted one (its output
    overlaps the next packet's). One thread at a time.
*/
class ZEPFFmpegAudioDecoder
{
public:
    enum class Codec
    {
        AAC,
        AppleLossless,
    };

    // A decoder for packets of `channels` channels at `sampleRate`; null
    // with the error when FFmpeg has no such decoder or refuses the
    // configuration.
    [[nodiscard]] static std::unique_ptr<ZEPFFmpegAudioDecoder> decoderWithCodec(Codec codec,
                                                                                 const QByteArray &configuration,
                                                                                 int sampleRate, int channels,
                                                                                 ZEPErrorRef *error = nullptr);
    ~ZEPFFmpegAudioDecoder();
    ZEPFFmpegAudioDecoder(const ZEPFFmpegAudioDecoder &) = delete;
    ZEPFFmpegAudioDecoder &operator=(const ZEPFFmpegAudioDecoder &) = delete;

    int channels() const noexcept { return channels_; }

    // Keeps FFmpeg's libraries from writing to standard error (a damaged
    // file is reported through our errors, not the terminal); once per
    // process, from any user of FFmpeg.
    static void silenceLibraryLog();

    // Forgets what earlier packets left in the decoder.
    void reset() noexcept;
    // Decodes one packet and appends its frames to `output`, one vector
    // per channel (as many as `output` has; channels beyond the stream's
    // get silence). False with DecodeError when the packet does not
    // decode; the decoder stays usable.
    [[nodiscard]] bool decodePacket(const QByteArray &packet, std::vector<std::vector<float>> &output,
                                    ZEPErrorRef *error = nullptr);

private:
    ZEPFFmpegAudioDecoder() = default;
    void appendFrame(std::vector<std::vector<float>> &output) const;

    AVCodecContext *context_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    int channels_ = 0;
};
