#include "support/EventLoopWait.h"
#include "support/RTPPackets.h"
#include "support/RTPReceiver.h"

#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <vector>

using namespace ZEPAudioUnit;

namespace {

// A UDP socket sending datagrams to a port on 127.0.0.1.
class LoopbackSender
{
public:
    explicit LoopbackSender(quint16 port)
    {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~LoopbackSender() { ::close(descriptor_); }
    LoopbackSender(const LoopbackSender &) = delete;
    LoopbackSender &operator=(const LoopbackSender &) = delete;

    bool send(const std::vector<quint8> &datagram) const
    {
        return ::sendto(descriptor_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to_),
                        sizeof to_)
               == ssize_t(datagram.size());
    }

private:
    int descriptor_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to_{};
};

// What a receiver played, frame by frame, once it began to play.
struct PlayedFrames
{
    std::vector<float> samples; // interleaved
    bool begun = false;

    void add(const ZEPAudioBufferList &out, quint32 frames, quint32 channels)
    {
        for (quint32 i = 0; i < frames; ++i) {
            begun = begun || out.valueAtFrame(i, 0) != 0.0f || out.valueAtFrame(i, 1) != 0.0f;
            for (quint32 c = 0; begun && c < channels; ++c)
                samples.push_back(out.valueAtFrame(i, c));
        }
    }
};

} // namespace

// Senders whose packets outlast the default jitter depth of 5 ms, sent to
// the unit's real socket as they send them: each packet at the end of the
// first cycle of the sender's graph that completes it (PipeWire's RTP sink
// runs every 256 frames, so its 320-frame packets come 5.3, 5.3, 5.3 and
// 10.7 ms apart), against blocks read on a clock the test drives (a block
// read before a packet that comes at the same moment). Every frame sent
// plays, in order, none as silence, with the depth in use two packets from
// the first block played on, while the depth chosen stays 5 ms. Packets
// shorter than the depth keep it.
TEST(ZEPNetworkReceiveAudioUnit, PacketsLongerThanTheDepthPlayWholeAtTheDefaultSettings)
{
    const struct
    {
        const char *sender;
        const char *encoding;
        int bytes;
        quint32 framesPerPacket;
        quint32 senderCycle; // frames
        quint32 block;
        quint32 depthInUse; // frames
    } shapes[] = {
        {"PipeWire's RTP sink: L16, 320 frames (6.67 ms)", "L16", 2, 320, 256, 256, 640},
        {"PipeWire's RTP sink, 512-frame blocks", "L16", 2, 320, 256, 512, 640},
        {"PipeWire's RTP sink in s24be: L24, 213 frames (4.44 ms)", "L24", 3, 213, 256, 480, 426},
        {"an AES67 sender: L24, 48 frames (1 ms)", "L24", 3, 48, 48, 480, 240},
    };
    constexpr quint32 channels = 2;
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.sender);
        RTPReceiver receiver({{"encoding", shape.encoding}, {"address", "127.0.0.1"}});
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        const LoopbackSender sender(receiver.unit->boundPort());
        const quint32 packets = 2 * 48000 / shape.framesPerPacket; // two seconds
        const std::size_t packetBytes = shape.framesPerPacket * channels * std::size_t(shape.bytes);
        const std::vector<quint8> sent =
            RTPPackets::pcmPayload(packets * shape.framesPerPacket, channels, shape.bytes, 3);
        const auto sentAt = [&shape](quint64 packet) {
            const quint64 complete = (packet + 1) * shape.framesPerPacket;
            return (complete + shape.senderCycle - 1) / shape.senderCycle * shape.senderCycle;
        };

        PlayedFrames played;
        std::set<quint32> depthsWhilePlaying;
        quint32 packetsSent = 0;
        for (quint64 now = shape.block; now <= quint64(packets) * shape.framesPerPacket; now += shape.block) {
            for (; packetsSent < packets && sentAt(packetsSent) < now; ++packetsSent) {
                const auto begin = sent.begin() + std::ptrdiff_t(packetsSent * packetBytes);
                ASSERT_TRUE(sender.send(RTPPackets::packet(quint16(7000 + packetsSent),
                                                           0x10000 + packetsSent * shape.framesPerPacket, 0x5151,
                                                           {begin, begin + std::ptrdiff_t(packetBytes)}, 127)));
            }
            // The first waits for the second to give the step.
            const quint64 queued = packetsSent >= 2 ? packetsSent : 0;
            ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->packetsAccepted() >= queued; }))
                << receiver.unit->packetsAccepted() << " of " << queued;
            played.add(receiver.render(shape.block), shape.block, channels);
            if (played.begun)
                depthsWhilePlaying.insert(receiver.unit->jitterBuffer().depth());
        }

        EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 0u);
        EXPECT_EQ(receiver.unit->packetsRejected(), 0u);
        const std::size_t frames = played.samples.size() / channels;
        EXPECT_GE(frames, std::size_t(packets - 2) * shape.framesPerPacket - shape.depthInUse - 2 * shape.block);
        int mismatches = 0;
        for (std::size_t i = 0; i < played.samples.size(); ++i)
            mismatches +=
                played.samples[i] != RTPPackets::pcmSample(sent.data() + i * std::size_t(shape.bytes), shape.bytes);
        EXPECT_EQ(mismatches, 0) << "of " << frames << " frames played";
        EXPECT_EQ(depthsWhilePlaying, std::set<quint32>{shape.depthInUse});
        //        EXPECT_DOUBLE_EQ(receiver.unit->jitterDepthInUse(), shape.depthInUse / 48.0);
        QVariantMap configuration;
        quint32 size = sizeof configuration;
        ASSERT_EQ(receiver.unit->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0,
                                             &configuration, &size),
                  NoError);
        EXPECT_EQ(configuration.value("jitterDepth"), 5) << "the depth chosen stays";
        EXPECT_EQ(receiver.unit->uninitialize(), NoError);
    }
}
