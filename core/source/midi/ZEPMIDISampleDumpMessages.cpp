/*
 * Reads and writes the messages of the MIDI Sample Dump Standard in place, in the bytes of the
 * message. The header packs its numbers into seven-bit bytes, low bits first, and converts between
 * sampling period and rate, and between 16-bit words and sample frames. Loop times in seconds
 * depend on both conversions, so the rate and depth must be set before a loop is. The data message
 * carries a checksum over its earlier bytes, which its own setters renew after each change.
 */
#include "midi/ZEPMIDISampleDumpMessages.h"

#include "foundation/text/ZEPFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The fixed lengths follow the layouts: a header ends with F7 at byte 20, and a data packet has 5
// leading bytes, 120 data bytes, the checksum and F7, 127 in all. The other classes have no fixed
// length, so message<T>() makes them without bytes.
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISDSHeaderMessage, ZEPMIDIUniversalMessage, 21, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISDSMessage, ZEPMIDIUniversalMessage, ZEPMIDIVariableLength, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISDSSuccessMessage, ZEPMIDISDSMessage, ZEPMIDIVariableLength, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISDSErrorMessage, ZEPMIDISDSMessage, ZEPMIDIVariableLength, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISDSCancelMessage, ZEPMIDISDSMessage, ZEPMIDIVariableLength, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISDSWaitMessage, ZEPMIDISDSMessage, ZEPMIDIVariableLength, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")
ZEP_DEFINE_MIDI_MESSAGE_CLASS(ZEPMIDISDSDataMessage, ZEPMIDISDSMessage, 127, 0xF0, "Universl",
                              "ZEPMIDIUniversalMessage_name")

namespace {

constexpr quint32 ZEPMIDISDSNanosecondsPerSecond = 1000000000u;
// The largest value three seven-bit bytes hold, which is the width of the header's packed fields.
constexpr quint32 ZEPMIDISDSLargestWord = 2097151u; // 21 bits
constexpr quint8 ZEPMIDISDSNoLoop = 0x7F;
constexpr std::size_t ZEPMIDISDSPeriodIndex = 7;
constexpr std::size_t ZEPMIDISDSLoopStartIndex = 13;
constexpr std::size_t ZEPMIDISDSLoopEndIndex = 16;
constexpr std::size_t ZEPMIDISDSLoopTypeIndex = 19;
constexpr std::size_t ZEPMIDISDSDataIndex = 5;
constexpr std::size_t ZEPMIDISDSChecksumIndex = 125;

} // namespace

// Writes seven bits a byte, lowest first: 300 in three bytes becomes 44, 2, 0, as 300 = 2 * 128 +
// 44. Bits that do not fit in `count` bytes are dropped. From the sixth byte on the shift would
// reach 32 or more, which is undefined for a 32-bit value, so those bytes are 0.
void ZEPMIDISDSHeaderMessage::getPackedBytes(quint8 *bytes, std::size_t count, quint32 value) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = i * 7 < 32 ? quint8((value >> (7 * i)) & 0x7F) : 0;
}

// The reverse of getPackedBytes: 44, 2, 0 gives 44 + 2 * 128 = 300. The top bit of each byte is
// ignored.
quint32 ZEPMIDISDSHeaderMessage::unpackBytes(const quint8 *bytes, std::size_t count) noexcept
{
    quint32 value = 0;
    for (std::size_t i = 0; i < count && i * 7 < 32; ++i)
        value += quint32(bytes[i] & 0x7F) << (7 * i);
    return value;
}

// All or nothing: a field that runs past the end of the message reads 0, never a part of its
// value.
quint32 ZEPMIDISDSHeaderMessage::packedField(std::size_t index, std::size_t count) const noexcept
{
    if (index + count > length())
        return 0;
    return unpackBytes(packet().bytes.data() + index, count);
}

void ZEPMIDISDSHeaderMessage::setPackedField(std::size_t index, std::size_t count, quint32 value) noexcept
{
    if (index + count <= length())
        getPackedBytes(mutableBytes() + index, count, value);
}

void ZEPMIDISDSHeaderMessage::initWithBytes(const quint8 *bytes, std::size_t count, double timestamp)
{
    ZEPMIDIUniversalMessage::initWithBytes(bytes, count, timestamp);
    // Given bytes stay as they came, and a message too short for the layout gets none of the fixed
    // bytes.
    if (bytes || count < std::size_t(staticClass().length))
        return;
    // A new header: non-real-time, device 0, no loop.
    setIsRealtime(false);
    setByteAt(3, 0x01);
    setByteAt(ZEPMIDISDSLoopTypeIndex, ZEPMIDISDSNoLoop);
    setByteAt(20, 0xF7);
}

// The message stores the period in nanoseconds, and both divisions cut off the fraction, so a rate
// may not read back exactly: 44100 is stored as 22675 and reads as 44101. A period of 0 gives 0
// instead of a division by zero.
quint32 ZEPMIDISDSHeaderMessage::rate() const noexcept
{
    const quint32 period = packedField(ZEPMIDISDSPeriodIndex, 3);
    return period == 0 ? 0 : ZEPMIDISDSNanosecondsPerSecond / period;
}

void ZEPMIDISDSHeaderMessage::setRate(quint32 rate) noexcept
{
    if (rate > 0)
        setPackedField(ZEPMIDISDSPeriodIndex, 3, ZEPMIDISDSNanosecondsPerSecond / rate);
}

// Counts 16-bit words, rounded up so that the last frame is covered: 100 frames of 24 bits take
// 150 words, and 3 frames of 12 bits take 3 (2.25 rounded up). The result stops at the largest
// value a packed field holds.
quint32 ZEPMIDISDSHeaderMessage::wordForFrame(quint32 frame) const noexcept
{
    if (depth() == 0)
        return 0;
    const float words = std::ceil(float(frame) * float(depth()) / 16.0f);
    return words >= float(ZEPMIDISDSLargestWord) ? ZEPMIDISDSLargestWord : quint32(words);
}

quint32 ZEPMIDISDSHeaderMessage::frameForWord(quint32 word) const noexcept
{
    if (depth() == 0)
        return 0;
    // Widened to 64 bits so that word * 16 cannot overflow; 150 words of 24 bits give 100 frames.
    return quint32(quint64(word) * 16u / depth());
}

std::optional<ZEPMIDISDSLoop> ZEPMIDISDSHeaderMessage::loop() const
{
    // byteAt() gives 0 for a missing byte, which is also the forward type, so the length has to be
    // tested as well.
    const quint8 type = byteAt(ZEPMIDISDSLoopTypeIndex);
    // Without a rate the loop's words have no place in time.
    if (length() <= ZEPMIDISDSLoopTypeIndex || type == ZEPMIDISDSNoLoop || rate() == 0)
        return std::nullopt;
    // A type other than 0 and 1 leaves loopType as the struct sets it.
    ZEPMIDISDSLoop loop;
    if (type == 0x01)
        loop.loopType = QStringLiteral("backward");
    else if (type == 0x00)
        loop.loopType = QStringLiteral("forward");
    loop.start = double(frameForWord(packedField(ZEPMIDISDSLoopStartIndex, 3))) / double(rate());
    loop.end = double(frameForWord(packedField(ZEPMIDISDSLoopEndIndex, 3))) / double(rate());
    return loop;
}

void ZEPMIDISDSHeaderMessage::setLoop(const std::optional<ZEPMIDISDSLoop> &loop) noexcept
{
    if (!loop) {
        setPackedField(ZEPMIDISDSLoopStartIndex, 3, frames());
        setPackedField(ZEPMIDISDSLoopEndIndex, 3, frames());
        setByteAt(ZEPMIDISDSLoopTypeIndex, ZEPMIDISDSNoLoop);
        return;
    }
    // Turns seconds into a frame number: 0.5 s at a rate of 50000 is frame 25000, which
    // wordForFrame() makes word 37500 at 24 bits. Negative times and NaN give 0.
    const auto frameAt = [this](double seconds) {
        const double frame = double(rate()) * seconds;
        // Out-of-range doubles cannot become integers.
        return frame >= 4294967295.0 ? 4294967295u : (frame > 0.0 ? quint32(frame) : 0u);
    };
    setPackedField(ZEPMIDISDSLoopStartIndex, 3, wordForFrame(frameAt(loop->start)));
    setPackedField(ZEPMIDISDSLoopEndIndex, 3, wordForFrame(frameAt(loop->end)));
    setByteAt(ZEPMIDISDSLoopTypeIndex, loop->loopType == QLatin1String("backward") ? 0x01 : 0x00);
}

QString ZEPMIDISDSHeaderMessage::description() const
{
    return ZEPStringWithFormat("sampleNumber: %d, depth: %d, rate: %d, frames: %d", sampleNumber(), depth(), rate(),
                               frames());
}

QString ZEPMIDISDSMessage::description() const
{
    return ZEPStringWithFormat("SDS packet number %d", packetNumber());
}

void ZEPMIDISDSDataMessage::initWithBytes(const quint8 *bytes, std::size_t count, double timestamp)
{
    ZEPMIDISDSMessage::initWithBytes(bytes, count, timestamp);
    if (bytes || count < std::size_t(staticClass().length))
        return;
    setIsRealtime(false);
    setByteAt(3, 0x02);
    setByteAt(126, 0xF7);
    // Comes last, because the checksum covers the bytes written above it.
    updateChecksum();
}

// XOR of bytes 1 to 124, leaving out F0, the checksum itself and F7. For 7E 00 02 00 followed by
// zeros it is 7C.
quint8 ZEPMIDISDSDataMessage::checksum() const noexcept
{
    quint8 sum = 0;
    for (std::size_t i = 1; i < ZEPMIDISDSChecksumIndex; ++i)
        sum ^= byteAt(i);
    return sum;
}

void ZEPMIDISDSDataMessage::updateChecksum() noexcept
{
    setByteAt(ZEPMIDISDSChecksumIndex, checksum());
}

bool ZEPMIDISDSDataMessage::confirmChecksum() const noexcept
{
    // The length test matters: a missing checksum byte reads 0 and would match a message whose XOR
    // happens to be 0.
    return length() > ZEPMIDISDSChecksumIndex && byteAt(ZEPMIDISDSChecksumIndex) == checksum();
}

void ZEPMIDISDSDataMessage::setSysexID(quint8 sysexID) noexcept
{
    ZEPMIDISDSMessage::setSysexID(sysexID);
    // The ID is among the bytes the checksum covers, so the stored checksum is stale until
    // renewed; the same holds for the packet number below.
    updateChecksum();
}

void ZEPMIDISDSDataMessage::setPacketNumber(quint8 number) noexcept
{
    ZEPMIDISDSMessage::setPacketNumber(number);
    updateChecksum();
}

// Leaves out the checksum and F7 of a full packet; a shorter message gives only the bytes it holds
// from byte 5 on.
QByteArrayView ZEPMIDISDSDataMessage::data() const noexcept
{
    if (length() <= ZEPMIDISDSDataIndex)
        return {};
    return bytes().sliced(qsizetype(ZEPMIDISDSDataIndex),
                          qsizetype(std::min<quint64>(DataLength, length() - ZEPMIDISDSDataIndex)));
}

// Writing through this span does not renew the checksum; updateChecksum() has to follow, as in
// setData().
std::span<quint8> ZEPMIDISDSDataMessage::mutableData() noexcept
{
    const QByteArrayView held = data();
    if (held.isEmpty())
        return {};
    return {mutableBytes() + ZEPMIDISDSDataIndex, std::size_t(held.size())};
}

void ZEPMIDISDSDataMessage::setData(QByteArrayView data) noexcept
{
    const std::span<quint8> target = mutableData();
    if (target.empty() || data.isEmpty())
        return;
    // Longer input is cut to the data area, and shorter input leaves the remaining bytes as they
    // were. Bytes are copied without clamping to seven bits, so the caller packs its samples
    // beforehand.
    std::memcpy(target.data(), data.data(), std::min(target.size(), std::size_t(data.size())));
    updateChecksum();
}
