// Render-thread cost of the time-domain traces per 100 s of stereo
// 48 kHz audio in 512-frame blocks, beside x42's meters (Debian's
// x42-plugins) hosted in this process through lilv (support/LV2Peer.h)
// with the buffers they ask for: a goniometer figure (vector and
// stereograph) beside x42's goniometer and phase wheel, an oscilloscope
// of two traces with the trigger on and a sync master beside x42's
// stereo scope, and the correlation history and the waveform (two peak
// traces) beside x42's correlation meter.
//
// Both sides are timed by the thread's CPU time (CLOCK_THREAD_CPUTIME_ID)
// in the same run, in turns of 75 blocks (0.8 s) each: our meter's
// `analyze` for the turn's blocks, then the plugin's `run` for the same
// blocks (support/SideBySide.h). Counters: "ours" and "x42" (CPU seconds
// per 100 s of audio) and "ratio"; the goal is a ratio at or below 1.
// x42's goniometer, phase wheel and scope only hand samples to their
// interfaces, which draw (none is attached here); ours draws its figure
// on the render thread, so those rows compare different work and say so.
// Allocations per block must be 0. Run it pinned to one core
// (taskset -c 2 ...).

#include "meters/settings/Bundle.h"
#include "meters/timedomain/correlation/CorrelationMeter.h"
#include "meters/timedomain/correlation/CorrelationMeterTrace.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"
#include "meters/timedomain/oscilloscope/OscilloscopeMeterTrace.h"
#include "meters/timedomain/waveform/WaveformMeter.h"
#include "meters/timedomain/waveform/WaveformMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "support/LV2Peer.h"
#include "support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr quint64 blockFrames = 512;
constexpr double benchRate = 48000;
// 100 s of audio in 125 turns of 75 blocks.
constexpr quint64 blocksPerTurn = 75;
constexpr int turns = 125;

std::shared_ptr<Bundle> channelBundle(quint64 channel)
{
    auto bundle = Bundle::bundle();
    bundle->addChannelIndex(channel);
    bundle->setAvailable(true);
    return bundle;
}

std::shared_ptr<ZEPAudioBufferList> stereoSines()
{
    auto block = ZEPAudioBufferList::create(2, blockFrames);
    for (quint64 f = 0; f < blockFrames; ++f) {
        block->channel(0)[f] = float(0.5 * std::sin(0.13 * double(f)));
        block->channel(1)[f] = float(0.4 * std::sin(0.13 * double(f) + 0.5));
    }
    return block;
}

void runHundredSeconds(benchmark::State &state, Meter &meter, const char *peerURI)
{
    if (!meter.initializeForSampleRate(benchRate, blockFrames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    QString why;
    const auto peer = LV2Peer::load(peerURI, benchRate, quint32(blockFrames), &why);
    if (!peer) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const auto block = stereoSines();
    const float *channels[] = {block->channel(0), block->channel(1)};
    meter.analyze(*block);
    peer->run(channels, 2, quint32(blockFrames));
    SideBySide timing;
    for (auto _ : state) {
        for (int turn = 0; turn < turns; ++turn)
            timing.turn(
                [&] {
                    for (quint64 i = 0; i < blocksPerTurn; ++i)
                        meter.analyze(*block);
                },
                [&] {
                    for (quint64 i = 0; i < blocksPerTurn; ++i)
                        peer->run(channels, 2, quint32(blockFrames));
                });
        benchmark::ClobberMemory();
    }
    timing.report(state, "x42", double(turns * blocksPerTurn));
}

void goniometer(benchmark::State &state, const char *mode, const char *peer)
{
    auto meter = Meter::make<LissajousMeter>();
    auto trace = MeterTrace::trace<LissajousMeterTrace>();
    trace->setChannelXBundle(channelBundle(0));
    trace->setChannelYBundle(channelBundle(1));
    trace->setMode(QLatin1String(mode));
    meter->insertObject(trace, 0);
    runHundredSeconds(state, *meter, peer);
}

void goniometerVector(benchmark::State &state)
{
    goniometer(state, "vector", "http://gareus.org/oss/lv2/meters#goniometer");
}

void goniometerStereograph(benchmark::State &state)
{
    goniometer(state, "stereograph", "http://gareus.org/oss/lv2/meters#phasewheel");
}

void oscilloscopeTriggered(benchmark::State &state)
{
    auto meter = Meter::make<OscilloscopeMeter>();
    for (quint64 channel = 0; channel < 2; ++channel) {
        auto trace = MeterTrace::trace<OscilloscopeMeterTrace>();
        trace->setBundle(channelBundle(channel));
        trace->setTriggerSyncMaster(channel == 0);
        meter->insertObject(trace, channel);
    }
    meter->setTriggerEnabled(true);
    meter->setWidth(480);
    runHundredSeconds(state, *meter, "http://gareus.org/oss/lv2/sisco#Stereo");
}

// One correlation trace of the two channels, its history 460 values long.
void correlationHistory(benchmark::State &state)
{
    auto meter = Meter::make<CorrelationMeter>();
    auto trace = MeterTrace::trace<CorrelationMeterTrace>();
    trace->setChannelXBundle(channelBundle(0));
    trace->setChannelYBundle(channelBundle(1));
    meter->insertObject(trace, 0);
    meter->setHistoryLength(460);
    runHundredSeconds(state, *meter, "http://gareus.org/oss/lv2/meters#COR");
}

// Two peak waveform traces, one per channel, 480 columns wide.
void waveformPeaks(benchmark::State &state)
{
    auto meter = Meter::make<WaveformMeter>();
    for (quint64 channel = 0; channel < 2; ++channel) {
        auto trace = MeterTrace::trace<WaveformMeterTrace>();
        trace->setBundle(channelBundle(channel));
        meter->insertObject(trace, channel);
    }
    meter->setWidth(480);
    runHundredSeconds(state, *meter, "http://gareus.org/oss/lv2/meters#COR");
}

} // namespace

BENCHMARK(correlationHistory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(waveformPeaks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(goniometerVector)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(goniometerStereograph)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(oscilloscopeTriggered)->Unit(benchmark::kMillisecond)->Iterations(3);
