#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/TestTool.h"

#include "platform/ZEPAudioComponent.h"
#include "platform/ZEPNetworkReceiveAudioUnit.h"
#include "platform/ZEPRTPPacket.h"
#include "shared/ZEPAudioBufferList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <netinet/in.h>

#include <algorithm>
#include <random>
#include <vector>

int ZEPRTPPacketFuzzOneInput(const std::uint8_t *data, std::size_t size);

using namespace ZEPAudioUnit;
using Fault = ZEPRTPPacket::Fault;

namespace {

// An RTP datagram: version 2, the given fields, then `payload`.
std::vector<quint8> rtpPacket(quint16 sequence, quint32 timestamp, quint32 ssrc, std::vector<quint8> payload,
                              quint8 payloadType = 96)
{
    std::vector<quint8> bytes{0x80, payloadType, quint8(sequence >> 8), quint8(sequence),
                              quint8(timestamp >> 24), quint8(timestamp >> 16), quint8(timestamp >> 8), quint8(timestamp),
                              quint8(ssrc >> 24), quint8(ssrc >> 16), quint8(ssrc >> 8), quint8(ssrc)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

sockaddr_storage loopback(quint16 port)
{
    sockaddr_storage address{};
    auto &v4 = reinterpret_cast<sockaddr_in &>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A network-receive unit set to 48 kHz stereo output, ready to initialise.
struct Receiver {
    std::unique_ptr<ZEPAudioComponentInstance> instance;
    ZEPNetworkReceiveAudioUnit *unit = nullptr;
    std::shared_ptr<ZEPAudioBufferList> buffer = ZEPAudioBufferList::create(2, 512);

    explicit Receiver(const QVariantMap &configuration)
    {
        const ZEPAudioComponent *component = ZEPAudioComponent::findNext(
            nullptr, {TypeGenerator, ZEPFourCharCode("nrcv"), ManufacturerBuiltIn, 0, 0});
        if (!component || component->instanceNew(instance) != NoError)
            return;
        unit = static_cast<ZEPNetworkReceiveAudioUnit *>(instance.get());
        const auto format = ZEPCanonicalStreamFormat(48000, 2, FormatFlagIsFloat | FormatFlagIsPacked | FormatFlagIsNonInterleaved);
        unit->setProperty(StreamFormatProperty, OutputScope, 0, &format, sizeof format);
        const quint32 frames = 512;
        unit->setProperty(MaximumFramesPerSliceProperty, GlobalScope, 0, &frames, sizeof frames);
        QVariantMap all{{"address", "127.0.0.1"}, {"port", 0}};
        all.insert(configuration);
        unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &all, sizeof all);
    }
    ZEPAudioBufferList &render(quint32 frames)
    {
        buffer->setFrames(frames);
        ZEPAudioTimeStamp stamp;
        unit->render(nullptr, &stamp, 0, frames, buffer->audioBufferList());
        return *buffer;
    }
};

// A big-endian signed sample of `bytes` bytes (2 or 3) as the unit plays it.
float pcmSample(const quint8 *p, int bytes)
{
    return bytes == 2 ? float(qint16(quint16(p[0] << 8 | p[1]))) / 32768.0f
                      : float(qint32(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8) >> 8) / 8388608.0f;
}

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
    const struct {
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
    auto send = [&](const std::vector<quint8> &bytes, const sockaddr_storage &from) {
        return receiver.unit->receiveDatagram(bytes.data(), bytes.size(), from);
    };
    // 24 stereo frames per packet: left 0x4000 (0.5), right 0xC000 (-0.5).
    std::vector<quint8> frames;
    for (int i = 0; i < 24; ++i)
        frames.insert(frames.end(), {0x40, 0, 0xC0, 0});
    EXPECT_TRUE(send(rtpPacket(10, 100, 1, frames), first));
    EXPECT_FALSE(send(rtpPacket(11, 124, 2, frames), first)) << "another SSRC";
    EXPECT_FALSE(send(rtpPacket(11, 124, 1, frames), second)) << "another address";
    EXPECT_FALSE(send(rtpPacket(10, 100, 1, frames), first)) << "repeated";
    EXPECT_TRUE(send(rtpPacket(12, 148, 1, frames), first)) << "one lost before it";
    EXPECT_FALSE(send(rtpPacket(13, 172, 1, frames, 10), first)) << "static L16 at 44.1 kHz into 48 kHz";
    EXPECT_FALSE(send(rtpPacket(13, 172, 1, {0x40, 0, 0xC0}), first)) << "half a frame";
    EXPECT_FALSE(send(rtpPacket(13, 172, 1, frames, 50), first)) << "unassigned payload type";
    EXPECT_EQ(receiver.unit->jitterBuffer().queuedFrames(), 72u);

    // 48 frames (1 ms) are the depth, so the 72 play: sound, silence, sound.
    ZEPAudioBufferList &out = receiver.render(72);
    for (int i = 0; i < 72; ++i) {
        const float left = i >= 24 && i < 48 ? 0.0f : 0.5f;
        EXPECT_EQ(out.valueAtFrame(i, 0), left) << i;
        EXPECT_EQ(out.valueAtFrame(i, 1), -left) << i;
    }
    receiver.render(8);
    EXPECT_EQ(receiver.unit->jitterBuffer().underruns(), 1u);
    EXPECT_EQ(receiver.buffer->magnitude(), 0.0f);
    receiver.unit->uninitialize();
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
    for (const QVariantMap &bad : {QVariantMap{{"port", 70000}}, QVariantMap{{"numberOfChannels", 0}},
                                   QVariantMap{{"jitterDepth", 501}}, QVariantMap{{"encoding", "L20"}},
                                   QVariantMap{{"address", "localhost; rm"}}, QVariantMap{{"port", 9}, {"encoding", "x"}}}) {
        EXPECT_EQ(receiver.unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &bad,
                                             sizeof bad),
                  InvalidPropertyValue);
    }
    QVariantMap configuration;
    quint32 size = sizeof configuration;
    receiver.unit->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration, &size);
    EXPECT_EQ(configuration.value("port").toInt(), 0);
    EXPECT_EQ(configuration.value("encoding").toString(), "L24");
    ZEPAudioUnitViewFactory factory;
    size = sizeof factory;
    EXPECT_EQ(receiver.unit->getProperty(ConfigurationViewProperty, GlobalScope, 0, &factory, &size), NoError);
    EXPECT_NE(factory.makeView, nullptr);
}

// ffmpeg sends a 1 kHz sine over RTP on loopback; what plays must be
// exactly ffmpeg's own samples in that encoding.
TEST(ZEPNetworkReceiveAudioUnit, PlaysWhatFfmpegSendsInL16AndL24)
{
    const struct {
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
        const QStringList source{"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=1000:sample_rate=48000:duration=0.4", "-ac", "2"};
        TestTool::run("/usr/bin/ffmpeg", source + QStringList{"-c:a", c.codec, "-f", "rtp",
                                                              QStringLiteral("rtp://127.0.0.1:%1").arg(port)});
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
        receiver.unit->uninitialize();
    }
}

// GStreamer as a second sender: what plays, from the first sound on, is
// exactly what the same audiotestsrc pipeline writes to a file.
TEST(ZEPNetworkReceiveAudioUnit, PlaysWhatGStreamerSendsInL16AndL24)
{
    const struct {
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
        launch(source + QStringLiteral("%1 ! udpsink host=127.0.0.1 port=%2").arg(QLatin1String(c.payloader)).arg(port));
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
            return std::size_t(std::find_if(samples.begin(), samples.end(), [](float x) { return x != 0; }) - samples.begin())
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
        receiver.unit->uninitialize();
    }
}
