#include "support/EventLoopWait.h"
#include "support/PrivatePipeWire.h"
#include "support/RTPPackets.h"
#include "support/RTPReceiver.h"
#include "support/TestTool.h"
#include "support/TestToolSpawn.h"

#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

using namespace ZEPAudioUnit;

namespace {

constexpr double testRate = 48000;
constexpr quint32 testChannels = 2;

// A UDP socket on 127.0.0.1: it sends datagrams to a port there, or
// receives them with the time the system took each in.
class LoopbackSocket
{
public:
    LoopbackSocket()
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        bound_ = ::setsockopt(descriptor_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0
                 && ::bind(descriptor_, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
        socklen_t length = sizeof local;
        if (bound_ && ::getsockname(descriptor_, reinterpret_cast<sockaddr *>(&local), &length) == 0)
            port_ = ntohs(local.sin_port);
    }
    ~LoopbackSocket() { ::close(descriptor_); }
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    quint16 port() const noexcept { return port_; }

    bool send(const std::vector<quint8> &datagram, quint16 port) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(descriptor_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to),
                        sizeof to)
               == ssize_t(datagram.size());
    }

    // The next datagram and when it came (seconds of the system's clock),
    // waiting at most `milliseconds`; an empty one when none came.
    std::pair<std::vector<quint8>, double> receive(int milliseconds) const
    {
        pollfd watched{descriptor_, POLLIN, 0};
        if (::poll(&watched, 1, milliseconds) != 1)
            return {};
        std::vector<quint8> bytes(65536);
        iovec part{bytes.data(), bytes.size()};
        std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t length = ::recvmsg(descriptor_, &message, 0);
        if (length < 0)
            return {};
        bytes.resize(std::size_t(length));
        timespec arrival{};
        for (cmsghdr *item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item))
            if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS)
                std::memcpy(&arrival, CMSG_DATA(item), sizeof arrival);
        return {std::move(bytes), double(arrival.tv_sec) + double(arrival.tv_nsec) * 1e-9};
    }

private:
    int descriptor_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool bound_ = false;
    quint16 port_ = 0;
};

// A datagram and when it reaches the receiver's socket, in frames of the
// test's clock.
struct TimedDatagram
{
    std::vector<quint8> bytes;
    quint64 at = 0;
};

// What a receiver played, from its first frame that is not silent, and
// the depths it had in use meanwhile.
struct PlayedFrames
{
    std::vector<float> samples; // interleaved
    std::set<quint32> depths;

    void add(const ZEPAudioBufferList &out, quint32 frames, quint32 depth)
    {
        for (quint32 i = 0; i < frames; ++i) {
            bool silent = true;
            for (quint32 c = 0; c < testChannels; ++c)
                silent = silent && out.valueAtFrame(i, c) == 0.0f;
            for (quint32 c = 0; (!silent || !samples.empty()) && c < testChannels; ++c)
                samples.push_back(out.valueAtFrame(i, c));
        }
        if (!samples.empty())
            depths.insert(depth);
    }
};

// Sends each datagram to the receiver's real socket once the test's clock
// has passed its time, and reads a block every `block` frames of that
// clock (before a datagram due at the same moment), until the last one is
// due; what played.
PlayedFrames playOnTheTestClock(RTPReceiver &receiver, const std::vector<TimedDatagram> &datagrams, quint32 block)
{
    const LoopbackSocket sender;
    PlayedFrames played;
    std::size_t sent = 0;
    for (quint64 now = block; sent < datagrams.size(); now += block) {
        for (; sent < datagrams.size() && datagrams[sent].at < now; ++sent)
            EXPECT_TRUE(sender.send(datagrams[sent].bytes, receiver.unit->boundPort()));
        // The first waits for the second to give the step.
        const quint64 queued = sent >= 2 ? sent : 0;
        if (!spinMainLoopUntil([&] { return receiver.unit->packetsAccepted() >= queued; })) {
            ADD_FAILURE() << receiver.unit->packetsAccepted() << " of " << queued << " packets arrived";
            break;
        }
        played.add(receiver.render(block), block, receiver.unit->jitterBuffer().depth());
    }
    return played;
}

// The samples the datagrams carry, in order, from their first frame that
// is not silent.
std::vector<float> sentSamples(const std::vector<TimedDatagram> &datagrams, int bytesPerSample)
{
    constexpr std::size_t headerBytes = 12;
    std::vector<float> samples;
    for (const TimedDatagram &datagram : datagrams)
        for (std::size_t at = headerBytes; at + std::size_t(bytesPerSample) <= datagram.bytes.size();
             at += std::size_t(bytesPerSample))
            samples.push_back(RTPPackets::pcmSample(datagram.bytes.data() + at, bytesPerSample));
    std::size_t first = 0;
    while (first + 1 < samples.size() && samples[first] == 0.0f && samples[first + 1] == 0.0f)
        first += testChannels;
    samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(first));
    return samples;
}

// Every sample played is the one sent in its place, and all that was sent
// played but what is still queued (the depth and a block or two).
void expectPlayedWhole(const PlayedFrames &played, const std::vector<float> &sent, std::size_t queuedFrames)
{
    EXPECT_GE(played.samples.size() + queuedFrames * testChannels, sent.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < std::min(played.samples.size(), sent.size()); ++i)
        mismatches += played.samples[i] != sent[i];
    EXPECT_EQ(mismatches, 0) << "of " << played.samples.size() / testChannels << " frames played";
}

QVariantMap configurationOf(const ZEPNetworkReceiveAudioUnit &unit)
{
    QVariantMap configuration;
    quint32 size = sizeof configuration;
    EXPECT_EQ(
        unit.getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration, &size),
        NoError);
    return configuration;
}

} // namespace

// Senders whose packets outlast the default jitter depth of 5 ms, sent to
// the unit's real socket as they send them: each packet at the end of the
// first cycle of the sender's graph that completes it (PipeWire's RTP sink
// runs every 256 frames, so its 320-frame packets come 5.3, 5.3, 5.3 and
// 10.7 ms apart), against blocks read on a clock the test drives. Every
// frame sent plays, in order, none as silence, with the depth in use two
// packets from the first block played on, while the depth chosen stays
// 5 ms. Packets shorter than the depth keep it.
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
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.sender);
        RTPReceiver receiver({{"encoding", shape.encoding}});
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        const quint32 packets = 2 * quint32(testRate) / shape.framesPerPacket; // two seconds
        const std::size_t packetBytes = shape.framesPerPacket * testChannels * std::size_t(shape.bytes);
        const std::vector<quint8> payload =
            RTPPackets::pcmPayload(packets * shape.framesPerPacket, testChannels, shape.bytes, 3);
        std::vector<TimedDatagram> datagrams;
        for (quint32 p = 0; p < packets; ++p) {
            const auto begin = payload.begin() + std::ptrdiff_t(p * packetBytes);
            const quint64 complete = quint64(p + 1) * shape.framesPerPacket;
            datagrams.push_back({RTPPackets::packet(quint16(7000 + p), 0x10000 + p * shape.framesPerPacket, 0x5151,
                                                    {begin, begin + std::ptrdiff_t(packetBytes)}, 127),
                                 (complete + shape.senderCycle - 1) / shape.senderCycle * shape.senderCycle});
        }

        const PlayedFrames played = playOnTheTestClock(receiver, datagrams, shape.block);
        EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 0u);
        EXPECT_EQ(receiver.unit->packetsRejected(), 0u);
        expectPlayedWhole(played, sentSamples(datagrams, shape.bytes), shape.depthInUse + 2 * shape.block);
        EXPECT_EQ(played.depths, std::set<quint32>{shape.depthInUse});
        EXPECT_DOUBLE_EQ(receiver.unit->jitterDepthInUse(), shape.depthInUse * 1000.0 / testRate);
        EXPECT_EQ(configurationOf(*receiver.unit).value("jitterDepth"), 5) << "the depth chosen stays";
        EXPECT_EQ(receiver.unit->uninitialize(), NoError);
    }
}

namespace {

// Whether an L16 stereo datagram carries a tone without a break: a sine
// is silent at its zero crossings, never for two frames in a row.
bool unbrokenTone(const std::vector<quint8> &datagram)
{
    constexpr std::size_t headerBytes = 12, frameBytes = 4;
    int silentInARow = 0;
    for (std::size_t at = headerBytes; at + frameBytes <= datagram.size() && silentInARow < 2; at += frameBytes) {
        const bool silent =
            std::all_of(datagram.begin() + std::ptrdiff_t(at), datagram.begin() + std::ptrdiff_t(at + frameBytes),
                        [](quint8 b) { return b == 0; });
        silentInARow = silent ? silentInARow + 1 : 0;
    }
    return silentInARow < 2;
}

quint32 timestampOf(const std::vector<quint8> &datagram)
{
    return quint32(datagram[4]) << 24 | quint32(datagram[5]) << 16 | quint32(datagram[6]) << 8 | datagram[7];
}

// How much later, beyond their timestamps, the latest datagram came than
// the earliest, in frames.
double latenessSpread(const std::vector<TimedDatagram> &datagrams)
{
    double earliest = 0, latest = 0;
    for (const TimedDatagram &datagram : datagrams) {
        const double late = double(datagram.at - datagrams.front().at)
                            - double(qint32(timestampOf(datagram.bytes) - timestampOf(datagrams.front().bytes)));
        earliest = std::min(earliest, late);
        latest = std::max(latest, late);
    }
    return latest - earliest;
}

// Two seconds of what PipeWire's RTP sink sends of its tone to a socket of
// the test, each datagram with when it came, in frames from the first.
// Only a stretch in which the machine's load held none of PipeWire's
// cycles back is taken: its tone unbroken (PipeWire's player kept up), no
// packet later, beyond its timestamps, than one packet time after the
// earliest (a receiver cannot play in time what its sender sends late).
std::vector<TimedDatagram> recordPipeWiresSender(const LoopbackSocket &socket)
{
    constexpr std::size_t packets = 300; // 320 frames each
    constexpr double packetFrames = 320;
    std::vector<TimedDatagram> stretch;
    for (std::size_t heard = 0; heard < 20 * packets; ++heard) {
        auto [bytes, arrival] = socket.receive(waitGuardMilliseconds);
        if (bytes.size() <= 12)
            break;
        if (!unbrokenTone(bytes)) {
            stretch.clear(); // the sink's silence before the tone, or a dropout of it
            continue;
        }
        stretch.push_back({std::move(bytes), quint64(std::llround(arrival * testRate))});
        if (stretch.size() < packets)
            continue;
        if (latenessSpread(stretch) <= packetFrames) {
            const quint64 start = stretch.front().at;
            for (TimedDatagram &datagram : stretch)
                datagram.at -= start;
            return stretch;
        }
        stretch.erase(stretch.begin());
    }
    ADD_FAILURE() << "PipeWire's RTP sink sent no steady stretch of its tone";
    return {};
}

} // namespace

// PipeWire's own RTP sink (module-rtp-send, as its PulseAudio face loads
// it, unicast to the test) sends the private PipeWire's tone, -20 dBFS
// peak and -23 dB RMS, as PipeWire sends it: L16 stereo, payload type
// 127, 320 frames a packet. Its datagrams go on to the unit's real socket
// at the times they came, against blocks read on the test's clock, at the
// default settings but the encoding: the tone plays whole, at its level.
TEST(ZEPNetworkReceiveAudioUnit, PipeWiresRTPSinkPlaysWholeAtTheDefaultSettingsButTheEncoding)
{
    PrivatePipeWire pipeWire;
    if (!pipeWire.canRun())
        GTEST_SKIP() << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
    const LoopbackSocket listener;
    ASSERT_NE(listener.port(), 0);
    TestTool::run(QStringLiteral("/usr/bin/pactl"),
                  {"load-module", "module-rtp-send", QStringLiteral("source=%1.monitor").arg(PrivatePipeWire::sinkName),
                   "destination_ip=127.0.0.1", QStringLiteral("port=%1").arg(listener.port())});
    ASSERT_TRUE(pipeWire.playTone());
    const std::vector<TimedDatagram> datagrams = recordPipeWiresSender(listener);
    ASSERT_FALSE(datagrams.empty());
    pipeWire.stop();
    const std::vector<quint8> &first = datagrams.front().bytes;
    EXPECT_EQ(first[1] & 0x7F, 127) << "payload type";
    EXPECT_EQ(first.size(), 12u + 320 * 2 * 2) << "320 frames of L16 stereo";

    RTPReceiver receiver({{"encoding", "L16"}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    const PlayedFrames played = playOnTheTestClock(receiver, datagrams, 256);
    EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 0u);
    EXPECT_EQ(receiver.unit->packetsRejected(), 0u);
    expectPlayedWhole(played, sentSamples(datagrams, 2), 640 + 2 * 256);
    double peak = 0, sumOfSquares = 0;
    for (const float sample : played.samples) {
        peak = std::max(peak, double(std::abs(sample)));
        sumOfSquares += double(sample) * double(sample);
    }
    EXPECT_NEAR(20 * std::log10(peak), -20.0, 0.05);
    EXPECT_NEAR(10 * std::log10(sumOfSquares / double(played.samples.size())), -23.0, 0.05);
    EXPECT_EQ(played.depths, std::set<quint32>{640});
}
