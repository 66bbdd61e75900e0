#include "files/compressed/ZEPFFmpegAudioDecoder.h"

#include "files/bytes/ZEPFileReader.h"
#include "files/compressed/ZEPCodecByteSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <bit>
#include <mutex>
#include <string>

namespace {

constexpr int decoderIOBufferSize = 32768;

// Sample `index` of `channel` of a decoded frame as a float.
float decoderSample(const AVFrame &frame, int channel, int index)
{
    const auto format = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame.ch_layout.nb_channels;
    const uint8_t *plane = frame.extended_data[planar ? channel : 0];
    const qsizetype at = planar ? index : qsizetype(index) * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float *>(plane)[at];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double *>(plane)[at]);
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const qint16 *>(plane)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return float(double(reinterpret_cast<const qint32 *>(plane)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_U8:
        return float(int(plane[at]) - 128) / 128.0f;
    default:
        return 0.0f;
    }
}

std::unique_ptr<ZEPFFmpegAudioDecoder> decoderOpeningFailure(ZEPErrorRef *error, qint64 code)
{
    (void)ZEPFFmpegAudioDecoderError::report(error, code, "ZEPFFmpegAudioDecoder_action_opening");
    return nullptr;
}

} // namespace

struct ZEPFFmpegAudioDecoder::State
{
    ZEPFileReader *reader = nullptr;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    const AVCodec *decoder = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    // The stream position of the frame's first sample and how many of its
    // samples were handed out.
    qint64 framePosition = 0;
    int frameCursor = 0;
    bool hasFrame = false;
    bool ended = false;
    // The end of the packets was sent to the decoder.
    bool flushed = false;
    // Where the last read ended; -1 before the first.
    qint64 nextPosition = -1;

    // The demuxers and decoders FFmpeg may use.
    std::string demuxers;
    std::string decoders;

    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        closeContainer();
    }

    void closeContainer()
    {
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // A new decoder of the stream, or none when it does not open.
    AVCodecContext *openCodec() const
    {
        if (!format)
            return nullptr;
        const AVStream *audio = format->streams[stream];
        AVCodecContext *opened = avcodec_alloc_context3(decoder);
        AVDictionary *options = nullptr;
        av_dict_set(&options, "codec_whitelist", decoders.c_str(), 0);
        bool usable = opened && avcodec_parameters_to_context(opened, audio->codecpar) >= 0;
        if (usable) {
            // The decoder moves a frame's time stamp past the samples it
            // skips (AAC's priming) only when it knows the packets' time base.
            opened->pkt_timebase = audio->time_base;
            usable = avcodec_open2(opened, decoder, &options) >= 0 && opened->ch_layout.nb_channels > 0
                     && opened->sample_rate > 0;
        }
        av_dict_free(&options);
        if (!usable)
            avcodec_free_context(&opened);
        return opened;
    }

    // Opens the container over the reader from its first byte (again after
    // a jump to the start, which the demuxers' seeks may not reach: the mp4
    // demuxer's stops after AAC's priming packet).
    bool openContainer()
    {
        closeContainer();
        if (!reader->setPosition(0))
            return false;
        auto *buffer = static_cast<unsigned char *>(av_malloc(decoderIOBufferSize));
        io = buffer ? avio_alloc_context(buffer, decoderIOBufferSize, 0, reader, ZEPCodecByteSource::readForFFmpeg,
                                         nullptr, ZEPCodecByteSource::seekForFFmpeg)
                    : nullptr;
        format = avformat_alloc_context();
        if (!io || !format) {
            if (!io)
                av_free(buffer);
            return false;
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->format_whitelist = av_strdup(demuxers.c_str());
        format->codec_whitelist = av_strdup(decoders.c_str());
        // One named demuxer is used without probing, so no other demuxer
        // sees the bytes. On failure avformat_open_input frees the context
        // (not the custom I/O).
        return avformat_open_input(&format, nullptr, av_find_input_format(demuxers.c_str()), nullptr) >= 0;
    }
};

ZEPFFmpegAudioDecoder::ZEPFFmpegAudioDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

ZEPFFmpegAudioDecoder::~ZEPFFmpegAudioDecoder() = default;

void ZEPFFmpegAudioDecoder::silenceLibraryLog()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::unique_ptr<ZEPFFmpegAudioDecoder> ZEPFFmpegAudioDecoder::decoderWithReader(ZEPFileReader &reader,
                                                                                const char *demuxers,
                                                                                const char *decoders,
                                                                                ZEPErrorRef *error)
{
    silenceLibraryLog();
    auto state = std::make_unique<State>();
    state->reader = &reader;
    state->demuxers = demuxers;
    state->decoders = decoders;
    if (!state->openContainer())
        return decoderOpeningFailure(error, ZEPFFmpegAudioDecoderError::OpeningError);
    const AVCodec *codec = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (state->stream < 0 || !codec)
        return decoderOpeningFailure(error, ZEPFFmpegAudioDecoderError::NoAudioStreamError);
    state->timeBase = state->format->streams[state->stream]->time_base;
    state->decoder = codec;
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    state->codec = state->packet && state->frame ? state->openCodec() : nullptr;
    if (!state->codec)
        return decoderOpeningFailure(error, ZEPFFmpegAudioDecoderError::NoAudioStreamError);
    return std::unique_ptr<ZEPFFmpegAudioDecoder>(new ZEPFFmpegAudioDecoder(std::move(state)));
}

quint64 ZEPFFmpegAudioDecoder::numberOfChannels() const noexcept
{
    return quint64(state_->codec->ch_layout.nb_channels);
}

quint32 ZEPFFmpegAudioDecoder::channelMask() const noexcept
{
    const AVChannelLayout &layout = state_->codec->ch_layout;
    // FFmpeg's native order is the mask's ascending bits, and its first
    // bits name the speakers WAVE's do.
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.u.mask > 0xFFFFFFFFu
        || std::popcount(layout.u.mask) != layout.nb_channels)
        return 0;
    return quint32(layout.u.mask);
}

double ZEPFFmpegAudioDecoder::sampleRate() const noexcept
{
    return state_->codec->sample_rate;
}

qint64 ZEPFFmpegAudioDecoder::seekTarget(quint64 position) const
{
    State &state = *state_;
    AVStream *stream = state.format ? state.format->streams[state.stream] : nullptr;
    const int64_t wanted = av_rescale_q(int64_t(position), AVRational{1, state.codec->sample_rate}, state.timeBase);
    // The packet before the one that holds the position, by the demuxer's
    // index. The decoder's frame size is no guide: AAC's stays 0 until a
    // packet has been decoded.
    const int holding = stream ? av_index_search_timestamp(stream, wanted, AVSEEK_FLAG_BACKWARD) : -1;
    if (holding == 0)
        return 0;
    if (holding > 0)
        return avformat_index_get_entry(stream, holding - 1)->timestamp;
    const int64_t preroll = std::max(state.codec->frame_size, 0);
    return av_rescale_q(int64_t(position) - preroll, AVRational{1, state.codec->sample_rate}, state.timeBase);
}

bool ZEPFFmpegAudioDecoder::seek(quint64 position)
{
    State &state = *state_;
    const int64_t target = seekTarget(position);
    state.hasFrame = false;
    state.ended = false;
    state.flushed = false;
    // A new decoder starts from the state a decode from the first packet
    // starts from (a flush keeps some: AAC's last window shape), so a jump
    // back to the start decodes as the first pass did.
    AVCodecContext *fresh = state.openCodec();
    if (fresh && fresh->ch_layout.nb_channels == state.codec->ch_layout.nb_channels
        && fresh->sample_rate == state.codec->sample_rate) {
        avcodec_free_context(&state.codec);
        state.codec = fresh;
    } else {
        avcodec_free_context(&fresh);
        avcodec_flush_buffers(state.codec);
    }
    // A container that failed to open again is tried again on the next jump.
    return (target > 0 && state.format && av_seek_frame(state.format, state.stream, target, AVSEEK_FLAG_BACKWARD) >= 0)
           || state.openContainer();
}

bool ZEPFFmpegAudioDecoder::decodeNextFrame(bool &failed)
{
    State &state = *state_;
    failed = false;
    while (!state.ended) {
        const int received = avcodec_receive_frame(state.codec, state.frame);
        if (received >= 0) {
            const int64_t pts = state.frame->best_effort_timestamp != AV_NOPTS_VALUE
                                    ? state.frame->best_effort_timestamp
                                    : state.frame->pts;
            state.framePosition = pts != AV_NOPTS_VALUE
                                      ? av_rescale_q(pts, state.timeBase, AVRational{1, state.codec->sample_rate})
                                      : state.framePosition;
            state.frameCursor = 0;
            state.hasFrame = true;
            return true;
        }
        if (received == AVERROR(ENOMEM)) {
            failed = true;
            return false;
        }
        // The end, or an error after the decoder was drained: nothing more comes.
        if (received == AVERROR_EOF || state.flushed) {
            state.ended = true;
            return false;
        }
        // The decoder wants a packet (or could not decode the last one,
        // which is passed over, as players do): the next of our stream, or
        // the end, which drains it. Every turn of the loop consumes one.
        int readResult = 0;
        while ((readResult = av_read_frame(state.format, state.packet)) >= 0
               && state.packet->stream_index != state.stream)
            av_packet_unref(state.packet);
        state.flushed = readResult < 0;
        const int sent = avcodec_send_packet(state.codec, state.flushed ? nullptr : state.packet);
        av_packet_unref(state.packet);
        if (sent == AVERROR(ENOMEM)) {
            failed = true;
            return false;
        }
    }
    return false;
}

bool ZEPFFmpegAudioDecoder::read(ZEPAudioBufferList &buffer, quint64 position, ZEPErrorRef *error)
{
    State &state = *state_;
    const int channels = state.codec->ch_layout.nb_channels;
    if (buffer.numberOfChannels() != quint64(channels))
        return ZEPFFmpegAudioDecoderError::report(error, ZEPFFmpegAudioDecoderError::DecodingError,
                                                  "ZEPFFmpegAudioDecoder_action_decoding");
    if (state.nextPosition != qint64(position) && !seek(position))
        state.ended = true;
    const quint64 count = buffer.frames();
    quint64 filled = 0;
    qint64 current = qint64(position);
    while (filled < count) {
        if (!state.hasFrame || state.frameCursor >= state.frame->nb_samples) {
            bool failed = false;
            if (!decodeNextFrame(failed)) {
                if (failed)
                    return ZEPFFmpegAudioDecoderError::report(error, ZEPFFmpegAudioDecoderError::DecodingError,
                                                              "ZEPFFmpegAudioDecoder_action_decoding");
                break;
            }
        }
        // Samples before the position (after a seek) are decoded and passed over.
        const qint64 frameStart = state.framePosition + state.frameCursor;
        const int available = state.frame->nb_samples - state.frameCursor;
        if (frameStart + available <= current) {
            state.frameCursor = state.frame->nb_samples;
            continue;
        }
        if (frameStart > current) {
            // A gap in the stream stays silent.
            const quint64 gap = std::min(quint64(frameStart - current), count - filled);
            filled += gap;
            current += qint64(gap);
            continue;
        }
        state.frameCursor += int(current - frameStart);
        const int take = int(std::min<quint64>(quint64(state.frame->nb_samples - state.frameCursor), count - filled));
        for (int channel = 0; channel < channels; ++channel) {
            float *destination = buffer.channel(quint64(channel));
            for (int index = 0; index < take; ++index)
                destination[filled + quint64(index)] = decoderSample(*state.frame, channel, state.frameCursor + index);
        }
        state.frameCursor += take;
        filled += quint64(take);
        current += take;
    }
    state.nextPosition = qint64(position + count);
    return true;
}
