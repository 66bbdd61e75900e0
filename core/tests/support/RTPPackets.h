#pragma once

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// RTP datagrams as a sender makes them (RFC 3550, RFC 3551's L16 and the
// L24 of AES67), for tests that hand them to a receiver themselves.
namespace RTPPackets {

// An RTP datagram: version 2, the given fields, then `payload`.
inline std::vector<quint8> packet(quint16 sequence, quint32 timestamp, quint32 ssrc, const std::vector<quint8> &payload,
                                  quint8 payloadType = 96)
{
    std::vector<quint8> bytes{0x80,
                              payloadType,
                              quint8(sequence >> 8),
                              quint8(sequence),
                              quint8(timestamp >> 24),
                              quint8(timestamp >> 16),
                              quint8(timestamp >> 8),
                              quint8(timestamp),
                              quint8(ssrc >> 24),
                              quint8(ssrc >> 16),
                              quint8(ssrc >> 8),
                              quint8(ssrc)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The IPv4 loopback address with `port`, as a datagram's sender.
inline sockaddr_storage loopback(quint16 port)
{
    sockaddr_storage address{};
    auto &v4 = reinterpret_cast<sockaddr_in &>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A big-endian signed sample of `bytes` bytes (2 or 3) as a receiver plays it.
inline float pcmSample(const quint8 *p, int bytes)
{
    return bytes == 2 ? float(qint16(quint16(p[0] << 8 | p[1]))) / 32768.0f
                      : float(qint32(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8) >> 8) / 8388608.0f;
}

// Big-endian PCM of `frames` frames of `channels` samples of `bytes` bytes,
// every sample a different value, the sign bit used too.
inline std::vector<quint8> pcmPayload(std::size_t frames, std::size_t channels, int bytes, quint32 seed)
{
    std::vector<quint8> payload;
    for (std::size_t i = 0; i < frames * channels; ++i) {
        const quint32 value = (seed + quint32(i)) * 2654435761u;
        for (int b = bytes - 1; b >= 0; --b)
            payload.push_back(quint8(value >> (8 * b)));
    }
    return payload;
}

// Big-endian PCM of `bytes` bytes a sample (2: L16, 3: L24): frames
// `first` to `first + frames` of a sine of `frequency` Hz at 48 kHz whose
// peak is `peak` (linear), the same on every one of `channels`.
inline std::vector<quint8> sinePayload(quint64 first, std::size_t frames, std::size_t channels, int bytes,
                                       double frequency = 1000, double peak = 0.316227766)
{
    std::vector<quint8> payload;
    const double fullScale = bytes == 2 ? 32767.0 : 8388607.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * M_PI * frequency * double(first + i) / 48000.0;
        const auto value = qint32(std::lround(peak * fullScale * std::sin(phase)));
        for (std::size_t c = 0; c < channels; ++c)
            for (int b = bytes - 1; b >= 0; --b)
                payload.push_back(quint8(quint32(value) >> (8 * b)));
    }
    return payload;
}

} // namespace RTPPackets
