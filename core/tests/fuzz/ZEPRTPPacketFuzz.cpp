// Fuzz target for the RTP packet reader and what follows a packet: the
// sender lock and the words for a stream that disagrees with the encoding.
// The test binary runs it over deterministic random inputs; the sanitizer
// stage builds it as a libFuzzer program (docs/FUZZING.md).
#include "fuzz/ZEPFuzzEntry.h"
#include "units/ZEPRTPMismatch.h"
#include "units/ZEPRTPPacket.h"
#include "units/ZEPRTPSenderLock.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The packet as the first of a run, then the next one of it (a timestamp
// that moves on by the input's own step) and a repeat: held, taken with
// the held copy handed back whole, then refused.
void followAsARun(const ZEPRTPPacket &packet)
{
    sockaddr_storage from{};
    from.ss_family = AF_INET;
    ZEPRTPSenderLock lock;
    const auto arrival = std::chrono::steady_clock::time_point{};
    if (lock.follow(packet, from, arrival, std::chrono::milliseconds(5)) != ZEPRTPSenderLock::Verdict::Held)
        std::abort();
    ZEPRTPPacket next = packet;
    next.sequenceNumber = quint16(packet.sequenceNumber + 1);
    next.timestamp = packet.timestamp + 1 + packet.ssrc % ZEPRTPSenderLock::maximumFrames;
    if (lock.follow(next, from, arrival, std::chrono::milliseconds(5)) != ZEPRTPSenderLock::Verdict::Taken)
        std::abort();
    const ZEPRTPSenderLock::Held *held = lock.held();
    if (!held || held->payload.size() != packet.payloadLength
        || std::memcmp(held->payload.data(), packet.payload, packet.payloadLength) != 0
        || lock.step().previousPayloadLength != packet.payloadLength || lock.step().packets != 1)
        std::abort();
    if (lock.follow(next, from, arrival, std::chrono::milliseconds(5)) != ZEPRTPSenderLock::Verdict::Refused)
        std::abort();
}

} // namespace

// Parses one input and checks that an accepted packet's payload lies
// inside the input and its frame count inside the payload; then follows
// it as a run and words it as a stream that disagrees.
int ZEPRTPPacketFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    ZEPRTPPacket packet;
    if (ZEPRTPPacket::parse(data, size, packet) != ZEPRTPPacket::Fault::None)
        return 0;
    if (packet.payload < data || packet.payload + packet.payloadLength > data + size || packet.payloadLength == 0)
        std::abort();
    for (std::size_t bytes : {2u, 3u})
        for (std::size_t channels : {1u, 2u, 8u}) {
            std::size_t frames = 0;
            if (packet.payloadFrames(bytes, channels, 4096, frames) == ZEPRTPPacket::Fault::None
                && frames * bytes * channels != packet.payloadLength)
                std::abort();
            const ZEPRTPMismatch mismatch{packet.timestamp % 8192, quint32(packet.payloadLength), quint8(bytes),
                                          quint8(channels), packet.marker};
            if (mismatch.stepFrames != 0 && mismatch.text().isEmpty())
                std::abort();
        }
    followAsARun(packet);
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPRTPPacketFuzzOneInput)
