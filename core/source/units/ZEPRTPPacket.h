#pragma once

#include <QtGlobal>

#include <cstddef>

/*
    One RTP packet (RFC 3550) read from a datagram, without copying: the
    fixed header, the CSRC list, the header extension and the padding are
    checked against the datagram's length before anything is used, and the
    payload is the part left between them.

        ZEPRTPPacket packet;
        if (ZEPRTPPacket::parse(bytes, length, packet) == ZEPRTPPacket::Fault::None)
            use(packet.payload, packet.payloadLength);

    `payloadFrames` then checks a linear-PCM payload (RFC 3551 L16, or L24
    as AES67 uses it): whole frames, at least one, at most a limit.

    No allocation; any thread. The packet points into the caller's bytes.
*/
struct ZEPRTPPacket
{
    enum class Fault
    {
        None,
        TooShort, // shorter than the 12-byte fixed header
        BadVersion, // version is not 2
        CSRCBeyondEnd, // the CSRC list runs past the datagram
        ExtensionBeyondEnd, // the extension header or its words run past it
        BadPadding, // padding count 0 or longer than what is left
        EmptyPayload, // nothing left for the payload
        PartialFrame, // payload is not a whole number of frames
        TooManyFrames, // more frames than a packet may carry
    };

    static constexpr std::size_t fixedHeaderLength = 12;

    bool marker = false;
    quint8 payloadType = 0;
    quint16 sequenceNumber = 0;
    quint32 timestamp = 0;
    quint32 ssrc = 0;
    quint8 csrcCount = 0;
    bool hasExtension = false;
    const quint8 *payload = nullptr;
    std::size_t payloadLength = 0;

    // Reads a datagram of `length` bytes; on a fault `packet` is unusable.
    static Fault parse(const quint8 *data, std::size_t length, ZEPRTPPacket &packet) noexcept;
    // The number of frames in the payload for that sample size (2 or 3
    // bytes) and channel count, or the fault.
    Fault payloadFrames(std::size_t bytesPerSample, std::size_t channels, std::size_t maximumFrames,
                        std::size_t &frames) const noexcept;
};
