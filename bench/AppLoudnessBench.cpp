// Render-thread cost of one loudness trace (six channels, short-term, a
// step every 100 ms) per 512-frame block at 48 and 192 kHz, beside
// libebur128 measuring the same audio the same way (momentary and
// short-term read after every 100 ms); the goal is at least four times
// libebur128's throughput. Frames per second are counted per channel so
// the peers compare. The trace and libebur128 run as separate rows of the
// same run, each timed by Google Benchmark's process CPU time per block.
//
// x42's EBU R128 meter (Debian's x42-plugins, hosted in this process
// through lilv: support/LV2Peer.h) stands beside a stereo loudness trace:
// both timed by the thread's CPU time in the same run, in turns of 75
// blocks, on the same 100 s of stereo 48 kHz noise (support/SideBySide.h).
// Counters "ours" and "x42" (CPU seconds per 100 s) and "ratio"; the goal
// is a ratio at or below 1.
//
// The same way, a loudness history of three traces (momentary, short-term
// and integrated, one stereo bundle: the channels are filtered once and
// shared) beside x42's meter (goal: ratio at or below 1) and beside
// libebur128 measuring M, S and I in one state, all three read after every
// 100 ms (goal: ratio at or below 0.25); and one integrated trace beside
// libebur128 in integrated mode, read after every 100 ms (goal: at or
// below 0.25). libebur128 keeps its integrated blocks in its histogram
// (EBUR128_MODE_HISTOGRAM), as ours does, so neither side's cost grows
// with the programme.

#include "meters/loudness/LUHistoryMeter.h"
#include "meters/loudness/LUHistoryMeterTrace.h"
#include "meters/loudness/LUMeter.h"
#include "meters/loudness/LUMeterTrace.h"
#include "meters/settings/Bundle.h"

#include "audio/ZEPAudioBufferList.h"
#include "support/AllocationCounter.h"
#include "support/LV2Peer.h"
#include "support/SideBySide.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <random>
#include <vector>

namespace {

constexpr quint64 loudnessBenchFrames = 512;
constexpr quint64 loudnessBenchChannels = 6;

// Blocks of noise, enough to cover several 3 s windows without repeating
// a block in step with the hop.
std::vector<std::shared_ptr<ZEPAudioBufferList>> noiseBlocks(std::size_t count)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<std::shared_ptr<ZEPAudioBufferList>> blocks;
    for (std::size_t b = 0; b < count; ++b) {
        auto block = ZEPAudioBufferList::create(loudnessBenchChannels, loudnessBenchFrames);
        for (quint64 c = 0; c < loudnessBenchChannels; ++c)
            for (quint64 f = 0; f < loudnessBenchFrames; ++f)
                block->channel(c)[f] = noise(random);
        blocks.push_back(block);
    }
    return blocks;
}

void perChannelRate(benchmark::State &state, quint64 channels)
{
    state.counters["channelFramesPerSecond"] = benchmark::Counter(
        double(state.iterations()) * double(loudnessBenchFrames * channels), benchmark::Counter::kIsRate);
}

// A short-term trace of the first `channels` channels, in the meter.
std::shared_ptr<LUMeterTrace> shortTermTrace(Meter &meter, quint64 channels)
{
    auto bundle = Bundle::bundle();
    for (quint64 c = 0; c < channels; ++c)
        bundle->addChannelIndex(c);
    bundle->setAvailable(true);
    auto trace = MeterTrace::trace<LUMeterTrace>();
    trace->setBundle(bundle);
    trace->setMeasurement(QStringLiteral("shortTerm"));
    meter.insertObject(trace, 0);
    return trace;
}

void loudnessTrace(benchmark::State &state)
{
    const double rate = double(state.range(0));
    auto meter = Meter::make<LUMeter>();
    const auto trace = shortTermTrace(*meter, loudnessBenchChannels);
    if (!meter->initializeForSampleRate(rate, loudnessBenchFrames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    const auto blocks = noiseBlocks(97);
    std::size_t next = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        meter->analyze(*blocks[next]);
        next = (next + 1) % blocks.size();
        benchmark::DoNotOptimize(trace->loudness());
    }
    state.counters["allocationsPerBlock"] = double(counter.count()) / double(state.iterations());
    perChannelRate(state, loudnessBenchChannels);
}

// Digital silence after a tone: the filters' states decay towards zero,
// and a block must not grow slower on the way (numbers too small for the
// hardware's fast path).
void loudnessTraceInSilence(benchmark::State &state)
{
    auto meter = Meter::make<LUMeter>();
    auto surround = Bundle::bundle();
    for (quint64 c = 0; c < loudnessBenchChannels; ++c)
        surround->addChannelIndex(c);
    surround->setAvailable(true);
    auto trace = MeterTrace::trace<LUMeterTrace>();
    trace->setBundle(surround);
    meter->insertObject(trace, 0);
    if (!meter->initializeForSampleRate(48000, loudnessBenchFrames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    for (const auto &block : noiseBlocks(97))
        meter->analyze(*block);
    auto silence = ZEPAudioBufferList::create(loudnessBenchChannels, loudnessBenchFrames);
    silence->clear();
    // Past the decay into the smallest numbers (a few seconds).
    for (int block = 0; block < int(state.range(0)); ++block)
        meter->analyze(*silence);
    for (auto _ : state) {
        meter->analyze(*silence);
        benchmark::DoNotOptimize(trace->loudness());
    }
    perChannelRate(state, loudnessBenchChannels);
}

void libebur128(benchmark::State &state)
{
    const auto rate = static_cast<unsigned long>(state.range(0));
    ebur128_state *meter = ebur128_init(loudnessBenchChannels, rate, EBUR128_MODE_S);
    ebur128_set_channel(meter, 3, EBUR128_LEFT_SURROUND);
    ebur128_set_channel(meter, 4, EBUR128_RIGHT_SURROUND);
    ebur128_set_channel(meter, 5, EBUR128_UNUSED);
    // The same blocks, interleaved as libebur128 takes them.
    std::vector<std::vector<float>> interleaved;
    for (const auto &block : noiseBlocks(97)) {
        std::vector<float> frames(loudnessBenchFrames * loudnessBenchChannels);
        for (quint64 f = 0; f < loudnessBenchFrames; ++f)
            for (quint64 c = 0; c < loudnessBenchChannels; ++c)
                frames[f * loudnessBenchChannels + c] = block->channel(c)[f];
        interleaved.push_back(std::move(frames));
    }
    const quint64 hop = rate / 10;
    quint64 sinceStep = 0;
    std::size_t next = 0;
    double loudness = 0;
    for (auto _ : state) {
        ebur128_add_frames_float(meter, interleaved[next].data(), loudnessBenchFrames);
        next = (next + 1) % interleaved.size();
        sinceStep += loudnessBenchFrames;
        if (sinceStep >= hop) {
            sinceStep -= hop;
            ebur128_loudness_shortterm(meter, &loudness);
        }
        benchmark::DoNotOptimize(loudness);
    }
    ebur128_destroy(&meter);
    perChannelRate(state, loudnessBenchChannels);
}

// 100 s of stereo 48 kHz audio per iteration, in turns of 75 blocks.
constexpr double besideRate = 48000;
constexpr int besideTurns = 125;
constexpr std::size_t besideBlocks = 75;

// Our meter and a peer in turns over the same blocks; "ours", the peer's
// name and "ratio" per 100 s.
template <class Peer>
void besidePeer(benchmark::State &state, Meter &meter, const char *peerName, Peer &&peer)
{
    if (!meter.initializeForSampleRate(besideRate, loudnessBenchFrames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    const auto blocks = noiseBlocks(besideBlocks);
    SideBySide timing;
    for (auto _ : state)
        for (int turn = 0; turn < besideTurns; ++turn)
            timing.turn(
                [&] {
                    for (const auto &block : blocks)
                        meter.analyze(*block);
                },
                [&] {
                    for (const auto &block : blocks)
                        peer(*block);
                });
    timing.report(state, peerName, double(besideTurns) * double(blocks.size()));
}

std::unique_ptr<LV2Peer> x42Meter(benchmark::State &state)
{
    QString why;
    auto peer =
        LV2Peer::load("http://gareus.org/oss/lv2/meters#EBUr128", besideRate, quint32(loudnessBenchFrames), &why);
    if (!peer)
        state.SkipWithError(why.toStdString().c_str());
    return peer;
}

// libebur128 in the modes given on stereo blocks, calling `read` after
// every 100 ms.
class Libebur128Peer
{
public:
    explicit Libebur128Peer(int mode)
        : state_(ebur128_init(2, static_cast<unsigned long>(besideRate), mode)), interleaved_(2 * loudnessBenchFrames)
    {
    }
    ~Libebur128Peer() { ebur128_destroy(&state_); }
    Libebur128Peer(const Libebur128Peer &) = delete;
    Libebur128Peer &operator=(const Libebur128Peer &) = delete;

    template <class Read>
    void add(const ZEPAudioBufferList &block, Read &&read)
    {
        for (quint64 f = 0; f < loudnessBenchFrames; ++f) {
            interleaved_[2 * f] = block.channel(0)[f];
            interleaved_[2 * f + 1] = block.channel(1)[f];
        }
        ebur128_add_frames_float(state_, interleaved_.data(), loudnessBenchFrames);
        sinceStep_ += loudnessBenchFrames;
        if (sinceStep_ >= hop) {
            sinceStep_ -= hop;
            read(state_);
        }
    }

private:
    static constexpr quint64 hop = quint64(besideRate) / 10;
    ebur128_state *state_;
    std::vector<float> interleaved_;
    quint64 sinceStep_ = 0;
};

// A stereo loudness history of the three measurements, one bundle.
std::shared_ptr<LUHistoryMeter> threeTraceHistory()
{
    auto meter = Meter::make<LUHistoryMeter>();
    auto bundle = Bundle::bundle();
    bundle->addChannelIndex(0);
    bundle->addChannelIndex(1);
    bundle->setAvailable(true);
    quint64 index = 0;
    for (const char *measurement : {"momentary", "shortTerm", "integrated"}) {
        auto trace = MeterTrace::trace<LUHistoryMeterTrace>();
        trace->setBundle(bundle);
        trace->setMeasurement(QString::fromLatin1(measurement));
        meter->insertObject(trace, index++);
    }
    meter->setWidth(600);
    return meter;
}

double loudnessRead = 0;

// Our meter beside x42's meter (which measures momentary, short-term,
// integrated and the range at once).
void besideX42(benchmark::State &state, Meter &meter)
{
    const auto peer = x42Meter(state);
    if (!peer)
        return;
    besidePeer(state, meter, "x42", [&](const ZEPAudioBufferList &block) {
        const float *channels[] = {block.channel(0), block.channel(1)};
        peer->run(channels, 2, quint32(loudnessBenchFrames));
    });
}

// A stereo short-term trace beside x42's meter.
void x42EBUR128(benchmark::State &state)
{
    auto meter = Meter::make<LUMeter>();
    shortTermTrace(*meter, 2);
    besideX42(state, *meter);
}

void threeTracesBesideX42(benchmark::State &state)
{
    besideX42(state, *threeTraceHistory());
}

void threeTracesBesideLibebur128(benchmark::State &state)
{
    const auto meter = threeTraceHistory();
    Libebur128Peer peer(EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    besidePeer(state, *meter, "libebur128", [&](const ZEPAudioBufferList &block) {
        peer.add(block, [](ebur128_state *reference) {
            double value = 0;
            ebur128_loudness_momentary(reference, &value);
            loudnessRead += value;
            ebur128_loudness_shortterm(reference, &value);
            loudnessRead += value;
            ebur128_loudness_global(reference, &value);
            loudnessRead += value;
        });
    });
    benchmark::DoNotOptimize(loudnessRead);
}

void integratedBesideLibebur128(benchmark::State &state)
{
    auto meter = Meter::make<LUMeter>();
    shortTermTrace(*meter, 2)->setMeasurement(QStringLiteral("integrated"));
    Libebur128Peer peer(EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    besidePeer(state, *meter, "libebur128", [&](const ZEPAudioBufferList &block) {
        peer.add(block, [](ebur128_state *reference) {
            double value = 0;
            ebur128_loudness_global(reference, &value);
            loudnessRead += value;
        });
    });
    benchmark::DoNotOptimize(loudnessRead);
}

} // namespace

BENCHMARK(loudnessTrace)->Arg(48000)->Arg(192000);
BENCHMARK(loudnessTraceInSilence)->Arg(0)->Arg(100)->Arg(400)->Arg(2000);
BENCHMARK(libebur128)->Arg(48000)->Arg(192000);
BENCHMARK(x42EBUR128)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(threeTracesBesideX42)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(threeTracesBesideLibebur128)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(integratedBesideLibebur128)->Unit(benchmark::kMillisecond)->Iterations(3);
