#include "units/ZEPRTPPacket.h"

namespace {

constexpr quint8 rtpVersion = 2;

quint16 bigEndian16(const quint8 *p) noexcept
{
    return quint16(p[0] << 8 | p[1]);
}

quint32 bigEndian32(const quint8 *p) noexcept
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

} // namespace

ZEPRTPPacket::Fault ZEPRTPPacket::parse(const quint8 *data, std::size_t length, ZEPRTPPacket &packet) noexcept
{
    if (!data || length < fixedHeaderLength)
        return Fault::TooShort;
    if (data[0] >> 6 != rtpVersion)
        return Fault::BadVersion;
    const bool padded = data[0] & 0x20;
    packet.hasExtension = data[0] & 0x10;
    packet.csrcCount = data[0] & 0x0F;
    packet.marker = data[1] & 0x80;
    packet.payloadType = data[1] & 0x7F;
    packet.sequenceNumber = bigEndian16(data + 2);
    packet.timestamp = bigEndian32(data + 4);
    packet.ssrc = bigEndian32(data + 8);

    std::size_t offset = fixedHeaderLength + 4 * std::size_t(packet.csrcCount);
    if (offset > length)
        return Fault::CSRCBeyondEnd;
    if (packet.hasExtension) {
        // Profile word and length, then that many 32-bit words.
        if (length - offset < 4)
            return Fault::ExtensionBeyondEnd;
        const std::size_t words = bigEndian16(data + offset + 2);
        offset += 4;
        if (words * 4 > length - offset)
            return Fault::ExtensionBeyondEnd;
        offset += words * 4;
    }
    std::size_t end = length;
    if (padded) {
        const std::size_t padding = data[length - 1];
        if (padding == 0 || padding > end - offset)
            return Fault::BadPadding;
        end -= padding;
    }
    if (end == offset)
        return Fault::EmptyPayload;
    packet.payload = data + offset;
    packet.payloadLength = end - offset;
    return Fault::None;
}

ZEPRTPPacket::Fault ZEPRTPPacket::payloadFrames(std::size_t bytesPerSample, std::size_t channels,
                                                std::size_t maximumFrames, std::size_t &frames) const noexcept
{
    const std::size_t frameBytes = bytesPerSample * channels;
    if (frameBytes == 0 || payloadLength % frameBytes != 0)
        return Fault::PartialFrame;
    frames = payloadLength / frameBytes;
    if (frames == 0)
        return Fault::EmptyPayload;
    if (frames > maximumFrames)
        return Fault::TooManyFrames;
    return Fault::None;
}
