// Fuzz target for the RTP packet reader. The test binary runs it over
// deterministic random inputs; the sanitizer stage builds it as a libFuzzer
// program (docs/FUZZING.md).
#include "fuzz/ZEPFuzzEntry.h"
#include "units/ZEPRTPPacket.h"

#include <cstdint>
#include <cstdlib>

// Parses one input and checks that an accepted packet's payload lies
// inside the input and its frame count inside the payload.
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
        }
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPRTPPacketFuzzOneInput)
