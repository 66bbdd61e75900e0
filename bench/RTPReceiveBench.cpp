// CPU cost of receiving one second of 8-channel 48 kHz L24 audio over RTP:
// 1000 one-millisecond packets through the packet path and jitter buffer,
// and the render side reading them out in 480-frame blocks (no sockets, so
// the figure is ours, not the kernel's).
#include "audio/ZEPAudioBufferList.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPNetworkReceiveAudioUnit.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>

#include <vector>

using namespace ZEPAudioUnit;

static void RTPReceiveOneSecond8Channels48k(benchmark::State &state)
{
    // At 48 kHz, 48 frames last one millisecond, so 1000 packets make the second of audio, and one
    // 480-frame block uses up ten packets.
    constexpr quint32 channels = 8, framesPerPacket = 48, block = 480;
    std::unique_ptr<ZEPAudioComponentInstance> instance;
    if (ZEPAudioComponent::findNext(nullptr, {TypeGenerator, ZEPFourCharCode("nrcv"), ManufacturerBuiltIn, 0, 0})
            ->instanceNew(instance)
        != NoError) {
        state.SkipWithError("no receiver");
        return;
    }
    // The cast is unchecked and rests on the component description asked for above; `instance`
    // keeps ownership, so `unit` is valid until the function returns.
    auto *unit = static_cast<ZEPNetworkReceiveAudioUnit *>(instance.get());
    const auto format =
        ZEPCanonicalStreamFormat(48000, channels, FormatFlagIsFloat | FormatFlagIsPacked | FormatFlagIsNonInterleaved);
    const QVariantMap configuration{
        {"address", "127.0.0.1"}, {"port", 0}, {"numberOfChannels", channels}, {"jitterDepth", 5}, {"encoding", "L24"}};
    // The stream format and configuration go in before initialize(), and the first failure skips
    // the remaining steps.
    if (unit->setProperty(StreamFormatProperty, OutputScope, 0, &format, sizeof format) != NoError
        || unit->setProperty(ZEPNetworkReceiveAudioUnit::ConfigurationProperty, GlobalScope, 0, &configuration,
                             sizeof configuration)
               != NoError
        || unit->initialize() != NoError) {
        state.SkipWithError("the receiver could not be set up");
        return;
    }

    // A 12-byte RTP header, then 48 frames * 8 channels * 3 bytes of L24 = 1152 bytes, 1164 in
    // all.
    std::vector<quint8> packet(12 + framesPerPacket * channels * 3);
    for (std::size_t i = 12; i < packet.size(); ++i)
        packet[i] = quint8(i * 37);
    // RTP version 2 with no padding, extension or contributing sources; the next byte is a dynamic
    // payload type with the marker bit clear.
    packet[0] = 0x80;
    packet[1] = 96;
    sockaddr_storage from{};
    reinterpret_cast<sockaddr_in &>(from).sin_family = AF_INET;
    auto buffer = ZEPAudioBufferList::create(channels, block);
    ZEPAudioTimeStamp stamp;
    quint16 sequence = 0;
    quint32 timestamp = 0;
    for (auto _ : state) {
        for (int packets = 0; packets < 1000; ++packets) {
            // Header fields are big-endian. The sequence runs on across iterations and wraps from
            // 65535 to 0, as RTP expects.
            packet[2] = quint8(sequence >> 8), packet[3] = quint8(sequence++);
            for (unsigned b = 0; b < 4; ++b)
                packet[4 + b] = quint8(timestamp >> (24 - 8 * b));
            timestamp += framesPerPacket;
            unit->receiveDatagram(packet.data(), packet.size(), from);
            // Rendering after packets 9, 19 and so on gives 100 blocks, 48000 frames, matching
            // what was received.
            if (packets % 10 == 9)
                (void)unit->render(nullptr, &stamp, 0, block, buffer->audioBufferList()); // late packets render silence
        }
        benchmark::DoNotOptimize(buffer->channel(0)[0]);
    }
    // Each iteration is one second of audio, so 10 ms of CPU time per iteration would read as 100.
    state.counters["audioSecondsPerCpuSecond"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    (void)unit->uninitialize(); // clean-up after the measurement
}
BENCHMARK(RTPReceiveOneSecond8Channels48k)->Unit(benchmark::kMillisecond);
