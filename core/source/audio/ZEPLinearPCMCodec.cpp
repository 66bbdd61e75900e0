/*
 * Converts frames between stored sample layouts and double or float values. codecForDescription
 * checks a stream description once and stores pointers to the decode, encode and float loops
 * compiled for its sample type, byte order and container size, with a Placement for integers;
 * decode, encode and decodeToFloat then only locate the samples and call them. Integers pass
 * through one common form, a two's complement value at the top of 32 bits, so a single scale of
 * 2^-31 serves each depth. G.711 goes through tables built at compile time.
 */
#include "audio/ZEPLinearPCMCodec.h"

#include <QtEndian>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// The sample loops pay for vector code with run-time checks (overlap,
// leftover frames) that GCC's cost model at -O2 leaves out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

using Placement = ZEPLinearPCMCodec::IntegerPlacement;

constexpr double scaleDown = 1.0 / 2147483648.0; // 2^-31

// Raw container values of 1 to 4 bytes, in either byte order; unaligned.
template <unsigned Bytes, bool BigEndian>
inline quint32 loadContainer(const quint8 *p) noexcept
{
    quint32 value = 0;
    // Step i handles the i-th most significant byte: the bytes 12 34 56 (hex) load as 0x123456
    // big-endian and 0x563412 little-endian, right-aligned with zeros above.
    for (unsigned i = 0; i < Bytes; ++i)
        value |= quint32(p[BigEndian ? i : Bytes - 1 - i]) << (8 * (Bytes - 1 - i));
    return value;
}

template <unsigned Bytes, bool BigEndian>
inline void storeContainer(quint8 *p, quint32 value) noexcept
{
    for (unsigned i = 0; i < Bytes; ++i)
        p[BigEndian ? i : Bytes - 1 - i] = quint8(value >> (8 * (Bytes - 1 - i)));
}

// The n-bit sample (at the top of 32 bits) of a full-scale value: the
// 32-bit quantisation, then half a step up and the low bits dropped.
inline quint32 topAlignedSample(double value, const Placement &placement) noexcept
{
    const qint32 sample32 = ZEPLinearPCMCodec::quantiseTo32Bits(value);
    if (placement.bits >= 32)
        return quint32(sample32);
    // One step at n bits is 1 << (32 - n), so this is half of it: 32768 at 16 bits. Adding it
    // before the mask turns rounding down into rounding to nearest.
    const qint32 half = qint32(1) << (31 - placement.bits);
    // Near the top the addition would overflow a signed integer, so the largest sample is returned
    // instead: 1.0 at 16 bits gives 0x7FFF0000, which is 32767.
    if (sample32 > std::numeric_limits<qint32>::max() - half)
        return 0x7FFFFFFFu & placement.mask;
    return quint32(sample32 + half) & placement.mask;
}

inline double withDither(double value, ZEPLinearPCMDither *dither) noexcept
{
    return dither ? value + dither->next() : value;
}

template <unsigned Bytes, bool BigEndian>
void decodeInteger(const quint8 *source, std::size_t stride, quint32 frames, double *destination,
                   std::size_t destinationStride, const Placement &placement)
{
    for (quint32 f = 0; f < frames; ++f, source += stride, destination += destinationStride) {
        // The shift brings the sample's highest bit to bit 31, the mask clears what lies below its
        // lowest bit, and the flip turns an unsigned sample's midpoint into zero. Unsigned 8-bit
        // 0x80 becomes 0x80000000 and then 0; 0xFF becomes 0x7F000000, or 0.9921875.
        const quint32 top =
            ((loadContainer<Bytes, BigEndian>(source) << placement.shift) & placement.mask) ^ placement.signFlip;
        *destination = double(qint32(top)) * scaleDown;
    }
}

template <unsigned Bytes, bool BigEndian>
void encodeInteger(const double *source, std::size_t sourceStride, quint32 frames, quint8 *destination,
                   std::size_t stride, const Placement &placement, ZEPLinearPCMDither *dither)
{
    for (quint32 f = 0; f < frames; ++f, source += sourceStride, destination += stride) {
        // Undoes decodeInteger in reverse: the flip comes after the rounding, which works on
        // signed values, and before the shift. Container bits above a low-aligned sample are
        // written as zero.
        const quint32 top = topAlignedSample(withDither(*source, dither), placement) ^ placement.signFlip;
        storeContainer<Bytes, BigEndian>(destination, top >> placement.shift);
    }
}

template <typename Real, bool BigEndian>
void decodeFloat(const quint8 *source, std::size_t stride, quint32 frames, double *destination,
                 std::size_t destinationStride, const Placement &)
{
    using Bits = std::conditional_t<sizeof(Real) == 4, quint32, quint64>;
    for (quint32 f = 0; f < frames; ++f, source += stride, destination += destinationStride) {
        // Read as an integer of the same size and then copied bit for bit, so the source needs no
        // alignment.
        const Bits bits = BigEndian ? qFromBigEndian<Bits>(source) : qFromLittleEndian<Bits>(source);
        Real value;
        std::memcpy(&value, &bits, sizeof value);
        *destination = double(value);
    }
}

template <typename Real, bool BigEndian>
void encodeFloat(const double *source, std::size_t sourceStride, quint32 frames, quint8 *destination,
                 std::size_t stride, const Placement &, ZEPLinearPCMDither *)
{
    using Bits = std::conditional_t<sizeof(Real) == 4, quint32, quint64>;
    for (quint32 f = 0; f < frames; ++f, source += sourceStride, destination += stride) {
        // No clipping: values beyond full scale are stored too, and the dither argument is
        // ignored.
        const Real value = Real(*source);
        Bits bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (BigEndian)
            qToBigEndian<Bits>(bits, destination);
        else
            qToLittleEndian<Bits>(bits, destination);
    }
}

// G.711 (ITU-T) levels as 16-bit linear values.
constexpr qint16 muLawToLinear(quint8 code) noexcept
{
    // Mu-law codes are stored inverted. Adding 0x84 before the segment shift and taking it off
    // after makes each segment continue the one below: 0xFF gives 0, 0x80 gives (252 << 7) - 132 =
    // 32124, and 0x00 the same negated.
    const quint8 inverted = quint8(~code);
    int magnitude = ((inverted & 0x0F) << 3) + 0x84;
    magnitude <<= (inverted & 0x70) >> 4;
    return qint16((inverted & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

constexpr qint16 aLawToLinear(quint8 code) noexcept
{
    // A-law codes are stored with every other bit flipped (0x55). 0x108 is the leading bit implied
    // above segment 0 plus the half step of 8 that centres a level in its interval: 0xD5 gives 8,
    // 0xAA gives (240 + 264) << 6 = 32256. No code gives 0.
    const quint8 value = code ^ 0x55;
    int magnitude = (value & 0x0F) << 4;
    const int segment = (value & 0x70) >> 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return qint16((value & 0x80) ? magnitude : -magnitude);
}

template <qint16 (*Decode)(quint8)>
constexpr std::array<qint16, 256> makeG711Table() noexcept
{
    std::array<qint16, 256> table{};
    for (int code = 0; code < 256; ++code)
        table[std::size_t(code)] = Decode(quint8(code));
    return table;
}

constexpr auto muLawTable = makeG711Table<muLawToLinear>();
constexpr auto aLawTable = makeG711Table<aLawToLinear>();

// Writing picks, for each 14-bit linear step, the code whose level is
// nearest: codes i ^ mask (i = 0..127) are the positive levels in growing
// order, with the sign bit flipped the negative ones. The decision between
// level i and i + 1 is their midpoint rounded to 14 bits.
template <qint16 (*Decode)(quint8)>
constexpr std::array<quint8, 16384> makeG711EncoderTable(quint8 mask) noexcept
{
    // Indexed by step + 8192, where a step is 4 units of the 16-bit scale. Step 0 gets the mask
    // itself, the code of the lowest positive level.
    std::array<quint8, 16384> table{};
    constexpr int zero = 8192;
    table[zero] = mask;
    int step = 1;
    for (int i = 0; i < 128; ++i) {
        // The sum of two 16-bit levels is 8 times their midpoint in 14-bit steps, hence + 4 and >>
        // 3. The first A-law levels, 8 and 24, give (32 + 4) >> 3 = 4: steps 1 to 3 take the lower
        // code, step 4 the next. The last level has no neighbour and runs to the end.
        const int decision = i < 127 ? (Decode(quint8(i ^ mask)) + Decode(quint8((i + 1) ^ mask)) + 4) >> 3 : zero;
        for (; step < decision; ++step) {
            table[std::size_t(zero + step)] = quint8(i ^ mask);
            table[std::size_t(zero - step)] = quint8(i ^ mask ^ 0x80);
        }
    }
    // Step -8192 has no positive counterpart, so the loop never reaches it; it takes the code of
    // -8191.
    table[0] = table[1];
    return table;
}

constexpr auto muLawEncoderTable = makeG711EncoderTable<muLawToLinear>(0xFF);
constexpr auto aLawEncoderTable = makeG711EncoderTable<aLawToLinear>(0xD5);

inline std::size_t g711Step(qint16 value) noexcept
{
    // Moves the range to start at 0 and drops two bits: -32768 gives 0, -1 gives 8191, 0 gives
    // 8192 and 32767 gives 16383, the last entry of the encoder tables.
    return std::size_t((int(value) + 32768) >> 2);
}

template <bool MuLaw>
void decodeG711(const quint8 *source, std::size_t stride, quint32 frames, double *destination,
                std::size_t destinationStride, const Placement &)
{
    const auto &table = MuLaw ? muLawTable : aLawTable;
    for (quint32 f = 0; f < frames; ++f, source += stride, destination += destinationStride)
        *destination = double(table[*source]) / 32768.0;
}

template <bool MuLaw>
void encodeG711(const double *source, std::size_t sourceStride, quint32 frames, quint8 *destination, std::size_t stride,
                const Placement &placement, ZEPLinearPCMDither *)
{
    for (quint32 f = 0; f < frames; ++f, source += sourceStride, destination += stride) {
        // The placement here is 16 bits wide, so the rounded sample lies in the upper half; the
        // signed cast keeps its sign through the shift.
        const qint16 linear = qint16(qint32(topAlignedSample(*source, placement)) >> 16);
        *destination =
            MuLaw ? ZEPLinearPCMCodec::muLawFromLinear16(linear) : ZEPLinearPCMCodec::aLawFromLinear16(linear);
    }
}

// One sample straight to float, for decodeToFloat(). Integers: the
// sample at the top of 32 bits as a float (to nearest for more than 24
// significant bits), times 2^-31; scaling by a power of two keeps the
// rounding, so this is decode()'s double rounded to float. A packed signed
// sample (the common case) fills its container and needs no placement.
template <unsigned Bytes, bool BigEndian, bool Packed>
struct IntegerToFloat
{
    static constexpr std::size_t bytes = Bytes;
    static float value(const quint8 *p, const Placement &placement) noexcept
    {
        const quint32 raw = loadContainer<Bytes, BigEndian>(p);
        // A packed sample needs only a shift fixed at compile time: its mask would change nothing
        // and its flip would be 0.
        const quint32 top =
            Packed ? raw << (32 - 8 * Bytes) : ((raw << placement.shift) & placement.mask) ^ placement.signFlip;
        return float(qint32(top)) * 0x1p-31f;
    }
};

// Floats: a 32-bit one as it is, but a signalling NaN quietened as the
// way through a double does; a 64-bit one rounded to nearest.
template <typename Real, bool BigEndian>
struct RealToFloat
{
    static constexpr std::size_t bytes = sizeof(Real);
    static float value(const quint8 *p, const Placement &) noexcept
    {
        if constexpr (sizeof(Real) == 4) {
            quint32 bits = BigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
            // Above 0x7F800000, without the sign, lie the NaNs: 0x7F800001 becomes 0x7FC00001,
            // while infinity, equal to the limit, is left alone.
            bits |= (bits & 0x7FFFFFFFu) > 0x7F800000u ? 0x00400000u : 0u;
            return std::bit_cast<float>(bits);
        } else {
            const quint64 bits = BigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
            return float(std::bit_cast<double>(bits));
        }
    }
};

template <bool MuLaw>
struct G711ToFloat
{
    static constexpr std::size_t bytes = 1;
    static float value(const quint8 *p, const Placement &) noexcept
    {
        return float((MuLaw ? muLawTable : aLawTable)[*p]) * (1.0f / 32768.0f); // exact
    }
};

// The float run of a sample type: stereo and mono with the frame size
// known to the compiler (so it vectorises them), other counts channel by
// channel.
template <class Sample, unsigned Channels>
void decodeToFloatRun(const quint8 *source, quint32 channels, quint32 frames, const AudioBuffer *destinations,
                      quint64 destinationFrame, const Placement &placement)
{
    const auto output = [&](quint32 channel) {
        return static_cast<float *>(destinations[channel].mData) + destinationFrame;
    };
    if constexpr (Channels == 2) {
        // __restrict promises the compiler that the buffers do not overlap, so the caller must
        // give each channel a float buffer apart from the others and from the source.
        float *__restrict left = output(0);
        float *__restrict right = output(1);
        const quint8 *__restrict in = source;
        for (quint32 f = 0; f < frames; ++f) {
            left[f] = Sample::value(in + std::size_t(f) * 2 * Sample::bytes, placement);
            right[f] = Sample::value(in + std::size_t(f) * 2 * Sample::bytes + Sample::bytes, placement);
        }
    } else if constexpr (Channels == 1) {
        float *__restrict out = output(0);
        const quint8 *__restrict in = source;
        for (quint32 f = 0; f < frames; ++f)
            out[f] = Sample::value(in + std::size_t(f) * Sample::bytes, placement);
    } else {
        // The count is known only at run time here, so each channel is finished before the next,
        // stepping over the others' samples.
        const std::size_t stride = std::size_t(channels) * Sample::bytes;
        for (quint32 c = 0; c < channels; ++c) {
            float *__restrict out = output(c);
            const quint8 *__restrict in = source + std::size_t(c) * Sample::bytes;
            for (quint32 f = 0; f < frames; ++f)
                out[f] = Sample::value(in + std::size_t(f) * stride, placement);
        }
    }
}

template <class Sample>
ZEPLinearPCMCodec::FloatRun floatRunFor(quint32 samplesPerFrame) noexcept
{
    // A non-interleaved layout has one sample per frame whatever its channel count, so it gets the
    // mono run.
    switch (samplesPerFrame) {
    case 1:
        return decodeToFloatRun<Sample, 1>;
    case 2:
        return decodeToFloatRun<Sample, 2>;
    default:
        return decodeToFloatRun<Sample, 0>;
    }
}

template <bool BigEndian, bool Packed>
ZEPLinearPCMCodec::FloatRun integerFloatRun(quint32 containerBytes, quint32 samplesPerFrame) noexcept
{
    switch (containerBytes) {
    case 1:
        return floatRunFor<IntegerToFloat<1, BigEndian, Packed>>(samplesPerFrame);
    case 2:
        return floatRunFor<IntegerToFloat<2, BigEndian, Packed>>(samplesPerFrame);
    case 3:
        return floatRunFor<IntegerToFloat<3, BigEndian, Packed>>(samplesPerFrame);
    // Four bytes: codecForDescription gets here only once chooseIntegerRuns has accepted the size.
    default:
        return floatRunFor<IntegerToFloat<4, BigEndian, Packed>>(samplesPerFrame);
    }
}

template <bool BigEndian>
ZEPLinearPCMCodec::FloatRun realFloatRun(quint32 bits, quint32 samplesPerFrame) noexcept
{
    // Not 32 means 64 here, as chooseFloatRuns has refused other sizes before.
    return bits == 32 ? floatRunFor<RealToFloat<float, BigEndian>>(samplesPerFrame)
                      : floatRunFor<RealToFloat<double, BigEndian>>(samplesPerFrame);
}

template <bool BigEndian>
bool chooseIntegerRuns(quint32 containerBytes, ZEPLinearPCMCodec::DecodeRun &decode,
                       ZEPLinearPCMCodec::EncodeRun &encode) noexcept
{
    switch (containerBytes) {
    case 1:
        decode = decodeInteger<1, BigEndian>;
        encode = encodeInteger<1, BigEndian>;
        return true;
    case 2:
        decode = decodeInteger<2, BigEndian>;
        encode = encodeInteger<2, BigEndian>;
        return true;
    case 3:
        decode = decodeInteger<3, BigEndian>;
        encode = encodeInteger<3, BigEndian>;
        return true;
    case 4:
        decode = decodeInteger<4, BigEndian>;
        encode = encodeInteger<4, BigEndian>;
        return true;
    default:
        return false;
    }
}

template <bool BigEndian>
bool chooseFloatRuns(quint32 bits, ZEPLinearPCMCodec::DecodeRun &decode, ZEPLinearPCMCodec::EncodeRun &encode) noexcept
{
    switch (bits) {
    case 32:
        decode = decodeFloat<float, BigEndian>;
        encode = encodeFloat<float, BigEndian>;
        return true;
    case 64:
        decode = decodeFloat<double, BigEndian>;
        encode = encodeFloat<double, BigEndian>;
        return true;
    default:
        return false;
    }
}

Placement placementFor(quint32 bits, quint32 containerBytes, bool alignedLow, bool isUnsigned) noexcept
{
    Placement placement;
    placement.bits = bits;
    // Low-aligned, the distance depends on the sample's width, else on the container's: 24 bits in
    // 4 bytes shift by 8 when low and by 0 when high, and the mask is 0xFFFFFF00 either way.
    placement.shift = alignedLow ? 32 - bits : 32 - 8 * containerBytes;
    placement.mask = bits >= 32 ? 0xFFFFFFFFu : ~((quint32(1) << (32 - bits)) - 1);
    placement.signFlip = isUnsigned ? 0x80000000u : 0;
    return placement;
}

} // namespace

void ZEPLinearPCMDither::configure(quint32 bitDepth) noexcept
{
    // One step of the depth on a full scale of 1: 2^-15 at 16 bits. A depth outside 1 to 32 gives
    // 0, which makes next return 0.
    step_ = (bitDepth >= 1 && bitDepth <= 32) ? std::ldexp(1.0, -int(bitDepth - 1)) : 0.0;
}

// Shifts and exclusive ors turn 0 into 0, so state_ must not be zero, or the noise would stop.
double ZEPLinearPCMDither::uniform() noexcept
{
    // xorshift32: plenty for dither noise, and no state beyond one word.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_) * (1.0 / 4294967296.0);
}

double ZEPLinearPCMDither::next() noexcept
{
    if (step_ == 0.0)
        return 0.0;
    // The difference of two uniform values has a triangular distribution around 0 and stays within
    // one step either way, so the dither adds no offset.
    return (uniform() - uniform()) * step_;
}

qint32 ZEPLinearPCMCodec::quantiseTo32Bits(double value) noexcept
{
    const double scaled = value * 2147483648.0;
    if (std::isnan(scaled))
        return 0;
    // The conversion truncates towards zero, so the value is first moved half away from it: -2.5
    // becomes -3. The limits are tested before, because converting a value out of range is
    // undefined, as it is for a NaN; 1.0 scales to 2147483648 and is held at 2147483647.
    if (scaled < 0)
        return scaled <= -2147483648.5 ? std::numeric_limits<qint32>::min() : qint32(scaled - 0.5);
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): half away from zero, the negative side above
    return scaled >= 2147483647.5 ? std::numeric_limits<qint32>::max() : qint32(scaled + 0.5);
}

quint8 ZEPLinearPCMCodec::muLawFromLinear16(qint16 value) noexcept
{
    return muLawEncoderTable[g711Step(value)];
}

quint8 ZEPLinearPCMCodec::aLawFromLinear16(qint16 value) noexcept
{
    return aLawEncoderTable[g711Step(value)];
}

std::optional<ZEPLinearPCMCodec>
ZEPLinearPCMCodec::codecForDescription(const AudioStreamBasicDescription &description) noexcept
{
    ZEPLinearPCMCodec codec;
    const quint32 flags = description.mFormatFlags;
    codec.channels_ = description.mChannelsPerFrame;
    codec.nonInterleaved_ = (flags & kAudioFormatFlagIsNonInterleaved) != 0;
    codec.bytesPerFrame_ = description.mBytesPerFrame;
    // 0 frames per packet is let through like 1, but the packet must still be as long as the
    // frame.
    if (codec.channels_ == 0 || codec.bytesPerFrame_ == 0 || description.mFramesPerPacket > 1
        || description.mBytesPerPacket != codec.bytesPerFrame_)
        return std::nullopt;
    // The frame size covers one channel when each has its own buffer and all of them when
    // interleaved: 6 bytes of interleaved stereo are two containers of 3.
    const quint32 samplesPerFrame = codec.nonInterleaved_ ? 1 : codec.channels_;
    if (codec.bytesPerFrame_ % samplesPerFrame != 0)
        return std::nullopt;
    codec.containerBytes_ = codec.bytesPerFrame_ / samplesPerFrame;
    codec.bits_ = description.mBitsPerChannel;
    const bool bigEndian = (flags & kAudioFormatFlagIsBigEndian) != 0;

    if (description.mFormatID == kAudioFormatULaw || description.mFormatID == kAudioFormatALaw) {
        const bool muLaw = description.mFormatID == kAudioFormatULaw;
        // A bit depth left at 0 is taken as the 8 bits of a code.
        if (codec.containerBytes_ != 1 || (codec.bits_ != 8 && codec.bits_ != 0))
            return std::nullopt;
        codec.kind_ = muLaw ? Kind::MuLaw : Kind::ALaw;
        codec.bits_ = 8;
        // This describes the 16-bit linear value that encodeG711 rounds to, not the one-byte
        // container.
        codec.placement_ = placementFor(16, 2, false, false);
        codec.decodeRun_ = muLaw ? decodeG711<true> : decodeG711<false>;
        codec.encodeRun_ = muLaw ? encodeG711<true> : encodeG711<false>;
        codec.floatRun_ =
            muLaw ? floatRunFor<G711ToFloat<true>>(samplesPerFrame) : floatRunFor<G711ToFloat<false>>(samplesPerFrame);
        return codec;
    }
    if (description.mFormatID != kAudioFormatLinearPCM || codec.bits_ == 0)
        return std::nullopt;

    if (flags & kAudioFormatFlagIsFloat) {
        codec.kind_ = Kind::Float;
        if (codec.containerBytes_ * 8 != codec.bits_)
            return std::nullopt;
        const bool chosen = bigEndian ? chooseFloatRuns<true>(codec.bits_, codec.decodeRun_, codec.encodeRun_)
                                      : chooseFloatRuns<false>(codec.bits_, codec.decodeRun_, codec.encodeRun_);
        if (!chosen)
            return std::nullopt;
        codec.floatRun_ = bigEndian ? realFloatRun<true>(codec.bits_, samplesPerFrame)
                                    : realFloatRun<false>(codec.bits_, samplesPerFrame);
        return codec;
    }

    const bool isSigned = (flags & kAudioFormatFlagIsSignedInteger) != 0;
    codec.kind_ = isSigned ? Kind::SignedInteger : Kind::UnsignedInteger;
    if (codec.bits_ > 32 || codec.bits_ > codec.containerBytes_ * 8)
        return std::nullopt;
    // A sample narrower than its container sits at its low end unless the
    // layout says it is aligned high (a packed one fills the container).
    const bool alignedLow = !(flags & (kAudioFormatFlagIsPacked | kAudioFormatFlagIsAlignedHigh));
    codec.placement_ = placementFor(codec.bits_, codec.containerBytes_, alignedLow, !isSigned);
    const bool chosen = bigEndian ? chooseIntegerRuns<true>(codec.containerBytes_, codec.decodeRun_, codec.encodeRun_)
                                  : chooseIntegerRuns<false>(codec.containerBytes_, codec.decodeRun_, codec.encodeRun_);
    if (!chosen)
        return std::nullopt;
    // An unsigned sample needs the sign flip and a narrower one the mask, so neither may take the
    // short way.
    const bool packed = isSigned && codec.bits_ == codec.containerBytes_ * 8;
    if (bigEndian)
        codec.floatRun_ = packed ? integerFloatRun<true, true>(codec.containerBytes_, samplesPerFrame)
                                 : integerFloatRun<true, false>(codec.containerBytes_, samplesPerFrame);
    else
        codec.floatRun_ = packed ? integerFloatRun<false, true>(codec.containerBytes_, samplesPerFrame)
                                 : integerFloatRun<false, false>(codec.containerBytes_, samplesPerFrame);
    return codec;
}

// The shortest of the needed buffers decides, and a partial frame at its end is not counted: 1023
// bytes at 4 per frame make 255. Missing buffers or data give 0; extra buffers are ignored.
quint64 ZEPLinearPCMCodec::framesInRecord(const AudioBufferList *record) const noexcept
{
    if (!record || record->mNumberBuffers < numberOfBuffers())
        return 0;
    quint64 frames = std::numeric_limits<quint64>::max();
    for (quint32 b = 0; b < numberOfBuffers(); ++b) {
        const AudioBuffer &buffer = record->mBuffers[b];
        if (!buffer.mData)
            return 0;
        frames = std::min<quint64>(frames, buffer.mDataByteSize / bytesPerFrame_);
    }
    return frames;
}

const quint8 *ZEPLinearPCMCodec::samplePointer(const AudioBufferList &record, quint32 channel,
                                               quint64 frame) const noexcept
{
    const AudioBuffer &buffer = record.mBuffers[nonInterleaved_ ? channel : 0];
    // Interleaved 24-bit stereo, channel 1, frame 10: 10 * 6 + 1 * 3 = 63 bytes in. The range is
    // not checked here, so the caller keeps the frames within framesInRecord.
    const quint64 offset = frame * bytesPerFrame_ + (nonInterleaved_ ? 0 : quint64(channel) * containerBytes_);
    return static_cast<const quint8 *>(buffer.mData) + offset;
}

void ZEPLinearPCMCodec::decode(const AudioBufferList &record, quint64 frameOffset, quint32 frames,
                               double *interleaved) const noexcept
{
    // Channel c goes to places c, c + channels_, c + 2 * channels_ and so on, so the output needs
    // room for frames * channels_ values.
    for (quint32 c = 0; c < channels_; ++c)
        decodeRun_(samplePointer(record, c, frameOffset), bytesPerFrame_, frames, interleaved + c, channels_,
                   placement_);
}

void ZEPLinearPCMCodec::encode(const double *interleaved, quint32 frames, AudioBufferList &record, quint64 frameOffset,
                               ZEPLinearPCMDither *dither) const noexcept
{
    // Dither is for the rounding to integers only. The channels draw their noise from the same
    // generator, one channel after the other through the block.
    ZEPLinearPCMDither *activeDither = (isInteger() && dither && dither->isEnabled()) ? dither : nullptr;
    for (quint32 c = 0; c < channels_; ++c)
        encodeRun_(interleaved + c, channels_, frames, const_cast<quint8 *>(samplePointer(record, c, frameOffset)),
                   bytesPerFrame_, placement_, activeDither);
}

void ZEPLinearPCMCodec::decodeToFloat(const AudioBufferList &record, quint64 frameOffset, quint32 frames,
                                      AudioBufferList &channels, quint64 channelFrame) const noexcept
{
    if (!nonInterleaved_) {
        floatRun_(samplePointer(record, 0, frameOffset), channels_, frames, channels.mBuffers, channelFrame,
                  placement_);
        return;
    }
    // Each channel is a mono run, and passing the address of buffer c makes it the run's
    // destination 0.
    for (quint32 c = 0; c < channels_; ++c)
        floatRun_(samplePointer(record, c, frameOffset), 1, frames, &channels.mBuffers[c], channelFrame, placement_);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
