/*
 * Feeds float channels to a named FFmpeg encoder and collects its packets. Opening fixes the
 * sample format and allocates one frame of the encoder's size; encoding fills that frame across
 * calls and sends it whenever it is full, taking out the packets that are ready after each send.
 * The gathered count and the next time stamp carry over between calls, so buffers may have any
 * length. Finishing sends the remainder and drains the encoder, so it comes last.
 */
#include "files/compressed/ZEPFFmpegAudioEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>

namespace {

std::unique_ptr<ZEPFFmpegAudioEncoder> encoderOpeningFailure(ZEPErrorRef *error)
{
    (void)ZEPFFmpegAudioEncoderError::report(error, ZEPFFmpegAudioEncoderError::OpeningError,
                                             "ZEPFFmpegAudioEncoder_action_opening");
    return nullptr;
}

// Whether the encoder takes the sample format.
bool encoderTakes(const AVCodec &codec, AVSampleFormat format)
{
    // The list ends with AV_SAMPLE_FMT_NONE; an encoder that gives no list counts as taking
    // nothing.
    for (const AVSampleFormat *candidate = codec.sample_fmts; candidate && *candidate != AV_SAMPLE_FMT_NONE;
         ++candidate)
        if (*candidate == format)
            return true;
    return false;
}

} // namespace

struct ZEPFFmpegAudioEncoder::State
{
    AVCodecContext *codec = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    // Significant bits of the integer samples, 16 or 24; 0 means the frame holds floats.
    quint64 depth = 0;
    // Frames gathered in `frame`.
    int gathered = 0;
    // Counted in samples, which matches the codec's time base of one over the sample rate.
    qint64 nextPts = 0;

    // FFmpeg's free functions accept null pointers, so a state given up halfway through opening is
    // released here too.
    ~State()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
};

ZEPFFmpegAudioEncoder::ZEPFFmpegAudioEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

ZEPFFmpegAudioEncoder::~ZEPFFmpegAudioEncoder() = default;

std::unique_ptr<ZEPFFmpegAudioEncoder>
ZEPFFmpegAudioEncoder::encoderWithName(const char *name, const Settings &settings, ZEPErrorRef *error)
{
    const double sampleRate = settings.sampleRate;
    const quint64 channels = settings.channels;
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec || channels == 0 || channels > 64 || sampleRate < 1.0 || sampleRate > 1536000.0)
        return encoderOpeningFailure(error);
    auto state = std::make_unique<State>();
    state->codec = avcodec_alloc_context3(codec);
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->codec || !state->frame || !state->packet)
        return encoderOpeningFailure(error);
    AVCodecContext &context = *state->codec;
    // A fractional rate is cut to whole hertz: 44100.5 opens as 44100.
    context.sample_rate = int(sampleRate);
    context.time_base = AVRational{1, context.sample_rate};
    av_channel_layout_default(&context.ch_layout, int(channels));
    // Float is preferred whatever depth was asked for, then 16 bits, then 24 bits in 32-bit
    // samples. An encoder that takes only the last gets depth 24 even for a requested 16. Only
    // planar formats are considered, since encode writes one plane per channel.
    if (encoderTakes(*codec, AV_SAMPLE_FMT_FLTP)) {
        context.sample_fmt = AV_SAMPLE_FMT_FLTP;
    } else if (settings.bitDepth <= 16 && encoderTakes(*codec, AV_SAMPLE_FMT_S16P)) {
        context.sample_fmt = AV_SAMPLE_FMT_S16P;
        state->depth = 16;
    } else if (encoderTakes(*codec, AV_SAMPLE_FMT_S32P)) {
        context.sample_fmt = AV_SAMPLE_FMT_S32P;
        state->depth = 24;
    } else {
        return encoderOpeningFailure(error);
    }
    context.bits_per_raw_sample = int(state->depth);
    if (settings.variableQuality) {
        context.flags |= AV_CODEC_FLAG_QSCALE;
        // FFmpeg expects the quality in lambda units: 0.5 becomes 59, as FF_QP2LAMBDA is 118.
        context.global_quality = int(FF_QP2LAMBDA * *settings.variableQuality);
    } else if (settings.bitrate != 0) {
        context.bit_rate = qint64(settings.bitrate);
    }
    // The frame size is known only once the codec is open. An encoder without a fixed one is
    // refused, because gathering needs a length to fill up to.
    if (avcodec_open2(&context, codec, nullptr) < 0 || context.frame_size <= 0)
        return encoderOpeningFailure(error);
    state->frame->format = context.sample_fmt;
    state->frame->nb_samples = context.frame_size;
    state->frame->sample_rate = context.sample_rate;
    if (av_channel_layout_copy(&state->frame->ch_layout, &context.ch_layout) < 0
        || av_frame_get_buffer(state->frame, 0) < 0)
        return encoderOpeningFailure(error);
    return std::unique_ptr<ZEPFFmpegAudioEncoder>(new ZEPFFmpegAudioEncoder(std::move(state)));
}

QByteArray ZEPFFmpegAudioEncoder::extradata() const
{
    const AVCodecContext &context = *state_->codec;
    return QByteArray(reinterpret_cast<const char *>(context.extradata), std::max(context.extradata_size, 0));
}

quint64 ZEPFFmpegAudioEncoder::frameSize() const noexcept
{
    return quint64(state_->codec->frame_size);
}

quint64 ZEPFFmpegAudioEncoder::primingFrames() const noexcept
{
    return quint64(std::max(state_->codec->initial_padding, 0));
}

quint64 ZEPFFmpegAudioEncoder::bitDepth() const noexcept
{
    return state_->depth;
}

bool ZEPFFmpegAudioEncoder::encode(const ZEPAudioBufferList &buffer, QByteArrayList &packets, ZEPErrorRef *error)
{
    State &state = *state_;
    const int channels = state.codec->ch_layout.nb_channels;
    if (buffer.numberOfChannels() != quint64(channels))
        return ZEPFFmpegAudioEncoderError::report(error, ZEPFFmpegAudioEncoderError::EncodingError,
                                                  "ZEPFFmpegAudioEncoder_action_encoding");
    // Full scale is 2 to the power of depth - 1: 32768 for 16 bits, 8388608 for 24.
    const double integerScale = state.depth == 0 ? 0.0 : std::ldexp(1.0, int(state.depth) - 1);
    for (quint64 done = 0; done < buffer.frames();) {
        // The encoder may still hold a reference to the frame sent before; this gives the frame
        // its own buffer again, so new samples do not overwrite data still in use.
        if (av_frame_make_writable(state.frame) < 0)
            return ZEPFFmpegAudioEncoderError::report(error, ZEPFFmpegAudioEncoderError::EncodingError,
                                                      "ZEPFFmpegAudioEncoder_action_encoding");
        // With a frame size of 1024, 1000 gathered and 100 frames coming in, the first turn takes
        // 24 and sends the frame, the second gathers the other 76.
        const int take =
            int(std::min<quint64>(quint64(state.codec->frame_size - state.gathered), buffer.frames() - done));
        for (int channel = 0; channel < channels; ++channel) {
            const float *source = buffer.channel(quint64(channel)) + done;
            uint8_t *plane = state.frame->extended_data[channel];
            for (int index = 0; index < take; ++index) {
                const int at = state.gathered + index;
                const double sample = std::clamp(double(source[index]), -1.0, 1.0);
                if (state.depth == 0) {
                    reinterpret_cast<float *>(plane)[at] = float(sample);
                } else {
                    // The positive side has one step less: at 16 bits, 1.0 scales to 32768 and is
                    // held at 32767, while -1.0 reaches -32768.
                    const double scaled =
                        std::clamp(std::round(sample * integerScale), -integerScale, integerScale - 1.0);
                    // A 24-bit value goes into the upper bits of its 32-bit sample, hence the
                    // factor 256: 8388607 is stored as 2147483392.
                    if (state.depth == 16)
                        reinterpret_cast<qint16 *>(plane)[at] = qint16(scaled);
                    else
                        reinterpret_cast<qint32 *>(plane)[at] = qint32(scaled) * 256;
                }
            }
        }
        state.gathered += take;
        done += quint64(take);
        if (state.gathered == state.codec->frame_size && !sendGathered(packets, error))
            return false;
    }
    return true;
}

bool ZEPFFmpegAudioEncoder::sendGathered(QByteArrayList &packets, ZEPErrorRef *error)
{
    State &state = *state_;
    // The frame takes the count and time stamp before the counters move on. A short last frame is
    // announced with its real length.
    state.frame->nb_samples = state.gathered;
    state.frame->pts = state.nextPts;
    state.nextPts += state.gathered;
    state.gathered = 0;
    const int sent = avcodec_send_frame(state.codec, state.frame);
    // Back to full capacity, because av_frame_make_writable sizes a replacement buffer by this
    // count.
    state.frame->nb_samples = state.codec->frame_size;
    if (sent < 0)
        return ZEPFFmpegAudioEncoderError::report(error, ZEPFFmpegAudioEncoderError::EncodingError,
                                                  "ZEPFFmpegAudioEncoder_action_encoding");
    return receivePackets(packets, error);
}

bool ZEPFFmpegAudioEncoder::receivePackets(QByteArrayList &packets, ZEPErrorRef *error)
{
    State &state = *state_;
    for (;;) {
        const int received = avcodec_receive_packet(state.codec, state.packet);
        // One frame may yield no packet or several. EAGAIN means the encoder wants more input and
        // EOF that it is drained; both end the loop as success.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return ZEPFFmpegAudioEncoderError::report(error, ZEPFFmpegAudioEncoderError::EncodingError,
                                                      "ZEPFFmpegAudioEncoder_action_encoding");
        // The bytes are copied, since the unref below releases the packet's data.
        packets.append(QByteArray(reinterpret_cast<const char *>(state.packet->data), state.packet->size));
        av_packet_unref(state.packet);
    }
}

bool ZEPFFmpegAudioEncoder::finish(QByteArrayList &packets, ZEPErrorRef *error)
{
    State &state = *state_;
    if (state.gathered > 0) {
        // An encoder without short last frames gets silence to a whole one.
        if (!(state.codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            // These samples were gathered after encode made the frame writable and have not been
            // sent yet, so the tail can be zeroed in place. At two bytes a sample, 100 gathered of
            // 4096 clears bytes 200 to 8191 of each plane.
            for (int channel = 0; channel < state.codec->ch_layout.nb_channels; ++channel) {
                const int bytes = av_get_bytes_per_sample(state.codec->sample_fmt);
                std::fill(state.frame->extended_data[channel] + state.gathered * bytes,
                          state.frame->extended_data[channel] + state.codec->frame_size * bytes, uint8_t(0));
            }
            state.gathered = state.codec->frame_size;
        }
        if (!sendGathered(packets, error))
            return false;
    }
    // A null frame starts draining, after which the encoder accepts no more frames; the packets it
    // held back come out in the call below.
    if (avcodec_send_frame(state.codec, nullptr) < 0)
        return ZEPFFmpegAudioEncoderError::report(error, ZEPFFmpegAudioEncoderError::EncodingError,
                                                  "ZEPFFmpegAudioEncoder_action_encoding");
    return receivePackets(packets, error);
}
