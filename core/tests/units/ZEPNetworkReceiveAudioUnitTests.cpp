#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/HeldUDPPort.h"
#include "support/MulticastLoopback.h"
#include "support/RTPPackets.h"
#include "support/RTPReceiver.h"
#include "support/TestTool.h"
#include "support/WarningLog.h"

#include "audio/ZEPAudioBufferList.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"
#include "units/ZEPNetworkReceiveLog.h"
#include "units/ZEPRTPPacket.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <random>
#include <vector>

int ZEPRTPPacketFuzzOneInput(const std::uint8_t *data, std::size_t size);

using namespace ZEPAudioUnit;
using Fault = ZEPRTPPacket::Fault;

namespace {

using RTPPackets::loopback;
using RTPPackets::pcmPayload;
using RTPPackets::pcmSample;
using Receiver = RTPReceiver;

// An RTP datagram: version 2, the given fields, then `payload`.
std::vector<quint8> rtpPacket(quint16 sequence, quint32 timestamp, quint32 ssrc, const std::vector<quint8> &payload,
                              quint8 payloadType = 96)
{
    return RTPPackets::packet(sequence, timestamp, ssrc, payload, payloadType);
}

// A raw file of big-endian 24-bit stereo at 48 kHz that sox synthesises:
// a sine of `left` Hz on the left, `right` Hz on the right.
QString soxSine(const QTemporaryDir &folder, double seconds, int left, int right)
{
    QString file = folder.filePath(QStringLiteral("sine-%1-%2.raw").arg(left).arg(right));
    TestTool::run("/usr/bin/sox",
                  {"-n", "-r", "48000", "-c", "2", "-b", "24", "-e", "signed-integer", "-B", "-t", "raw", file, "synth",
                   QString::number(seconds), "sine", QString::number(left), "sine", QString::number(right)});
    return file;
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ffmpeg sending that raw file as RTP L24, 48 frames (1 ms) a packet, to
// the group from 127.0.0.1 with TTL 0, paced in real time (a burst could
// overrun the receive buffer of a busy machine).
QStringList ffmpegToGroup(const QString &raw, const QString &group, quint16 port)
{
    return QStringList{"-hide_banner", "-loglevel", "error", "-re"}
           + QStringList{"-f",
                         "s24be",
                         "-ar",
                         "48000",
                         "-ac",
                         "2",
                         "-i",
                         raw,
                         "-c:a",
                         "pcm_s24be",
                         "-packetsize",
                         "300",
                         "-f",
                         "rtp",
                         QStringLiteral("rtp://%1:%2?localaddr=127.0.0.1&ttl=0").arg(group).arg(port)};
}

// A named pipe that a sender reads its audio from. The sender starts (the
// slow part on a busy machine) and waits on the pipe; `feed` then makes it
// send at once.
class PipeInput
{
public:
    explicit PipeInput(const QTemporaryDir &folder) : path_(folder.filePath(QStringLiteral("input.fifo")))
    {
        made_ = ::mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
    }
    ~PipeInput()
    {
        if (writer_ >= 0)
            ::close(writer_);
    }
    PipeInput(const PipeInput &) = delete;
    PipeInput &operator=(const PipeInput &) = delete;

    const QString &path() const { return path_; }

    // Waits (bounded) until the sender has opened the pipe for reading. The
    // writing end is kept from other children, or the input would never end.
    bool waitForReader()
    {
        return made_ && spinMainLoopUntil([this] {
                   if (writer_ < 0)
                       writer_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                   return writer_ >= 0;
               });
    }

    // Writes all of `bytes`, then closes the pipe: the end of the input.
    bool feed(const QByteArray &bytes)
    {
        std::signal(SIGPIPE, SIG_IGN); // a reader that died fails the write, not the program
        qsizetype written = 0;
        bool failed = false;
        spinMainLoopUntil([&] {
            if (!failed && written < bytes.size()) {
                const ssize_t count =
                    ::write(writer_, bytes.constData() + written, std::size_t(bytes.size() - written));
                written += count > 0 ? count : 0;
                failed = count < 0 && errno != EAGAIN;
            }
            return failed || written == bytes.size();
        });
        ::close(writer_);
        writer_ = -1;
        return !failed && written == bytes.size();
    }

private:
    QString path_;
    bool made_ = false;
    int writer_ = -1;
};

// gst-launch-1.0 sending the raw file with rtpL24pay, 48 frames a packet,
// paced in real time, on loopback with TTL 0.
QStringList gstreamerToGroup(const QString &raw, const QString &group, quint16 port)
{
    return QStringLiteral("-q filesrc location=%1 ! rawaudioparse format=pcm pcm-format=s24be sample-rate=48000 "
                          "num-channels=2 ! rtpL24pay min-ptime=1000000 max-ptime=1000000 ! udpsink host=%2 port=%3 "
                          "multicast-iface=lo ttl-mc=0 auto-multicast=true bind-address=127.0.0.1")
        .arg(raw, group)
        .arg(port)
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Renders `frames` frames in blocks of 480 and counts the samples that are
// not exactly the big-endian 24-bit stereo `reference` from `first` on.
int mismatchesAgainst(Receiver &receiver, const QByteArray &reference, int frames, int first = 0)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(reference.constData()) + std::size_t(first) * 6;
    int mismatches = 0;
    for (int start = 0; start < frames; start += 480) {
        ZEPAudioBufferList &out = receiver.render(480);
        for (int i = 0; i < 480 && start + i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                mismatches += out.valueAtFrame(i, ch) != pcmSample(bytes + (std::size_t(start + i) * 2 + ch) * 3, 3);
    }
    return mismatches;
}

// A sender of single datagrams to multicast groups on loopback (TTL 0,
// looped back, from 127.0.0.1), or a member of one group when `join` names
// it, on the test's loopback network.
struct GroupSocket
{
    int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    explicit GroupSocket(const MulticastLoopback &network, const QString &join = {}, quint16 port = 0)
    {
        const int zero = 0, one = 1;
        in_addr loopbackAddress{htonl(INADDR_LOOPBACK)};
        ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_TTL, &zero, sizeof zero);
        ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
        ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_IF, &loopbackAddress, sizeof loopbackAddress);
        ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!join.isEmpty()) {
            inet_pton(AF_INET, join.toLatin1().constData(), &local.sin_addr);
            ip_mreqn membership{};
            membership.imr_multiaddr = local.sin_addr;
            membership.imr_ifindex = network.isolated() ? 0 : int(if_nametoindex("lo"));
            ::setsockopt(descriptor, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
        }
        EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr *>(&local), sizeof local), 0) << "bind";
    }
    ~GroupSocket() { ::close(descriptor); }

    void send(const std::vector<quint8> &bytes, const QString &group, quint16 port) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, group.toLatin1().constData(), &to.sin_addr);
        ::sendto(descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    // Waits (bounded) for one datagram; whether one came.
    bool receivedOne() const
    {
        pollfd watched{descriptor, POLLIN, 0};
        quint8 byte;
        return ::poll(&watched, 1, 10000) == 1 && ::recv(descriptor, &byte, 1, 0) >= 0;
    }
};

} // namespace

TEST(ZEPRTPPacket, MalformedPacketsAreRefusedWithTheirFault)
{
    const std::vector<quint8> good = rtpPacket(1, 0, 7, {0, 1, 0, 2});
    auto with = [&](std::initializer_list<std::pair<std::size_t, quint8>> changes, std::size_t length = 0,
                    std::vector<quint8> tail = {}) {
        std::vector<quint8> bytes = good;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        for (auto [index, value] : changes)
            bytes[index] = value;
        if (length)
            bytes.resize(length);
        return bytes;
    };
    const struct
    {
        const char *why;
        std::vector<quint8> bytes;
        Fault fault;
    } cases[] = {
        {"a good packet", good, Fault::None},
        {"shorter than the fixed header", with({}, 11), Fault::TooShort},
        {"version 1", with({{0, 0x40}}), Fault::BadVersion},
        {"version 3", with({{0, 0xC0}}), Fault::BadVersion},
        {"one CSRC, no room for it", with({{0, 0x81}}, 14), Fault::CSRCBeyondEnd},
        {"fifteen CSRCs in a short packet", with({{0, 0x8F}}), Fault::CSRCBeyondEnd},
        {"one CSRC and then no payload", with({{0, 0x81}}), Fault::EmptyPayload},
        {"extension header cut", with({{0, 0x90}}, 14), Fault::ExtensionBeyondEnd},
        {"extension words beyond the end", with({{0, 0x90}, {14, 0}, {15, 9}}), Fault::ExtensionBeyondEnd},
        {"extension filling the packet", with({{0, 0x90}, {14, 0}, {15, 0}}), Fault::EmptyPayload},
        {"padding count 0", with({{0, 0xA0}}, 0, {0}), Fault::BadPadding},
        {"padding longer than the payload", with({{0, 0xA0}}, 0, {9}), Fault::BadPadding},
        {"padding eats the whole payload", with({{0, 0xA0}, {15, 4}}), Fault::EmptyPayload},
    };
    for (const auto &c : cases) {
        ZEPRTPPacket packet;
        EXPECT_EQ(ZEPRTPPacket::parse(c.bytes.data(), c.bytes.size(), packet), c.fault) << c.why;
    }

    // Padding, extension and CSRCs all skipped: the payload is what is left.
    std::vector<quint8> full = rtpPacket(1, 0, 7, {0, 0, 0, 1, /*ext*/ 0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 0xAA, 0xBB, 0, 2});
    full[0] = 0xB1; // padding, extension, one CSRC
    ZEPRTPPacket packet;
    ASSERT_EQ(ZEPRTPPacket::parse(full.data(), full.size(), packet), Fault::None);
    EXPECT_EQ(packet.payloadLength, 2u);
    EXPECT_EQ(packet.payload[0], 0xAA);

    std::size_t frames = 0;
    ASSERT_EQ(ZEPRTPPacket::parse(good.data(), good.size(), packet), Fault::None);
    EXPECT_EQ(packet.payloadFrames(2, 2, 4096, frames), Fault::None);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(packet.payloadFrames(3, 1, 4096, frames), Fault::PartialFrame);
    EXPECT_EQ(packet.payloadFrames(2, 1, 1, frames), Fault::TooManyFrames);
}

TEST(ZEPRTPPacket, FuzzTargetSurvivesDeterministicRandomInput)
{
    std::mt19937 random(20240611);
    std::vector<quint8> bytes;
    for (int round = 0; round < 20000; ++round) {
        bytes.resize(random() % 80);
        for (quint8 &byte : bytes)
            byte = quint8(random());
        if (!bytes.empty() && round % 2)
            bytes[0] = quint8(0x80 | (bytes[0] & 0x3F)); // version 2, so deeper checks run
        ZEPRTPPacketFuzzOneInput(bytes.data(), bytes.size());
    }
}

TEST(ZEPNetworkReceiveAudioUnit, LocksOneSenderAndFillsLostPacketsWithSilence)
{
    Receiver receiver({{"encoding", "L16"}, {"jitterDepth", 1}});
    ASSERT_TRUE(receiver.unit);
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    const sockaddr_storage first = loopback(4000), second = loopback(4001);
    // All arrive together: the lock holds whatever the machine's load.
    const auto arrival = std::chrono::steady_clock::now();
    auto send = [&](const std::vector<quint8> &bytes, const sockaddr_storage &from) {
        return receiver.unit->receiveDatagram(bytes.data(), bytes.size(), from, arrival);
    };
    // 24 stereo frames per packet: left 0x4000 (0.5), right 0xC000 (-0.5).
    std::vector<quint8> frames;
    for (int i = 0; i < 24; ++i)
        frames.insert(frames.end(), {0x40, 0, 0xC0, 0});
    EXPECT_FALSE(send(rtpPacket(10, 100, 1, frames), first)) << "held until the next packet gives the step";
    EXPECT_TRUE(send(rtpPacket(11, 124, 1, frames), first)) << "in step: both play";
    EXPECT_FALSE(send(rtpPacket(12, 148, 2, frames), first)) << "another SSRC";
    EXPECT_FALSE(send(rtpPacket(12, 148, 1, frames), second)) << "another address";
    EXPECT_FALSE(send(rtpPacket(11, 124, 1, frames), first)) << "repeated";
    EXPECT_FALSE(send(rtpPacket(13, 172, 1, frames), first)) << "one lost before it: held until its next";
    EXPECT_TRUE(send(rtpPacket(14, 196, 1, frames), first)) << "its next: both play";
    EXPECT_FALSE(send(rtpPacket(15, 220, 1, frames, 10), first)) << "static L16 at 44.1 kHz into 48 kHz";
    EXPECT_FALSE(send(rtpPacket(15, 220, 1, frames, 50), first)) << "unassigned payload type";
    EXPECT_FALSE(send(rtpPacket(15, 220, 1, {0x40, 0, 0xC0}), first)) << "half a frame";
    EXPECT_EQ(receiver.unit->jitterBuffer().queuedFrames(), 120u);
    EXPECT_EQ(receiver.unit->packetsAccepted(), 4u);
    EXPECT_EQ(receiver.unit->packetsRejected(), 6u);

    // 48 frames (1 ms) are the depth beyond a first block of 48, so the 120
    // play: sound, sound, silence, sound, sound.
    for (const auto &[start, count] : {std::pair{0, 48}, std::pair{48, 48}, std::pair{96, 24}}) {
        ZEPAudioBufferList &out = receiver.render(quint32(count));
        for (int i = 0; i < count; ++i) {
            const float left = start + i >= 48 && start + i < 72 ? 0.0f : 0.5f;
            EXPECT_EQ(out.valueAtFrame(i, 0), left) << start + i;
            EXPECT_EQ(out.valueAtFrame(i, 1), -left) << start + i;
        }
    }
    receiver.render(8);
    EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 1u);
    EXPECT_EQ(receiver.buffer->magnitude(), 0.0f);
    EXPECT_EQ(receiver.unit->uninitialize(), 0);
}

TEST(ZEPNetworkReceiveAudioUnit, RenderAllocatesNothingAndPlaysSilenceWhenEmpty)
{
    Receiver receiver({});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    receiver.render(512);
    AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        receiver.render(256);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(receiver.buffer->magnitude(), 0.0f);
}

TEST(ZEPNetworkReceiveAudioUnit, BadConfigurationIsRefusedWhole)
{
    Receiver receiver({});
    for (const QVariantMap &bad :
         {QVariantMap{{"port", 70000}}, QVariantMap{{"numberOfChannels", 0}}, QVariantMap{{"jitterDepth", 501}},
          QVariantMap{{"encoding", "L20"}}, QVariantMap{{"address", "localhost; rm"}},
          QVariantMap{{"port", 9}, {"encoding", "x"}},
          QVariantMap{{"source", "192.0.2.7"}} /* a source for a unicast address */,
          QVariantMap{{"address", "239.69.1.1"}, {"interface", "../eth0"}},
          // Values of another type than their key's, as a stored file may hold.
          QVariantMap{{"port", "5006"}}, QVariantMap{{"encoding", 16}}, QVariantMap{{"jitterDepth", 2.5}},
          QVariantMap{{"address", QVariantList{"127.0.0.1"}}}, QVariantMap{{"numberOfChannels", true}}}) {
        EXPECT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &bad,
                                             sizeof bad),
                  InvalidPropertyValue);
    }
    QVariantMap configuration;
    quint32 size = sizeof configuration;
    EXPECT_EQ(receiver.unit->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0,
                                         &configuration, &size),
              0);
    EXPECT_EQ(configuration.value("port").toInt(), 0);
    EXPECT_EQ(configuration.value("encoding").toString(), "L24");
}

// A port another program holds fails the initialisation, and a new port
// the configuration; the unit says why, and forgets it once it receives.
TEST(ZEPNetworkReceiveAudioUnit, APortAnotherProgramHoldsFailsWithItsCause)
{
    const HeldUDPPort held;
    ASSERT_NE(held.port(), 0);
    Receiver receiver({{"address", "0.0.0.0"}, {"port", held.port()}});
    const auto receiveError = [&receiver] {
        qint32 value = -1;
        quint32 size = sizeof value;
        EXPECT_EQ(
            receiver.unit->getProperty(ZEPNetworkReceiveAudioUnit::ReceiveErrorProperty, GlobalScope, 0, &value, &size),
            NoError);
        return value;
    };
    EXPECT_EQ(receiver.unit->initialize(), FailedInitialization);
    EXPECT_EQ(receiveError(), EADDRINUSE);
    EXPECT_EQ(receiver.unit->boundPort(), 0);

    const QVariantMap free{{"port", 0}};
    EXPECT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &free,
                                         sizeof free),
              NoError);
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    EXPECT_EQ(receiveError(), 0);
    EXPECT_NE(receiver.unit->boundPort(), 0);

    int heard = 0;
    receiver.unit->setConfigurationListener([&heard] { ++heard; });
    const QVariantMap taken{{"port", held.port()}};
    EXPECT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &taken,
                                         sizeof taken),
              FailedInitialization);
    EXPECT_EQ(receiveError(), EADDRINUSE);
    EXPECT_EQ(heard, 1) << "a port it could not bind is taken and told";

    // The error is always that of the last attempt: a refused configuration
    // tried nothing, nor did a new port while uninitialised.
    const QVariantMap refused{{"address", "not an address"}};
    EXPECT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &refused,
                                         sizeof refused),
              InvalidPropertyValue);
    EXPECT_EQ(receiveError(), 0);
    EXPECT_EQ(heard, 1) << "a refused configuration is not told";
    EXPECT_EQ(receiver.unit->uninitialize(), NoError);
    EXPECT_EQ(receiver.unit->initialize(), FailedInitialization);
    EXPECT_EQ(receiveError(), EADDRINUSE);
    EXPECT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &free,
                                         sizeof free),
              NoError);
    EXPECT_EQ(receiveError(), 0) << "the new port is not tried yet";
    EXPECT_EQ(heard, 2);
    receiver.unit->setConfigurationListener({});
    const qint32 written = 0;
    EXPECT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ReceiveErrorProperty, GlobalScope, 0, &written,
                                         sizeof written),
              PropertyNotWritable);
}

// ffmpeg sends a 1 kHz sine over RTP on loopback; what plays must be
// exactly ffmpeg's own samples in that encoding.
TEST(ZEPNetworkReceiveAudioUnit, PlaysWhatFfmpegSendsInL16AndL24)
{
    const struct
    {
        const char *encoding;
        const char *codec;
        const char *raw;
        int bytes;
    } cases[] = {{"L16", "pcm_s16be", "s16be", 2}, {"L24", "pcm_s24be", "s24be", 3}};
    for (const auto &c : cases) {
        Receiver receiver({{"encoding", c.encoding}, {"jitterDepth", 200}});
        ASSERT_EQ(receiver.unit->initialize(), NoError) << c.encoding;
        const quint16 port = receiver.unit->boundPort();
        ASSERT_NE(port, 0);
        const QStringList source{"-hide_banner",
                                 "-loglevel",
                                 "error",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=1000:sample_rate=48000:duration=0.4",
                                 "-ac",
                                 "2"};
        TestTool::run("/usr/bin/ffmpeg",
                      source
                          + QStringList{"-c:a", c.codec, "-f", "rtp", QStringLiteral("rtp://127.0.0.1:%1").arg(port)});
        const QByteArray reference = TestTool::run("/usr/bin/ffmpeg", source + QStringList{"-f", c.raw, "-"});
        const int frames = int(reference.size() / (2 * c.bytes));
        ASSERT_GT(frames, 19000);
        ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->jitterBuffer().queuedFrames() >= quint32(frames); }))
            << c.encoding << " queued " << receiver.unit->jitterBuffer().queuedFrames();

        const auto *bytes = reinterpret_cast<const quint8 *>(reference.constData());
        int mismatches = 0;
        for (int start = 0; start + 480 <= frames; start += 480) {
            ZEPAudioBufferList &out = receiver.render(480);
            for (int i = 0; i < 480; ++i)
                for (int ch = 0; ch < 2; ++ch) {
                    const quint8 *p = bytes + (std::size_t(start + i) * 2 + ch) * c.bytes;
                    mismatches += out.valueAtFrame(i, ch) != pcmSample(p, c.bytes);
                }
        }
        EXPECT_EQ(mismatches, 0) << c.encoding;
        EXPECT_EQ(receiver.unit->packetsRejected(), 0u) << c.encoding;
        EXPECT_EQ(receiver.unit->uninitialize(), 0);
    }
}

// GStreamer as a second sender: what plays, from the first sound on, is
// exactly what the same audiotestsrc pipeline writes to a file.
TEST(ZEPNetworkReceiveAudioUnit, PlaysWhatGStreamerSendsInL16AndL24)
{
    const struct
    {
        const char *encoding;
        const char *format;
        const char *payloader;
        int bytes;
    } cases[] = {{"L16", "S16BE", "rtpL16pay", 2}, {"L24", "S24BE", "rtpL24pay", 3}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        // The whole half second stays queued: it is below twice the depth.
        Receiver receiver({{"encoding", c.encoding}, {"jitterDepth", 300}});
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        const quint16 port = receiver.unit->boundPort();
        ASSERT_NE(port, 0);
        // 50 buffers of 480 frames: half a second, paced by the pipeline clock.
        const QString source = QStringLiteral("audiotestsrc num-buffers=50 samplesperbuffer=480 ! "
                                              "audio/x-raw,format=%1,rate=48000,channels=2 ! ")
                                   .arg(QLatin1String(c.format));
        const QString file = folder.filePath(QStringLiteral("%1.raw").arg(QLatin1String(c.encoding)));
        auto launch = [](const QString &pipeline) {
            TestTool::run("/usr/bin/timeout", QStringList{"60", "/usr/bin/gst-launch-1.0", "-q"}
                                                  + pipeline.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        };
        launch(source
               + QStringLiteral("%1 ! udpsink host=127.0.0.1 port=%2").arg(QLatin1String(c.payloader)).arg(port));
        launch(source + QStringLiteral("filesink location=%1").arg(file));
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray reference = raw.readAll();
        const int frames = int(reference.size() / (2 * c.bytes));
        ASSERT_EQ(frames, 24000);
        ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->jitterBuffer().queuedFrames() >= quint32(frames); }))
            << "queued " << receiver.unit->jitterBuffer().queuedFrames();

        std::vector<float> received;
        for (int start = 0; start < frames; start += 480) {
            ZEPAudioBufferList &out = receiver.render(480);
            for (int i = 0; i < 480; ++i)
                received.insert(received.end(), {out.valueAtFrame(i, 0), out.valueAtFrame(i, 1)});
        }
        std::vector<float> expected(std::size_t(frames) * 2);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = pcmSample(reinterpret_cast<const quint8 *>(reference.constData()) + i * c.bytes, c.bytes);
        auto firstSound = [](const std::vector<float> &samples) {
            return std::size_t(std::find_if(samples.begin(), samples.end(), [](float x) { return x != 0; })
                               - samples.begin())
                   & ~std::size_t(1);
        };
        const std::size_t heard = firstSound(received), made = firstSound(expected);
        ASSERT_LT(heard, std::size_t(480 * 2)) << "the first packet is not where playing starts";
        const std::size_t compared = std::min(received.size() - heard, expected.size() - made);
        EXPECT_GT(compared, std::size_t(2 * 23000));
        int mismatches = 0;
        for (std::size_t i = 0; i < compared; ++i)
            mismatches += received[heard + i] != expected[made + i];
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(receiver.unit->packetsRejected(), 0u);
        EXPECT_EQ(receiver.unit->uninitialize(), 0);
    }
}

// AES67 and other packet shapes: rates, encodings, 1 to 8 channels, packet
// times from 125 us to 5 ms. Every sample plays as the sender encoded it.
TEST(ZEPNetworkReceiveAudioUnit, PlaysAES67PacketShapes)
{
    const struct
    {
        double rate;
        const char *encoding;
        int bytes;
        quint32 channels;
        std::size_t framesPerPacket;
    } shapes[] = {
        {48000, "L24", 3, 2, 48},  {48000, "L24", 3, 8, 48}, {48000, "L24", 3, 8, 6},  {48000, "L16", 2, 1, 48},
        {48000, "L16", 2, 4, 240}, {44100, "L24", 3, 2, 44}, {96000, "L24", 3, 2, 96}, {96000, "L16", 2, 8, 12},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.rate << " Hz " << shape.encoding << " " << shape.channels << " ch "
                                        << shape.framesPerPacket << " frames");
        Receiver receiver({{"encoding", shape.encoding}, {"numberOfChannels", shape.channels}, {"jitterDepth", 1}},
                          shape.rate, shape.channels);
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        // The depth chosen, 1 ms, or two packets when they are longer.
        const auto chosen = std::size_t(shape.rate / 1000);
        const std::size_t depth = std::max(chosen, 2 * shape.framesPerPacket);
        const std::size_t packets =
            std::max<std::size_t>(3, (3 * chosen + shape.framesPerPacket - 1) / shape.framesPerPacket);
        const std::vector<quint8> sent = pcmPayload(packets * shape.framesPerPacket, shape.channels, shape.bytes, 7);
        const std::size_t packetBytes = shape.framesPerPacket * shape.channels * std::size_t(shape.bytes);
        // One arrival time: a slow machine's pause between two packets
        // must not read as the sender falling silent.
        const auto arrival = std::chrono::steady_clock::now();
        for (std::size_t p = 0; p < packets; ++p) {
            const std::vector<quint8> payload(sent.begin() + std::ptrdiff_t(p * packetBytes),
                                              sent.begin() + std::ptrdiff_t((p + 1) * packetBytes));
            ASSERT_EQ(receiver.unit->receiveDatagram(
                          rtpPacket(quint16(p), quint32(p * shape.framesPerPacket), 9, payload).data(),
                          12 + payload.size(), loopback(4000), arrival),
                      p > 0)
                << "the first waits for the second's step";
        }
        EXPECT_EQ(receiver.unit->jitterBuffer().depth(), depth);
        // The depth stays queued beyond the first block; the second block
        // plays it.
        const std::size_t total = packets * shape.framesPerPacket;
        int mismatches = 0;
        std::size_t played = 0;
        for (const std::size_t block : {total - depth, depth}) {
            ZEPAudioBufferList &out = receiver.render(quint32(block));
            for (std::size_t i = 0; i < block; ++i, ++played)
                for (quint32 c = 0; c < shape.channels; ++c)
                    mismatches += out.valueAtFrame(i, c)
                                  != pcmSample(sent.data() + (played * shape.channels + c) * std::size_t(shape.bytes),
                                               shape.bytes);
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 0u);
    }
}

// 1 ms packets and 10 ms blocks: packets arrive a little early or late
// around each block, and a depth of one packet absorbs that.
TEST(ZEPNetworkReceiveAudioUnit, ADepthShorterThanTheBlockPlaysWithoutUnderruns)
{
    Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 1}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    const std::vector<quint8> packet = pcmPayload(48, 2, 3, 1);
    quint16 sequence = 0;
    const auto arrival = std::chrono::steady_clock::now(); // one sender, never silent
    for (int block = 0; block < 40; ++block) {
        for (int p = 0; p < (block % 2 ? 11 : 9); ++p, ++sequence)
            receiver.unit->receiveDatagram(rtpPacket(sequence, quint32(sequence) * 48, 5, packet).data(),
                                           12 + packet.size(), loopback(4000), arrival);
        receiver.render(480);
    }
    EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 0u);
    EXPECT_GT(receiver.buffer->magnitude(), 0.0f);
}

// A locked sender holds the lock while it sends; silent for longer than the
// depth it has played out, and its return (after a pause, or restarted
// with a new SSRC, port and sequence once it has been silent for a
// second) is locked and played.
TEST(ZEPNetworkReceiveAudioUnit, ASenderSilentLongerThanTheDepthGivesSilenceAndIsPickedUpOnReturn)
{
    using namespace std::chrono_literals;
    const struct
    {
        const char *why;
        quint32 ssrc;
        quint16 port;
        quint16 sequence;
        std::chrono::nanoseconds pause;
    } returns[] = {{"the same sender, its sequence restarted lower", 1, 4000, 3, 2ms + 1us},
                   {"a restarted sender: new SSRC, port and sequence", 8, 4002, 40000,
                    ZEPNetworkReceiveAudioUnit::senderGone + 1us}};
    for (const auto &back : returns) {
        SCOPED_TRACE(back.why);
        Receiver receiver({{"encoding", "L16"}, {"jitterDepth", 2}}); // 96 frames
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        std::vector<quint8> frames;
        for (int i = 0; i < 48; ++i)
            frames.insert(frames.end(), {0x40, 0, 0xC0, 0});
        auto send = [&](quint32 ssrc, quint16 port, quint16 sequence, std::chrono::steady_clock::time_point at) {
            const std::vector<quint8> bytes = rtpPacket(sequence, quint32(sequence) * 48, ssrc, frames);
            return receiver.unit->receiveDatagram(bytes.data(), bytes.size(), loopback(port), at);
        };
        const auto start = std::chrono::steady_clock::now();
        for (quint16 i = 0; i < 4; ++i)
            ASSERT_EQ(send(1, 4000, quint16(100 + i), start + i * 1ms), i > 0);
        const auto last = start + 3ms;
        EXPECT_FALSE(send(2, 4001, 7, last + 2ms)) << "another sender within the depth";

        for (int i = 0; i < 2; ++i)
            receiver.render(96);
        EXPECT_GT(receiver.buffer->magnitude(), 0.0f);
        receiver.render(96);
        EXPECT_EQ(receiver.buffer->magnitude(), 0.0f) << "played out: silence";
        EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 1u);

        const auto later = last + back.pause;
        for (quint16 i = 0; i < 4; ++i)
            EXPECT_EQ(send(back.ssrc, back.port, quint16(back.sequence + i), later + i * 1ms), i > 0)
                << i << ": a new run is taken with its second packet in sequence";
        EXPECT_FALSE(send(2, 4001, 8, later + 4ms)) << "the returned sender holds the lock";
        receiver.render(96);
        EXPECT_EQ(receiver.buffer->valueAtFrame(0, 0), 0.5f) << "the return plays";
    }
}

// ffmpeg and GStreamer send a sox-made sine to a multicast group, 1 ms L24
// packets; what plays is the file, bit for bit.
TEST(ZEPNetworkReceiveAudioUnit, PlaysWhatFfmpegAndGStreamerSendToAGroup)
{
    MulticastLoopback network;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString raw = soxSine(folder, 0.5, 1000, 1500);
    const QByteArray reference = fileContents(raw);
    ASSERT_EQ(reference.size(), 24000 * 6);
    const QString group = QStringLiteral("239.69.1.1");
    const struct
    {
        const char *sender;
        const char *program;
        QStringList (*arguments)(const QString &, const QString &, quint16);
    } senders[] = {
        {"ffmpeg", "/usr/bin/ffmpeg", ffmpegToGroup},
        {"GStreamer", "/usr/bin/gst-launch-1.0", gstreamerToGroup},
    };
    for (const auto &sender : senders) {
        SCOPED_TRACE(sender.sender);
        // The whole half second stays queued: it is below twice the depth.
        Receiver receiver({{"address", group}, {"interface", network.joinInterface()}, {"jitterDepth", 300}});
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        ASSERT_TRUE(receiver.unit->isGroupMember());
        EXPECT_TRUE(MulticastLoopback::joinedGroups().contains(MulticastLoopback::kernelSpelling(group)));
        TestTool::run("/usr/bin/timeout",
                      QStringList{"60", sender.program} + sender.arguments(raw, group, receiver.unit->boundPort()));
        ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->jitterBuffer().queuedFrames() >= 24000u; }))
            << "queued " << receiver.unit->jitterBuffer().queuedFrames();
        EXPECT_EQ(mismatchesAgainst(receiver, reference, 24000), 0);
        EXPECT_GE(receiver.unit->packetsAccepted(), 500u) << "packets of 1 ms at most";
        EXPECT_EQ(receiver.unit->packetsRejected(), 0u);
    }
}

// GStreamer holds the lock on the group while ffmpeg sends another sine to
// it: none of ffmpeg's packets is taken, and what plays is GStreamer's
// sine, bit for bit.
TEST(ZEPNetworkReceiveAudioUnit, IgnoresASecondSenderToTheGroup)
{
    MulticastLoopback network;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Four seconds, so ffmpeg sends while GStreamer does even on a busy
    // machine; the buffer keeps the beginning (the writer drops what does
    // not fit) and the first render skips to the depth beyond its block.
    const QString locked = soxSine(folder, 4.0, 1000, 1500), intruder = soxSine(folder, 0.2, 440, 660);
    const QByteArray reference = fileContents(locked);
    const QString group = QStringLiteral("239.69.1.2");
    Receiver receiver({{"address", group}, {"interface", network.joinInterface()}, {"jitterDepth", 500}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    const quint16 port = receiver.unit->boundPort();

    // ffmpeg starts first and waits for its input, so it sends as soon as
    // it is fed, while GStreamer plays.
    PipeInput intruderInput(folder);
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    TestTool::start(ffmpeg, "/usr/bin/timeout",
                    QStringList{"60", "/usr/bin/ffmpeg"} + ffmpegToGroup(intruderInput.path(), group, port));
    ASSERT_TRUE(intruderInput.waitForReader()) << "ffmpeg did not open its input";
    QProcess gstreamer;
    TestTool::start(gstreamer, "/usr/bin/timeout",
                    QStringList{"60", "/usr/bin/gst-launch-1.0"} + gstreamerToGroup(locked, group, port));
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->packetsAccepted() > 0; }));
    ASSERT_TRUE(intruderInput.feed(fileContents(intruder)));
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->packetsRejected() > 0; }))
        << "no packet of ffmpeg's arrived";
    ASSERT_LT(receiver.unit->packetsAccepted(), 4000u) << "GStreamer had sent everything before ffmpeg sent";
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    ASSERT_TRUE(gstreamer.waitForFinished(60000));
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->packetsAccepted() == 4000u; }))
        << "accepted " << receiver.unit->packetsAccepted();
    EXPECT_GT(receiver.unit->packetsRejected(), 0u) << "ffmpeg's packets arrived and were refused";

    const ZEPRTPJitterBuffer &buffer = receiver.unit->jitterBuffer();
    ASSERT_EQ(buffer.queuedFrames(), buffer.capacity());
    const int kept = int(buffer.depth()) + 480;
    EXPECT_EQ(mismatchesAgainst(receiver, reference, kept, int(buffer.capacity()) - kept), 0);
    EXPECT_EQ(buffer.underruns(), 0u);
}

// A new group leaves the old one: the kernel no longer lists it and its
// datagrams stop arriving; a disposed unit leaves its group too.
TEST(ZEPNetworkReceiveAudioUnit, LeavesItsGroupWhenTheAddressChangesAndWhenDisposed)
{
    MulticastLoopback network;
    const QString first = QStringLiteral("239.69.1.3"), second = QStringLiteral("239.69.1.4");
    auto receiver = std::make_unique<Receiver>(
        QVariantMap{{"address", first}, {"interface", network.joinInterface()}, {"encoding", "L16"}});
    ASSERT_EQ(receiver->unit->initialize(), NoError);
    const quint16 port = receiver->unit->boundPort();
    // Packets of one frame, then of two, from one sender.
    const auto packet = [](quint16 sequence, quint32 timestamp, int frames) {
        std::vector<quint8> payload;
        for (int i = 0; i < frames; ++i)
            payload.insert(payload.end(), {0x40, 0, 0x40, 0});
        return rtpPacket(sequence, timestamp, 3, payload);
    };
    GroupSocket sender(network);
    sender.send(packet(1, 0, 1), first, port);
    sender.send(packet(2, 1, 1), first, port);
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver->unit->packetsAccepted() == 2; })) << "the first group plays";

    const QVariantMap moved{{"address", second}, {"port", port}};
    ASSERT_EQ(receiver->unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &moved,
                                          sizeof moved),
              NoError);
    EXPECT_FALSE(MulticastLoopback::joinedGroups().contains(MulticastLoopback::kernelSpelling(first)));
    EXPECT_TRUE(MulticastLoopback::joinedGroups().contains(MulticastLoopback::kernelSpelling(second)));

    // A member of the first group of our own sees its next packet (one
    // frame) delivered; had the unit still been a member, it would have
    // held it before the second group's two (two frames each), and played
    // it with them.
    GroupSocket witness(network, first, port);
    sender.send(packet(3, 2, 1), first, port);
    ASSERT_TRUE(witness.receivedOne());
    sender.send(packet(4, 3, 2), second, port);
    sender.send(packet(5, 5, 2), second, port);
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver->unit->packetsAccepted() >= 4; }));
    EXPECT_EQ(receiver->unit->jitterBuffer().queuedFrames(), 6u) << "a datagram of the left group arrived";
    EXPECT_EQ(receiver->unit->packetsRejected(), 0u);

    receiver.reset();
    EXPECT_FALSE(MulticastLoopback::joinedGroups().contains(MulticastLoopback::kernelSpelling(second)));
}

namespace {

// Peak and RMS (dBFS) of channel `channel` of what a receiver played.
struct PlayedLevel
{
    double peakSquare = 0, sumOfSquares = 0;
    std::size_t samples = 0;

    void add(const ZEPAudioBufferList &out, quint32 frames, quint32 channel)
    {
        for (quint32 i = 0; i < frames; ++i) {
            const double x = out.valueAtFrame(i, channel);
            peakSquare = std::max(peakSquare, x * x);
            sumOfSquares += x * x;
        }
        samples += frames;
    }
    double peak() const { return 10 * std::log10(peakSquare); }
    double rms() const { return 10 * std::log10(sumOfSquares / double(samples)); }
};

// A sender of a 1 kHz sine at -10 dBFS peak (-13 dBFS RMS) on every channel,
// one packet every millisecond of its own clock.
struct SineSender
{
    Receiver &receiver;
    quint32 ssrc;
    quint16 port;
    int bytes; // 2: L16, 3: L24
    std::size_t channels;
    std::size_t framesPerPacket;
    quint16 sequence = 1000;
    quint32 timestamp = 0x10000;
    quint64 frame = 0;
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();

    // Sends the next packet; whether it was played at once.
    bool send()
    {
        const std::vector<quint8> bytesSent =
            rtpPacket(sequence, timestamp, ssrc, RTPPackets::sinePayload(frame, framesPerPacket, channels, bytes));
        return sendAs(bytesSent);
    }
    bool sendAs(const std::vector<quint8> &datagram)
    {
        const bool played = receiver.unit->receiveDatagram(datagram.data(), datagram.size(), loopback(port), clock);
        skip();
        return played;
    }
    // The next packet is lost on the way.
    void skip()
    {
        ++sequence;
        timestamp += quint32(framesPerPacket);
        frame += framesPerPacket;
        clock += std::chrono::milliseconds(1);
    }
};

} // namespace

// An L16 stream read as L24 (PipeWire's RTP sink and GStreamer's rtpL16pay
// to the default encoding) would play as a tone an octave and a half up on
// the left and noise on the right: it is not played, and the unit says what
// arrives and what to choose. Once that is chosen, the tone plays at its
// level, from the next packet on.
TEST(ZEPNetworkReceiveAudioUnit, AStreamThatDisagreesWithTheEncodingIsNotPlayedAndSaysWhatToChoose)
{
    const struct
    {
        const char *why;
        const char *encoding;
        quint32 channels;
        int sentBytes;
        std::size_t sentChannels;
        std::size_t framesPerPacket;
        const char *told;
    } rows[] = {
        {"L16 stereo read as L24", "L24", 2, 2, 2, 48,
         "Packets of 48 frames by their timestamps, 32 as L24 stereo: the sender may send L16."},
        {"GStreamer's 1388-byte L16 payloads read as L24: not whole frames", "L24", 2, 2, 2, 347,
         "Packets of 347 frames by their timestamps, 1388 bytes, not whole frames as L24 stereo: the sender may "
         "send L16."},
        {"four channels read as two", "L16", 2, 2, 4, 48,
         "Packets of 48 frames by their timestamps, 96 as L16 stereo: the sender may send 4 channels."},
        {"L24 read as L16: the encoding before the channels", "L16", 2, 3, 2, 48,
         "Packets of 48 frames by their timestamps, 72 as L16 stereo: the sender may send L24."},
        {"L24 mono read as L16 stereo", "L16", 2, 3, 1, 48,
         "Packets of 48 frames by their timestamps, 36 as L16 stereo: the sender may send L24 mono."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.why);
        Receiver receiver({{"encoding", row.encoding}, {"numberOfChannels", row.channels}, {"jitterDepth", 1}});
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        SineSender sender{receiver, 7, 5000, row.sentBytes, row.sentChannels, row.framesPerPacket};
        for (int p = 0; p < 20; ++p) {
            if (p == 10)
                sender.skip(); // lost packets do not make the step agree
            EXPECT_FALSE(sender.send()) << p;
            receiver.render(quint32(row.framesPerPacket));
            EXPECT_EQ(receiver.buffer->magnitude(), 0.0f) << p << ": silence, not noise";
        }
        EXPECT_EQ(receiver.unit->packetsAccepted(), 0u);
        EXPECT_EQ(receiver.unit->packetsRejected(), 20u) << "the first held, then refused with the second";
        EXPECT_EQ(receiver.unit->mismatchText(), QString::fromUtf8(row.told));

        const QVariantMap chosen{{"encoding", row.sentBytes == 2 ? "L16" : "L24"},
                                 {"numberOfChannels", quint32(row.sentChannels)}};
        ASSERT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &chosen,
                                             sizeof chosen),
                  NoError);
        EXPECT_EQ(receiver.unit->mismatchText(), QString()) << "told under the encoding left";
        PlayedLevel level;
        for (int p = 0; p < 40; ++p) {
            EXPECT_TRUE(sender.send()) << p;
            receiver.render(quint32(row.framesPerPacket));
            if (p >= 2) // once the depth is queued
                level.add(*receiver.buffer, quint32(row.framesPerPacket), 0);
        }
        EXPECT_NEAR(level.peak(), -10.0, 0.05);
        EXPECT_NEAR(level.rms(), -13.0, 0.05);
        EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 0u);
        EXPECT_EQ(receiver.unit->mismatchText(), QString());
    }
}

// Lost packets make a step of several packets' worth: it agrees when the
// sequence numbers moved as many, and a stream whose packets vary in size
// (ffmpeg's) keeps playing across a loss it cannot judge.
TEST(ZEPNetworkReceiveAudioUnit, AStepAcrossLostPacketsIsJudgedByTheSequenceGap)
{
    Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 1}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    const auto arrival = std::chrono::steady_clock::now();
    const auto send = [&](quint16 sequence, quint32 timestamp, std::size_t frames) {
        const std::vector<quint8> bytes = rtpPacket(sequence, timestamp, 3, pcmPayload(frames, 2, 3, sequence));
        return receiver.unit->receiveDatagram(bytes.data(), bytes.size(), loopback(4000), arrival);
    };
    EXPECT_FALSE(send(1, 0, 48));
    EXPECT_TRUE(send(2, 48, 48));
    EXPECT_FALSE(send(5, 192, 48)) << "two lost, 48 frames each: held until its next";
    EXPECT_TRUE(send(6, 240, 20)) << "a shorter packet";
    EXPECT_FALSE(send(9, 300, 48)) << "lost ones of other sizes";
    EXPECT_TRUE(send(10, 348, 48)) << "the verdict before stands";
    EXPECT_EQ(receiver.unit->jitterBuffer().queuedFrames(), 48u + 48 + 96 + 48 + 20 + 40 + 48 + 48);
    EXPECT_EQ(receiver.unit->mismatchText(), QString());
}

// Packets with the sender's own SSRC and address but a sequence 30,000
// ahead and a timestamp half the clock ahead, sent between its own, with
// datagrams of other senders, even two forged in sequence, do not take the
// stream: what plays is still the sender's tone. A real restart of the
// sender (a new run of sequence numbers far from the old one, after it
// fell silent) is taken after two packets in sequence.
TEST(ZEPNetworkReceiveAudioUnit, AForgedJumpDoesNotTakeTheStreamButARestartIsTaken)
{
    Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 5}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    SineSender sender{receiver, 0x5EED, 5000, 3, 2, 48};
    const std::vector<quint8> fullScale(48 * 2 * 3, 0x7F);
    const auto forged = [&](int ahead) {
        const std::vector<quint8> bytes =
            rtpPacket(quint16(sender.sequence + 30000 + ahead), sender.timestamp + 0x80000000u + quint32(ahead * 48),
                      sender.ssrc, fullScale);
        return receiver.unit->receiveDatagram(bytes.data(), bytes.size(), loopback(sender.port), sender.clock);
    };
    const auto other = [&](quint16 port) {
        const std::vector<quint8> bytes = rtpPacket(sender.sequence, sender.timestamp, 99, fullScale);
        return receiver.unit->receiveDatagram(bytes.data(), bytes.size(), loopback(port), sender.clock);
    };
    PlayedLevel level;
    for (int p = 0; p < 400; ++p) {
        sender.send();
        if (p < 3)
            continue; // once the sender is locked
        EXPECT_FALSE(forged(0)) << p;
        if (p % 3 == 0) {
            EXPECT_FALSE(forged(1)) << p << ": the next of the forged run";
        }
        if (p % 5 == 0) {
            EXPECT_FALSE(other(quint16(6000 + p))) << p;
        }
        receiver.render(48);
        if (p >= 10)
            level.add(*receiver.buffer, 48, 0);
    }
    EXPECT_NEAR(level.peak(), -10.0, 0.05);
    EXPECT_NEAR(level.rms(), -13.0, 0.05);
    EXPECT_EQ(receiver.unit->packetsAccepted(), 400u);

    // Restarted far away: a new run, while the old one may be alive and
    // once it has been silent for a second.
    sender.sequence = quint16(sender.sequence + 20000);
    sender.timestamp = 123456;
    EXPECT_FALSE(sender.send()) << "the old run may still be alive";
    EXPECT_FALSE(sender.send()) << "in sequence, but the old run was heard within the second";
    sender.clock += ZEPNetworkReceiveAudioUnit::senderGone;
    EXPECT_TRUE(sender.send()) << "the old run fell silent: the new one, in sequence, is taken";
    PlayedLevel restarted;
    for (int p = 0; p < 40; ++p) {
        EXPECT_TRUE(sender.send());
        receiver.render(48);
        restarted.add(*receiver.buffer, 48, 0);
    }
    EXPECT_NEAR(restarted.peak(), -10.0, 0.05);
}

// Datagrams of every kind, most not RTP, some RTP of other senders (from
// the sender's own address too), never unlock the sender, not even while
// it pauses for longer than the depth: it goes on where it left off, and
// only its packets are played.
TEST(ZEPNetworkReceiveAudioUnit, RandomDatagramsNeverUnlockTheSender)
{
    Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 2}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    SineSender sender{receiver, 0xA0A0, 5000, 3, 2, 48};
    std::mt19937 random(20261217);
    std::vector<quint8> bytes;
    const auto flood = [&](int count) {
        for (int n = 0; n < count; ++n) {
            bytes.resize(random() % 300);
            for (quint8 &byte : bytes)
                byte = quint8(random());
            if (bytes.size() > 12 && n % 2) {
                bytes[0] = 0x80; // version 2, no CSRC, extension or padding
                bytes[1] = quint8(96 + random() % 32);
            }
            const quint16 port = n % 4 == 0 ? sender.port : quint16(1024 + random() % 60000);
            EXPECT_FALSE(receiver.unit->receiveDatagram(bytes.data(), bytes.size(), loopback(port), sender.clock));
        }
    };
    PlayedLevel level;
    quint64 sent = 0;
    PlayedLevel resumed;
    for (int p = 0; p < 300; ++p) {
        if (p == 150) {
            sender.clock += std::chrono::milliseconds(10); // paused for five times the depth
            flood(2000);
        }
        EXPECT_EQ(sender.send(), p > 0) << p;
        ++sent;
        if (p > 0) // once the sender is locked
            flood(40);
        receiver.render(48);
        if (p >= 5 && p < 150)
            level.add(*receiver.buffer, 48, 1);
        if (p >= 155)
            resumed.add(*receiver.buffer, 48, 1);
    }
    EXPECT_EQ(receiver.unit->packetsAccepted(), sent);
    EXPECT_GT(receiver.unit->packetsRejected(), 299u * 40);
    EXPECT_NEAR(level.peak(), -10.0, 0.05);
    EXPECT_NEAR(level.rms(), -13.0, 0.05);
    EXPECT_NEAR(resumed.peak(), -10.0, 0.05) << "the sender's packets after its pause, nothing else";
    EXPECT_NEAR(resumed.rms(), -13.0, 0.05);
}

// The log tells a disagreement with the encoding once, when it begins, and
// runs of refused datagrams and of underruns once per stretch, when it is
// over; the looks are driven by hand with the time between them.
TEST(ZEPNetworkReceiveAudioUnit, TheLogTellsADisagreementOnceAndRunsOfTroubleOncePerStretch)
{
    using namespace std::chrono_literals;
    Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 1}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    WarningLog log;
    ZEPNetworkReceiveLog receiveLog(*receiver.unit, std::chrono::hours(1));
    SineSender sender{receiver, 7, 5000, 2, 2, 48};
    const auto told = [&log](const char *start) { return log.lines().filter(QLatin1String(start)); };
    for (int look = 0; look < 3; ++look) {
        for (int p = 0; p < 100; ++p)
            sender.send();
        receiveLog.look(100ms);
    }
    ASSERT_EQ(told("Network input: ").size(), 1) << log.text().toStdString();
    EXPECT_EQ(told("Network input: ").value(0),
              "Network input: Packets of 48 frames by their timestamps, 32 as L24 stereo: the sender may send L16.");
    EXPECT_EQ(told("Network input refused").size(), 0) << "the stretch goes on";
    for (int look = 0; look < 11; ++look)
        receiveLog.look(100ms);
    ASSERT_EQ(told("Network input refused").size(), 1) << log.text().toStdString();
    EXPECT_TRUE(told("Network input refused").value(0).startsWith("Network input refused 300 datagrams over 0.30 s"));

    // Chosen right, it plays; the sender stops twice, a second apart.
    const QVariantMap chosen{{"encoding", "L16"}};
    ASSERT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &chosen,
                                         sizeof chosen),
              NoError);
    for (int stop = 0; stop < 2; ++stop) {
        for (int p = 0; p < 1100; ++p) {
            sender.send();
            receiver.render(48);
        }
        receiver.render(2 * 48 + 24); // runs dry 24 frames short of the two packets kept
        receiveLog.look(100ms);
    }
    for (int block = 0; block < 100; ++block)
        receiver.render(480); // nothing arrives: a second of waiting ends the stretch
    receiveLog.look(100ms);
    EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 2u);
    const QStringList dry = told("Network input ran dry");
    ASSERT_EQ(dry.size(), 2) << log.text().toStdString();
    EXPECT_EQ(dry.value(0), "Network input ran dry: 120 frames (2.5 ms) played as silence over 0.00 s; the jitter "
                            "buffer is 2 ms")
        << "24 short, then two blocks waiting for the depth in use: two packets, more than the 1 ms chosen";
    EXPECT_EQ(dry.value(1), "Network input ran dry: 24 frames (0.5 ms) played as silence over 0.00 s; the jitter "
                            "buffer is 2 ms")
        << "then nothing arrived: not counted";
    EXPECT_EQ(told("Network input: ").size(), 1) << "agreeing now, nothing more to tell";
}

// GStreamer's rtpL16pay (the payloader PipeWire users meet too) to a unit
// left at L24: its 1388-byte payloads are no whole L24 stereo frames. None
// plays, the unit says to choose L16, and with L16 chosen the next stream
// plays (a new sender: once the first has been silent for a second).
TEST(ZEPNetworkReceiveAudioUnit, GStreamersL16ToAnL24UnitIsToldAndNotPlayed)
{
    Receiver receiver({{"encoding", "L24"}}); // nothing is rendered: whatever plays stays queued
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    // `buffers` of 1024 frames, in real time.
    const auto send = [&](int buffers) {
        const QStringList arguments =
            QStringLiteral("-q audiotestsrc num-buffers=%1 samplesperbuffer=1024 volume=0.3 ! "
                           "audio/x-raw,format=S16BE,rate=48000,channels=2 ! rtpL16pay ! udpsink host=127.0.0.1 "
                           "port=%2")
                .arg(buffers)
                .arg(receiver.unit->boundPort())
                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        TestTool::run("/usr/bin/timeout", QStringList{"60", "/usr/bin/gst-launch-1.0"} + arguments);
    };
    send(40);
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->packetsRejected() >= 50u; }))
        << "refused " << receiver.unit->packetsRejected();
    EXPECT_EQ(receiver.unit->packetsAccepted(), 0u);
    EXPECT_EQ(receiver.unit->jitterBuffer().queuedFrames(), 0u);
    EXPECT_EQ(receiver.unit->mismatchText(), "Packets of 347 frames by their timestamps, 1388 bytes, not whole frames "
                                             "as L24 stereo: the sender may send L16.");

    const QVariantMap chosen{{"encoding", "L16"}};
    ASSERT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &chosen,
                                         sizeof chosen),
              NoError);
    send(120); // 2.6 s: 40 buffers and more after the first sender's second
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver.unit->jitterBuffer().queuedFrames() >= 347u * 40; }))
        << "queued " << receiver.unit->jitterBuffer().queuedFrames();
    EXPECT_EQ(receiver.unit->mismatchText(), QString());
}

// A sender's tone with packets forged with its SSRC and address between its
// own, numbered 2 to 2,999 past its newest, full of silence: the tone plays
// at its level throughout, every real packet is played, none forged.
TEST(ZEPNetworkReceiveAudioUnit, ForgedSilenceBetweenTheSendersPacketsDoesNotReplaceItsTone)
{
    for (const int ahead : {2, 3, 48, 1000, 2999}) {
        SCOPED_TRACE(ahead);
        Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 5}});
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        SineSender sender{receiver, 0x5EED, 5000, 3, 2, 48};
        const std::vector<quint8> silence(48 * 2 * 3, 0);
        PlayedLevel level;
        for (int p = 0; p < 400; ++p) {
            sender.send();
            if (p < 2)
                continue; // once the sender is locked
            const std::vector<quint8> forged = rtpPacket(quint16(sender.sequence - 1 + ahead),
                                                         sender.timestamp + quint32(ahead - 1) * 48, 0x5EED, silence);
            EXPECT_FALSE(receiver.unit->receiveDatagram(forged.data(), forged.size(), loopback(5000), sender.clock));
            receiver.render(48);
            if (p >= 10)
                level.add(*receiver.buffer, 48, 0);
        }
        EXPECT_NEAR(level.peak(), -10.0, 0.05);
        EXPECT_NEAR(level.rms(), -13.0, 0.05);
        EXPECT_EQ(receiver.unit->packetsAccepted(), 400u);
        EXPECT_EQ(receiver.unit->packetsRejected(), 397u) << "every forged one but the last, still held";
    }
}

// Full-scale noise from another SSRC and port, in sequence, fills every
// pause of a sender of a tone longer than the jitter buffer (and shorter
// than a second): the noise never plays, the tone goes on after each pause.
TEST(ZEPNetworkReceiveAudioUnit, AFloodDuringTheSendersPausesNeverPlays)
{
    using namespace std::chrono_literals;
    Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 5}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    SineSender sender{receiver, 1, 5000, 3, 2, 48};
    SineSender flood{receiver, 2, 6000, 3, 2, 48};
    const std::vector<quint8> noise = pcmPayload(48, 2, 3, 99);
    double loudest = 0;
    quint64 sent = 0;
    for (const auto pause : {8ms, 20ms, 80ms, 300ms, 900ms}) {
        SCOPED_TRACE(pause.count());
        for (int p = 0; p < 50; ++p, ++sent) {
            sender.send();
            receiver.render(48);
        }
        // The sender pauses; the flood sends four packets a millisecond.
        for (flood.clock = sender.clock; flood.clock < sender.clock + pause;) {
            EXPECT_FALSE(flood.sendAs(rtpPacket(flood.sequence, flood.timestamp, flood.ssrc, noise)));
            flood.clock -= 750us;
            receiver.render(12);
            loudest = std::max(loudest, double(receiver.buffer->magnitude()));
        }
        sender.clock += pause;
    }
    EXPECT_LT(20 * std::log10(loudest), -9.9) << "nothing louder than the tone";
    EXPECT_EQ(receiver.unit->packetsAccepted(), sent);
}

// A sender whose capture skipped: its timestamp jumps by up to 4,048
// frames while its sequence number steps by one. Every packet plays, the
// skipped frames as silence, nothing is refused and no advice is given.
TEST(ZEPNetworkReceiveAudioUnit, ATimestampJumpIsAGapInTheSendersAudio)
{
    for (const quint32 jump : {1u, 24u, 960u, 4048u}) {
        SCOPED_TRACE(jump);
        // Two thirds of what arrives: played whole, none of it dropped.
        Receiver receiver({{"encoding", "L16"}, {"jitterDepth", (6 * 48 + jump) * 2 / 3 / 48}});
        ASSERT_EQ(receiver.unit->initialize(), NoError);
        // 48 frames of 0.5 a packet.
        std::vector<quint8> frames;
        for (int i = 0; i < 48; ++i)
            frames.insert(frames.end(), {0x40, 0, 0x40, 0});
        const auto arrival = std::chrono::steady_clock::now();
        quint32 timestamp = 1000;
        for (quint16 sequence = 1; sequence <= 6; ++sequence) {
            if (sequence == 4)
                timestamp += jump;
            const std::vector<quint8> bytes = rtpPacket(sequence, timestamp, 3, frames);
            EXPECT_EQ(receiver.unit->receiveDatagram(bytes.data(), bytes.size(), loopback(4000), arrival), sequence > 1)
                << sequence;
            timestamp += 48;
        }
        EXPECT_EQ(receiver.unit->packetsRejected(), 0u);
        EXPECT_EQ(receiver.unit->packetsAccepted(), 6u);
        EXPECT_EQ(receiver.unit->mismatchText(), QString());
        ASSERT_EQ(receiver.unit->jitterBuffer().queuedFrames(), 6 * 48 + jump);
        // Sound, the skipped frames' silence, sound.
        for (quint32 start = 0; start < 6 * 48 + jump - 48; start += 48) {
            ZEPAudioBufferList &out = receiver.render(48);
            for (quint32 i = 0; i < 48; ++i)
                ASSERT_EQ(out.valueAtFrame(i, 0), start + i >= 3 * 48 && start + i < 3 * 48 + jump ? 0.0f : 0.5f)
                    << start + i;
        }
    }
}

// An L16 stream read as L24 whose packets vary in size (GStreamer's 347,
// 347 and 330 frames) is told once, however long it goes on; the same
// stream with timestamp jumps here and there, read right, is never told.
// Read wrongly again after it agreed, it is told again.
TEST(ZEPNetworkReceiveAudioUnit, APersistentDisagreementIsToldOnceAStretchAndJumpsNever)
{
    using namespace std::chrono_literals;
    Receiver receiver({{"encoding", "L24"}, {"jitterDepth", 1}});
    ASSERT_EQ(receiver.unit->initialize(), NoError);
    WarningLog log;
    ZEPNetworkReceiveLog receiveLog(*receiver.unit, std::chrono::hours(1));
    SineSender sender{receiver, 7, 5000, 2, 2, 347};
    const auto stream = [&](int seconds, bool jumps) {
        for (int look = 0; look < seconds; ++look) {
            for (int p = 0; p < 120; ++p) {
                sender.framesPerPacket = p % 3 == 2 ? 330 : 347;
                if (jumps && p % 7 == 3)
                    sender.timestamp += quint32(24 * (p % 5 + 1)); // skipped input
                sender.send();
            }
            receiveLog.look(1s);
        }
    };
    const auto told = [&log] { return log.lines().filter(QLatin1String("Network input: ")); };
    stream(21, false);
    EXPECT_EQ(told().size(), 1) << log.text().toStdString();
    EXPECT_EQ(receiver.unit->packetsAccepted(), 0u);

    const auto choose = [&](const char *encoding) {
        const QVariantMap chosen{{"encoding", encoding}};
        ASSERT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &chosen,
                                             sizeof chosen),
                  NoError);
    };
    choose("L16");
    const quint64 refused = receiver.unit->packetsRejected();
    stream(10, true);
    EXPECT_EQ(told().size(), 1) << log.text().toStdString();
    EXPECT_EQ(receiver.unit->packetsRejected(), refused) << "every packet played, the jumps as gaps";

    choose("L24");
    stream(5, false);
    EXPECT_EQ(told().size(), 2) << log.text().toStdString();
}
