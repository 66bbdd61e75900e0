#include "stream/BusMergerAudioProcessor.h"
#include "stream/BusMergerInputAudioBus.h"
#include "stream/NetworkAudioGenerator.h"
#include "stream/NetworkAudioGeneratorEditor.h"

#include "support/StreamTestSupport.h"

#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/GraphDescriptions.h"
#include "support/HeldUDPPort.h"
#include "support/OfflineHeads.h"
#include "support/TestProcessors.h"
#include "support/TestTool.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"
#include "units/APLAudioUnitAudioProcessor.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ZEPAudioUnit;

namespace {

// Receives on a free loopback port, with room for half a second queued.
const QVariantMap loopbackConfiguration{
    {"address", "127.0.0.1"}, {"port", 0}, {"jitterDepth", 300}, {"encoding", "L16"}};

// A render head of 1 + `networkChannels` channels at `sampleRate` pulling a
// merger whose bus 0 carries a constant generator (value 0.5) and bus 1
// the network source "network".
std::shared_ptr<ZEPAudioStream> mergedNetworkGraph(double sampleRate, quint64 networkChannels)
{
    const QVariantList processors{
        processorEntry("OfflineRenderHead", "out",
                       {{"isRenderHead", true},
                        {"sampleRate", sampleRate},
                        {"numberOfChannels", 1 + networkChannels},
                        {"maxFrames", 512}}),
        processorEntry("BusMergerAudioProcessor", "merger", {{"inputBuses", busEntries({"device", "net"})}}),
        processorEntry("ConstantGenerator", "device", {{"value", 0.5}}),
        processorEntry("NetworkAudioGenerator", "network", {{"configuration", loopbackConfiguration}}),
    };
    const QVariantList connections{connectionEntry("mergerOutput", "merger", "out"),
                                   connectionEntry("deviceOutput", "device", "device"),
                                   connectionEntry("networkOutput", "network", "net")};
    auto stream = streamOrFailure({{"processors", processors}, {"connections", connections}});
    if (!stream)
        return nullptr;
    auto *merger = static_cast<BusMergerAudioProcessor *>(stream->processorWithIdentifier("merger"));
    merger->mergerBusAtIndex(0)->setNumberOfChannels(1);
    merger->mergerBusAtIndex(1)->setNumberOfChannels(networkChannels);
    return stream;
}

ZEPNetworkReceiveAudioUnit &receiver(const ZEPAudioStream &stream)
{
    auto *network = static_cast<NetworkAudioGenerator *>(stream.processorWithIdentifier("network"));
    return static_cast<ZEPNetworkReceiveAudioUnit &>(*network->audioUnit());
}

QVariantMap unitConfiguration(const NetworkAudioGenerator &generator)
{
    QVariantMap configuration;
    quint32 size = sizeof configuration;
    EXPECT_EQ(generator.audioUnit()->getProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0,
                                                 &configuration, &size),
              0);
    return configuration;
}

} // namespace

TEST(NetworkAudioGenerator, HostsTheNetworkReceiveUnitWithItsOwnClock)
{
    auto generator = ZEPAudioProcessor::make<NetworkAudioGenerator>();
    ASSERT_TRUE(generator);
    ASSERT_TRUE(generator->audioUnit());
    const ZEPAudioComponentDescription &description = generator->audioUnit()->component().description();
    EXPECT_EQ(description.componentType, ZEPFourCharCode("augn"));
    EXPECT_EQ(description.componentSubType, ZEPFourCharCode("nrcv"));
    EXPECT_EQ(description.componentManufacturer, ZEPFourCharCode("appl"));
    EXPECT_EQ(generator->numberOfInputBuses(), 0u);
    EXPECT_EQ(generator->numberOfOutputBuses(), 1u);
    EXPECT_EQ(generator->audioUnitTimeStamp().mFlags, SampleTimeValid);
    EXPECT_EQ(generator->audioUnitTimeStamp().mSampleTime, 0);

    // No format from the stream yet: nothing to configure, nothing fails.
    EXPECT_TRUE(generator->initializeForRender());
    EXPECT_FALSE(generator->audioUnit()->isInitialized());
    EXPECT_TRUE(generator->uninitialize());
}

TEST(NetworkAudioGenerator, FormatTheUnitRefusesFailsTheBuildAndLeavesItUninitialised)
{
    auto generator = ZEPAudioProcessor::make<NetworkAudioGenerator>();
    ASSERT_TRUE(generator);
    generator->setIdentifier("network");
    ASSERT_TRUE(generator->setSettings({{"configuration", loopbackConfiguration}}));
    ZEPAudioConnection output;
    output.setSampleRate(48000);
    output.setNumberOfChannels(0); // a rate without channels
    output.setMaxFrames(512);
    ZEPAudioStream::connectOutputBus(generator->outputBus(), &output);
    ZEPErrorRef error;
    EXPECT_FALSE(generator->initializeForRender(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<APLAudioUnitAudioProcessorError>());
    EXPECT_NE(error->code(), 0);
    EXPECT_TRUE(error->description().startsWith("Setting the output format of network"))
        << error->description().toStdString();
    EXPECT_FALSE(generator->audioUnit()->isInitialized());

    output.setNumberOfChannels(2);
    ASSERT_TRUE(generator->initializeForRender(&error));
    EXPECT_TRUE(generator->audioUnit()->isInitialized());
    EXPECT_EQ(generator->audioUnit()->outputFormat().mChannelsPerFrame, 2u);
    EXPECT_EQ(generator->audioUnit()->outputFormat().mSampleRate, 48000);
    EXPECT_EQ(generator->audioUnit()->maximumFramesPerSlice(), 512u);

    // A block the unit was not configured for plays silence, not what the
    // buffer held.
    auto large = ZEPAudioBufferList::create(2, 1024);
    for (quint64 c = 0; c < 2; ++c)
        std::fill_n(large->channel(c), 1024, 1.0f);
    ZEPAudioStreamRenderInfo info;
    generator->render(*large, *generator->outputBus(), info);
    EXPECT_EQ(std::count(large->channel(0), large->channel(0) + 1024, 0.0f), 1024);
    EXPECT_EQ(std::count(large->channel(1), large->channel(1) + 1024, 0.0f), 1024);
    EXPECT_TRUE(generator->uninitialize());
    EXPECT_FALSE(generator->audioUnit()->isInitialized());
    ZEPAudioStream::disconnectOutputBus(generator->outputBus());
}

// ffmpeg sends a 1 kHz sine (44.1 kHz mono L16, the static payload type)
// over RTP on loopback; the merged buffer carries exactly ffmpeg's samples
// in the network channel, and the device channel keeps its place.
TEST(NetworkAudioGenerator, RendersWhatFfmpegSendsIntoTheMergedBuffer)
{
    auto stream = mergedNetworkGraph(44100, 1);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->initialize());
    ASSERT_TRUE(stream->start());
    const quint16 port = receiver(*stream).boundPort();
    ASSERT_NE(port, 0);
    const QStringList source{"-hide_banner", "-loglevel",           "error", "-f", "lavfi",
                             "-i",           "sine=frequency=1000", "-t",    "0.5"};
    TestTool::run("/usr/bin/ffmpeg",
                  source
                      + QStringList{"-c:a", "pcm_s16be", "-f", "rtp", QStringLiteral("rtp://127.0.0.1:%1").arg(port)});
    const QByteArray reference = TestTool::run("/usr/bin/ffmpeg", source + QStringList{"-f", "s16be", "-"});
    const int frames = int(reference.size() / 2);
    ASSERT_EQ(frames, 22050);
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver(*stream).jitterBuffer().queuedFrames() >= quint32(frames); }))
        << "queued " << receiver(*stream).jitterBuffer().queuedFrames();

    const auto *bytes = reinterpret_cast<const quint8 *>(reference.constData());
    int mismatches = 0;
    int deviceMismatches = 0;
    float peak = 0;
    for (int start = 0; start + 441 <= frames; start += 441) {
        ZEPAudioBufferList &out = offlineHead(*stream).renderBlock(441);
        for (int i = 0; i < 441; ++i) {
            const quint8 *p = bytes + std::size_t(start + i) * 2;
            const float expected = float(qint16(quint16(p[0] << 8 | p[1]))) / 32768.0f;
            mismatches += out.channel(1)[i] != expected;
            deviceMismatches += out.channel(0)[i] != 0.5f;
            peak = std::max(peak, std::abs(out.channel(1)[i]));
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(deviceMismatches, 0);
    EXPECT_NEAR(peak, 0.125f, 0.001f) << "ffmpeg's sine source plays at 1/8 of full scale";
    auto *network = static_cast<NetworkAudioGenerator *>(stream->processorWithIdentifier("network"));
    // NOLINTNEXTLINE(bugprone-integer-division): whole packets of 441 frames
    EXPECT_EQ(network->audioUnitTimeStamp().mSampleTime, double(frames / 441 * 441));
    EXPECT_TRUE(stream->stop());
    EXPECT_TRUE(stream->uninitialize());
    EXPECT_FALSE(network->audioUnit()->isInitialized());
}

// A small in-test sender: RTP L16 stereo packets (dynamic type 96) sent
// over a real UDP socket to the source.
TEST(NetworkAudioGenerator, RendersPacketsFromAnInTestSender)
{
    auto stream = mergedNetworkGraph(48000, 2);
    ASSERT_TRUE(stream);
    // Plays once 10 ms (480 frames) are queued.
    ASSERT_TRUE(
        stream->processorWithIdentifier("network")->setSettings({{"configuration", QVariantMap{{"jitterDepth", 10}}}}));
    ASSERT_TRUE(stream->initialize());
    const quint16 port = receiver(*stream).boundPort();
    // Packet k carries 48 frames; left = k * 100 + frame, right = its
    // negation (16-bit big-endian).
    const QString sender =
        QStringLiteral("import socket, struct\n"
                       "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                       "for k in range(20):\n"
                       "    header = struct.pack('>BBHII', 0x80, 96, 1000 + k, 5000 + 48 * k, 0x1234)\n"
                       "    payload = b''.join(struct.pack('>hh', k * 100 + f, -(k * 100 + f)) for f in range(48))\n"
                       "    s.sendto(header + payload, ('127.0.0.1', %1))\n")
            .arg(port);
    TestTool::python(sender);
    ASSERT_TRUE(spinMainLoopUntil([&] { return receiver(*stream).jitterBuffer().queuedFrames() >= 960; }));
    int mismatches = 0;
    for (int block = 0; block < 2; ++block) {
        ZEPAudioBufferList &out = offlineHead(*stream).renderBlock(480);
        for (int i = 0; i < 480; ++i) {
            const int n = block * 480 + i;
            // NOLINTNEXTLINE(bugprone-integer-division): the sent ramp steps by 100 every whole packet of 48
            const float left = float(n / 48 * 100 + n % 48) / 32768.0f;
            mismatches += out.channel(0)[i] != 0.5f || out.channel(1)[i] != left || out.channel(2)[i] != -left;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(receiver(*stream).packetsRejected(), 0u);
}

// What a user met from senders on the network, sent to the source's real
// socket: a tone (-10 dBFS peak) with packets forged from its own socket
// and SSRC between its packets, 2 to 2,999 past its newest and full of
// silence; a timestamp that jumps by 960 frames while the sequence steps
// by one; and two pauses of the tone longer than the jitter buffer (and
// shorter than a second) filled with full-scale noise from another SSRC.
// The tone's packets play, none of the others, nothing is advised,
// and the network channels carry the tone at its level.
TEST(NetworkAudioGenerator, PlaysTheSendersToneThroughForgeriesJumpsAndFloods)
{
    auto stream = mergedNetworkGraph(48000, 2);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->processorWithIdentifier("network")->setSettings(
        {{"configuration", QVariantMap{{"jitterDepth", 300}}}}));
    ASSERT_TRUE(stream->initialize());
    const quint16 port = receiver(*stream).boundPort();
    const QString sender =
        QStringLiteral(
            "import socket, struct, math, os, time\n"
            "tone = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "flood = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "to = ('127.0.0.1', %1)\n"
            "def packet(sequence, timestamp, ssrc, payload):\n"
            "    return struct.pack('>BBHII', 0x80, 96, sequence & 0xFFFF, timestamp & 0xFFFFFFFF, ssrc) + payload\n"
            "def sine(first):\n"
            "    return b''.join(struct.pack('>hh', v, v) for v in (round(0.316227766 * 32767 * "
            "math.sin(2 * math.pi * 1000 * (first + f) / 48000)) for f in range(48)))\n"
            "aheads = [2, 3, 48, 1000, 2999]\n"
            "timestamp = 0\n"
            "for k in range(300):\n"
            "    if k == 150: timestamp += 960\n"
            "    tone.sendto(packet(1000 + k, timestamp, 0x1234, sine(48 * k)), to)\n"
            "    ahead = aheads[k % 5]\n"
            "    tone.sendto(packet(1000 + k + ahead, timestamp + 48 * ahead, 0x1234, bytes(192)), to)\n"
            "    timestamp += 48\n"
            "    if k in (100, 200):\n"
            "        end = time.monotonic() + 0.4\n"
            "        n = 0\n"
            "        while time.monotonic() < end:\n"
            "            flood.sendto(packet(n, 48 * n, 0x9999, os.urandom(192)), to)\n"
            "            n += 1\n"
            "            time.sleep(0.002)\n"
            "    elif k % 10 == 9: time.sleep(0.001)\n")
            .arg(port);
    TestTool::python(sender);
    ZEPNetworkReceiveAudioUnit &unit = receiver(*stream);
    // The tone's first packet is not played: before anything is locked the
    // copy held of it goes to the forged packet after it.
    ASSERT_TRUE(spinMainLoopUntil([&] { return unit.packetsAccepted() >= 299; }))
        << unit.packetsAccepted() << " played, " << unit.packetsRejected() << " refused";
    EXPECT_EQ(unit.mismatchText(), QString());
    double peak = 0, sumOfSquares = 0;
    quint64 samples = 0;
    for (int block = 0; block < 30; ++block) {
        ZEPAudioBufferList &out = offlineHead(*stream).renderBlock(480);
        for (int i = 0; i < 480; ++i)
            for (quint64 c = 1; c < 3; ++c) {
                const double x = out.channel(c)[i];
                peak = std::max(peak, std::abs(x));
                sumOfSquares += x * x;
                ++samples;
            }
    }
    EXPECT_NEAR(20 * std::log10(peak), -10.0, 0.05) << "the tone's peak, no noise";
    // The tone's -13 dBFS RMS over 14,400 frames, 960 of them the jump's silence.
    EXPECT_NEAR(10 * std::log10(sumOfSquares / double(samples)), -13.0 + 10 * std::log10(1 - 960.0 / 14400), 0.05)
        << "the tone, not forged silence";
    EXPECT_EQ(unit.packetsAccepted(), 299u);
}

// A port another program holds: the source cannot start, but the graph
// does; its channels are silent, the other source plays on, and the
// source keeps why (the port and its cause) for the stream to tell.
TEST(NetworkAudioGenerator, ASourceThatCannotStartIsLeftOutOfTheMergedBuffer)
{
    const HeldUDPPort held;
    ASSERT_NE(held.port(), 0);
    auto stream = mergedNetworkGraph(48000, 2);
    ASSERT_TRUE(stream);
    auto *network = static_cast<NetworkAudioGenerator *>(stream->processorWithIdentifier("network"));
    ASSERT_TRUE(network->setSettings({{"configuration", QVariantMap{{"address", "0.0.0.0"}, {"port", held.port()}}}}));
    ZEPErrorRef error;
    ASSERT_TRUE(stream->initialize(&error)) << error->description().toStdString();
    EXPECT_TRUE(network->isInitialized());
    EXPECT_FALSE(network->audioUnit()->isInitialized());
    EXPECT_FALSE(network->receives());
    ASSERT_TRUE(network->startFailure());
    EXPECT_EQ(network->startFailure()->description(),
              QStringLiteral("Preparing the audio unit failed because UDP port %1 is taken by another program; "
                             "choose another under Preferences › Input › Network › Settings… › UDP port.")
                  .arg(held.port()));

    ZEPAudioBufferList &out = offlineHead(*stream).renderBlock(512);
    EXPECT_EQ(std::count(out.channel(0), out.channel(0) + 512, 0.5f), 512) << "the other source plays on";
    for (quint64 c = 1; c < 3; ++c)
        EXPECT_EQ(std::count(out.channel(c), out.channel(c) + 512, 0.0f), 512) << "channel " << c;

    // A free port: the next initialisation starts it and forgets the failure.
    ASSERT_TRUE(stream->uninitialize());
    EXPECT_FALSE(network->startFailure());
    ASSERT_TRUE(network->setSettings({{"configuration", QVariantMap{{"port", 0}}}}));
    ASSERT_TRUE(stream->initialize());
    EXPECT_TRUE(network->receives());
    EXPECT_FALSE(network->startFailure());
    EXPECT_NE(receiver(*stream).boundPort(), 0);
}

TEST(NetworkAudioGenerator, PlaysSilenceWithoutASenderAndAllocatesNothing)
{
    const QVariantList processors{
        processorEntry("OfflineRenderHead", "out",
                       {{"isRenderHead", true}, {"numberOfChannels", 2}, {"maxFrames", 512}}),
        processorEntry("NetworkAudioGenerator", "network", {{"configuration", loopbackConfiguration}}),
    };
    auto stream = ZEPAudioStream::streamWithDescription(
        {{"processors", processors},
         {"connections", QVariantList{connectionEntry("networkOutput", "network", "out")}}});
    ASSERT_TRUE(stream && stream->initialize());
    ASSERT_TRUE(stream->start());
    ZEPAudioBufferList &buffer = *offlineHead(*stream).buffer();
    auto *network = static_cast<NetworkAudioGenerator *>(stream->processorWithIdentifier("network"));
    offlineHead(*stream).renderBlock(512);
    const bool counting = AllocationCounter::available();
    AllocationCounter counter;
    for (quint64 frames : {512u, 300u, 1u}) {
        // Whatever the buffer held before, the source overwrites it.
        EXPECT_TRUE(buffer.setFrames(frames));
        for (quint64 c = 0; c < 2; ++c)
            std::fill_n(buffer.channel(c), frames, 1.0f);
        offlineHead(*stream).renderBlock(frames);
        for (quint64 c = 0; c < 2; ++c)
            EXPECT_EQ(std::count(buffer.channel(c), buffer.channel(c) + frames, 0.0f), qint64(frames));
    }
    if (counting) {
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(network->audioUnitTimeStamp().mSampleTime, 512 + 512 + 300 + 1);
    EXPECT_TRUE(stream->stop());
}

TEST(NetworkAudioGenerator, SettingsKeepTheUnitsConfiguration)
{
    const QVariantMap configuration{
        {"address", "239.69.1.1"}, {"source", "192.0.2.7"}, {"interface", "lo"}, {"port", 6001},
        {"numberOfChannels", 4},   {"jitterDepth", 35},     {"encoding", "L16"}};
    auto made = ZEPAudioProcessor::processorWithSettings(
        {{"class", "NetworkAudioGenerator"}, {"identifier", "network"}, {"configuration", configuration}});
    auto *generator = dynamic_cast<NetworkAudioGenerator *>(made.get());
    ASSERT_TRUE(generator);
    EXPECT_EQ(unitConfiguration(*generator), configuration);

    // Through a stored property list and back into a new source.
    // Python's plistlib reads what is stored as the same configuration.
    const QByteArray stored = ZEPPropertyList::write(generator->settings(), ZEPPropertyList::Format::XML);
    ASSERT_FALSE(stored.isEmpty());
    const QByteArray seen = TestTool::python(
        "import plistlib, sys, json; print(json.dumps(plistlib.loads(sys.stdin.buffer.read())['configuration'], "
        "sort_keys=True))",
        stored);
    EXPECT_EQ(
        seen.trimmed(),
        R"({"address": "239.69.1.1", "encoding": "L16", "interface": "lo", "jitterDepth": 35, "numberOfChannels": 4, "port": 6001, "source": "192.0.2.7"})");
    auto twin = ZEPAudioProcessor::processorWithSettings(ZEPPropertyList::read(stored).toMap());
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->settings(), generator->settings());
    EXPECT_EQ(twin->settings().value("configuration").toMap(), configuration);

    // A configuration the unit refuses changes nothing.
    ZEPErrorRef error;
    EXPECT_FALSE(
        generator->setSettings({{"configuration", QVariantMap{{"port", 70000}, {"jitterDepth", 50}}}}, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<APLAudioUnitAudioProcessorError>());
    EXPECT_EQ(error->code(), InvalidPropertyValue);
    EXPECT_EQ(unitConfiguration(*generator), configuration);
}

TEST(NetworkAudioGeneratorEditor, ShowsTheFormOfItsProcessorsUnit)
{
    auto first = ZEPAudioProcessor::make<NetworkAudioGenerator>();
    auto second = ZEPAudioProcessor::make<NetworkAudioGenerator>();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->setSettings({{"configuration", QVariantMap{{"port", 6100}}}}));
    ASSERT_TRUE(second->setSettings({{"configuration", QVariantMap{{"port", 6200}}}}));
    auto shownPort = [](const NetworkAudioGeneratorEditor &editor) {
        auto *port = editor.view() ? editor.view()->findChild<QSpinBox *>("port") : nullptr;
        return port ? port->value() : -1;
    };

    NetworkAudioGeneratorEditor editor(first.get());
    EXPECT_EQ(editor.processor(), first.get());
    ASSERT_TRUE(editor.view());
    EXPECT_EQ(editor.view()->parentWidget(), &editor);
    EXPECT_EQ(shownPort(editor), 6100);

    QPointer<QWidget> firstView = editor.view();
    editor.setProcessor(first.get());
    EXPECT_EQ(editor.view(), firstView) << "the same processor keeps its form";

    editor.setProcessor(second.get());
    EXPECT_TRUE(firstView.isNull()) << "the old unit's form is gone";
    EXPECT_EQ(shownPort(editor), 6200);

    auto constant = ZEPAudioProcessor::make<ConstantGenerator>();
    editor.setProcessor(constant.get());
    EXPECT_EQ(editor.view(), nullptr) << "no unit, no form";
    editor.setProcessor(nullptr);
    EXPECT_EQ(editor.processor(), nullptr);
    EXPECT_EQ(editor.view(), nullptr);
}
