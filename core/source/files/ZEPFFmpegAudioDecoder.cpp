/*
 * Sends compressed packets to libavcodec and spreads the decoded samples over one float vector per
 * channel. decoderWithCodec builds an object owning a codec context, a frame and a packet, which
 * decodePacket reuses from call to call. Each packet is copied, sent and drained through
 * appendFrame, which converts the decoder's sample format and layout. The context carries state
 * from packet to packet, so packets must arrive in stream order, with reset called after a jump.
 */
#include "files/ZEPFFmpegAudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <mutex>

#include <QtEndian>

namespace {

// The "alac" atom FFmpeg's decoder reads: size, "alac", version and
// flags, then the 24-byte configuration.
QByteArray alacAtom(const QByteArray &configuration)
{
    // Any size other than the bare 24 bytes passes through unchanged, including an atom that is
    // already complete.
    if (configuration.size() != 24)
        return configuration;
    QByteArray atom(12, '\0');
    // The size counts the whole atom: 12 header bytes and 24 of configuration make 36. Bytes 8 to
    // 11 stay zero as version and flags.
    qToBigEndian<quint32>(36, atom.data());
    atom.replace(4, 4, "alac");
    return atom + configuration;
}

// One sample of a plane as float, full scale 1.0.
float sampleAt(const AVFrame &frame, int plane, int index, int stride)
{
    const quint8 *data = frame.extended_data[plane];
    // Planar and interleaved forms of a type share a case, because the caller has already chosen
    // the plane and index. A 16-bit value of 16384 gives 0.5 and -32768 gives -1.0.
    switch (AVSampleFormat(frame.format)) {
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float *>(data)[index * stride];
    case AV_SAMPLE_FMT_DBLP:
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double *>(data)[index * stride]);
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const qint16 *>(data)[index * stride]) * (1.0f / 32768.0f);
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_S32:
        // Scaled as double, which holds all 32 bits exactly, so rounding happens once, on the way
        // to float.
        return float(double(reinterpret_cast<const qint32 *>(data)[index * stride]) * (1.0 / 2147483648.0));
    default:
        return 0.0f;
    }
}

} // namespace

void ZEPFFmpegAudioDecoder::silenceLibraryLog()
{
    static std::once_flag silenced;
    // The log level belongs to the whole process; call_once lets several threads arrive here
    // together.
    std::call_once(silenced, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::unique_ptr<ZEPFFmpegAudioDecoder> ZEPFFmpegAudioDecoder::decoderWithCodec(Codec codec,
                                                                               const QByteArray &configuration,
                                                                               int sampleRate, int channels,
                                                                               ZEPErrorRef *error)
{
    silenceLibraryLog();
    const auto refuse = [error] {
        ZEPFFmpegAudioDecoderError::report(error, ZEPFFmpegAudioDecoderError::MissingDecoderError,
                                           "ZEPAudioFileContent_action_parsing");
        return nullptr;
    };
    const AVCodec *decoder = avcodec_find_decoder(codec == Codec::AAC ? AV_CODEC_ID_AAC : AV_CODEC_ID_ALAC);
    std::unique_ptr<ZEPFFmpegAudioDecoder> made(new ZEPFFmpegAudioDecoder);
    if (decoder)
        made->context_ = avcodec_alloc_context3(decoder);
    made->frame_ = av_frame_alloc();
    made->packet_ = av_packet_alloc();
    // Allocations are checked together, so a refused object may hold null members. Its destructor
    // runs on return, and the FFmpeg free functions accept those.
    if (!decoder || !made->context_ || !made->frame_ || !made->packet_ || channels < 1 || sampleRate < 1)
        return refuse();
    const QByteArray extra = codec == Codec::AppleLossless ? alacAtom(configuration) : configuration;
    if (!extra.isEmpty()) {
        // Must come from FFmpeg's allocator, because the context frees it. The zeroed padding is
        // there for bit readers that run past the end.
        made->context_->extradata =
            static_cast<quint8 *>(av_mallocz(std::size_t(extra.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!made->context_->extradata)
            return refuse();
        std::copy(extra.begin(), extra.end(), made->context_->extradata);
        made->context_->extradata_size = int(extra.size());
    }
    made->context_->sample_rate = sampleRate;
    av_channel_layout_default(&made->context_->ch_layout, channels);
    made->channels_ = channels;
    // Opening comes after the extradata, rate and layout are set, since the decoder reads them
    // here.
    if (avcodec_open2(made->context_, decoder, nullptr) < 0)
        return refuse();
    return made;
}

ZEPFFmpegAudioDecoder::~ZEPFFmpegAudioDecoder()
{
    // This also frees the extradata.
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

void ZEPFFmpegAudioDecoder::reset() noexcept
{
    avcodec_flush_buffers(context_);
}

bool ZEPFFmpegAudioDecoder::decodePacket(const QByteArray &packet, std::vector<std::vector<float>> &output,
                                         ZEPErrorRef *error)
{
    // FFmpeg reads a little past a packet's end: give it a padded copy.
    if (av_new_packet(packet_, int(packet.size())) < 0)
        return ZEPFFmpegAudioDecoderError::report(error, ZEPFFmpegAudioDecoderError::DecodeError,
                                                  "ZEPAudioFileContent_action_reading");
    std::copy(packet.begin(), packet.end(), packet_->data);
    const int sent = avcodec_send_packet(context_, packet_);
    // The decoder holds its own reference to the bytes by now, so ours is dropped whether or not
    // the packet was accepted.
    av_packet_unref(packet_);
    if (sent < 0)
        return ZEPFFmpegAudioDecoderError::report(error, ZEPFFmpegAudioDecoderError::DecodeError,
                                                  "ZEPAudioFileContent_action_reading");
    // One packet may yield no frame or several. Draining them also makes room for the next packet;
    // a packet that yields none still succeeds and leaves output as it was.
    while (avcodec_receive_frame(context_, frame_) == 0) {
        appendFrame(output);
        av_frame_unref(frame_);
    }
    return true;
}

void ZEPFFmpegAudioDecoder::appendFrame(std::vector<std::vector<float>> &output) const
{
    const int frames = frame_->nb_samples;
    const int channels = frame_->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame_->format));
    // The loop follows output, not the stream, so stream channels beyond its size are dropped.
    for (std::size_t channel = 0; channel < output.size(); ++channel) {
        auto &samples = output[channel];
        const std::size_t start = samples.size();
        // Each vector grows by the same zero-filled amount before any sample is stored, which
        // keeps channels the stream lacks in step.
        samples.resize(start + std::size_t(std::max(frames, 0)), 0.0f);
        if (int(channel) >= channels)
            continue;
        // Planar data has one plane per channel. Interleaved data is all in plane 0: in stereo,
        // frame 5 of channel 1 is at index 5 * 2 + 1 = 11.
        for (int index = 0; index < frames; ++index)
            samples[start + std::size_t(index)] = planar ? sampleAt(*frame_, int(channel), index, 1)
                                                         : sampleAt(*frame_, 0, index * channels + int(channel), 1);
    }
}
