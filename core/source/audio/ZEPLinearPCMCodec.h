#pragma once

#include "audio/ZEPAudioStreamDescription.h"
#include "audio/ZEPBufferList.h"

#include <optional>

/*
    TPDF dither for the integer writes of ZEPLinearPCMCodec: triangular noise
    of plus or minus one step at `bitDepth` bits, added before rounding. A
    small generator keeps its state here, so dithering allocates nothing.
*/
class ZEPLinearPCMDither
{
public:
    // Off until configure() is called with a depth of 1 to 32.
    void configure(quint32 bitDepth) noexcept;
    void disable() noexcept { step_ = 0.0; }
    bool isEnabled() const noexcept { return step_ != 0.0; }
    // The next noise value, in full-scale units.
    double next() noexcept;

private:
    double uniform() noexcept;

    double step_ = 0.0;
    quint32 state_ = 0x9E3779B9u;
};

/*
    Reads and writes the samples of one uncompressed layout described by an
    AudioStreamBasicDescription: linear PCM with signed or unsigned integers
    of 1 to 32 bits in 1- to 4-byte containers (packed, aligned high or
    aligned low), 32- or 64-bit floats, either byte order, interleaved or
    not; and G.711 µ-law and A-law bytes.

    Samples pass through doubles, which hold every one of these exactly.
    The scaling rules:

    - integer to float: value / 2^(bits-1) (unsigned values are first
      offset by 2^(bits-1)), so the most negative value is exactly -1.0;
    - float to integer: the value is first quantised to 32 bits (x 2^31,
      nearest, ties away from zero), then reduced to the target bits by
      adding half a step and dropping the low bits; results beyond the
      range are clipped. So +1.0 gives the largest value (2^(bits-1) - 1),
      -1.0 the smallest, and not-a-number 0. These are sox's rules, so files
      we write match those sox writes without dither (-D);
    - G.711: the 16-bit values of the standard's tables (µ-law up to
      ±32124, A-law up to ±32256), / 32768; writing goes through the
      16-bit integer rule and picks the code of the nearest level (on a
      14-bit grid, as ffmpeg's coders do).

    decodeToFloat() goes straight to float channels in one pass (no
    doubles between), giving the same floats as decode() rounded to float:
    8- to 24-bit integers and G.711 are exact in float, 32-bit integers
    and 64-bit floats round to nearest. Its loops are specialised for
    mono and stereo in every container and byte order, so the compiler
    vectorises the common layouts.

    Whole frames only: a run never reads or writes beyond the frames the
    caller checked with framesInRecord(). Every operation is
    allocation-free; any thread.
*/
class ZEPLinearPCMCodec
{
public:
    // The codec of a description; none when the format is not one of the
    // above or its sizes do not agree (bits larger than the container,
    // frame size not channels x container, no channels, more than one frame
    // a packet).
    static std::optional<ZEPLinearPCMCodec>
    codecForDescription(const AudioStreamBasicDescription &description) noexcept;

    quint32 numberOfChannels() const noexcept { return channels_; }
    // Buffers a record of this layout has: one per channel when
    // non-interleaved, else one.
    quint32 numberOfBuffers() const noexcept { return nonInterleaved_ ? channels_ : 1; }
    // Bytes of one frame in one buffer.
    quint32 bytesPerFrame() const noexcept { return bytesPerFrame_; }
    bool isInteger() const noexcept { return kind_ == Kind::SignedInteger || kind_ == Kind::UnsignedInteger; }
    quint32 bitDepth() const noexcept { return bits_; }

    // The whole frames every buffer of the record holds (the smallest);
    // 0 when the record is null, has too few buffers or a null buffer.
    quint64 framesInRecord(const AudioBufferList *record) const noexcept;

    // Frames [frameOffset, frameOffset + frames) of the record to
    // channel-interleaved doubles (numberOfChannels() a frame), and back.
    // The caller has checked the frames with framesInRecord(). A null
    // dither, or a disabled one, rounds without noise; dither applies to
    // integer layouts only.
    void decode(const AudioBufferList &record, quint64 frameOffset, quint32 frames, double *interleaved) const noexcept;
    void encode(const double *interleaved, quint32 frames, AudioBufferList &record, quint64 frameOffset,
                ZEPLinearPCMDither *dither) const noexcept;
    // Frames [frameOffset, frameOffset + frames) of the record to
    // `channels`, a record of numberOfChannels() float buffers, from its
    // frame `channelFrame`; the caller has checked both.
    void decodeToFloat(const AudioBufferList &record, quint64 frameOffset, quint32 frames, AudioBufferList &channels,
                       quint64 channelFrame) const noexcept;

    // The single-sample rules above, also used by the runs.
    static qint32 quantiseTo32Bits(double value) noexcept;
    static quint8 muLawFromLinear16(qint16 value) noexcept;
    static quint8 aLawFromLinear16(qint16 value) noexcept;

    // Where a sample sits in its container and how it is coded; public
    // only so the run functions in the .cpp can take it.
    enum class Kind
    {
        SignedInteger,
        UnsignedInteger,
        Float,
        MuLaw,
        ALaw
    };
    struct IntegerPlacement
    {
        quint32 shift = 0; // container value << shift puts the sample at the top of 32 bits
        quint32 mask = 0; // the sample's bits at the top
        quint32 signFlip = 0; // 0x80000000 for unsigned samples
        quint32 bits = 0;
    };
    using DecodeRun = void (*)(const quint8 *source, std::size_t stride, quint32 frames, double *destination,
                               std::size_t destinationStride, const IntegerPlacement &placement);
    using EncodeRun = void (*)(const double *source, std::size_t sourceStride, quint32 frames, quint8 *destination,
                               std::size_t stride, const IntegerPlacement &placement, ZEPLinearPCMDither *dither);
    // `channels` interleaved channels of `frames` frames (one for a
    // non-interleaved buffer) to the float buffers from `destinations`.
    using FloatRun = void (*)(const quint8 *source, quint32 channels, quint32 frames, const AudioBuffer *destinations,
                              quint64 destinationFrame, const IntegerPlacement &placement);

private:
    ZEPLinearPCMCodec() = default;

    // The first byte of channel c's sample in frame f.
    const quint8 *samplePointer(const AudioBufferList &record, quint32 channel, quint64 frame) const noexcept;

    Kind kind_ = Kind::Float;
    quint32 channels_ = 0;
    quint32 bits_ = 0;
    quint32 containerBytes_ = 0;
    quint32 bytesPerFrame_ = 0;
    bool nonInterleaved_ = false;
    IntegerPlacement placement_;
    DecodeRun decodeRun_ = nullptr;
    EncodeRun encodeRun_ = nullptr;
    FloatRun floatRun_ = nullptr;
};
