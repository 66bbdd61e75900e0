// Render-thread cost of the time-domain traces per 100 s of stereo
// 48 kHz audio in 512-frame blocks: a goniometer figure (vector and
// stereograph) and an oscilloscope of two traces with the trigger on and
// a sync master. Beside them, the same 100 s through x42's goniometer,
// phase-wheel and stereo scope plugins, timed by lv2bench (Debian's
// x42-plugins and lilv-utils) in the same run and shown as counters
// ("x42Seconds"); the goal is at or below them. Allocations per block
// must be 0.
//
// Measured on the shared 8-core build machine (seconds per 100 s):
// goniometer vector 0.021 (x42 goniometer 0.050); stereograph 0.14 (x42
// phase wheel 0.0003, whose plugin only hands samples to its interface,
// which draws the wheel); oscilloscope, two traces with trigger and sync
// master, 0.034 (x42 scope 0.0005, which also leaves the triggering to
// its interface; ours searches on the render thread as every window must
// be chosen per block). The stereograph's cost is one double-precision
// power per frame. The correlation history and the waveform (two peak
// traces) stand beside x42's correlation meter: correlation 0.011 (x42
// correlation meter 0.047), waveform 0.034.

#include "meters/settings/Bundle.h"
#include "meters/timedomain/CorrelationMeter.h"
#include "meters/timedomain/CorrelationMeterTrace.h"
#include "meters/timedomain/LissajousMeter.h"
#include "meters/timedomain/LissajousMeterTrace.h"
#include "meters/timedomain/OscilloscopeMeter.h"
#include "meters/timedomain/OscilloscopeMeterTrace.h"
#include "meters/timedomain/WaveformMeter.h"
#include "meters/timedomain/WaveformMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "support/AllocationCounter.h"

#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr quint64 blockFrames = 512;
constexpr double benchRate = 48000;
// 100 s of blocks.
constexpr qint64 blocksPer100s = qint64(100 * benchRate) / qint64(blockFrames);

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

// Seconds lv2bench reports for 100 s of audio through the plugin; -1 when
// the plugin or the tool is missing.
double x42Seconds(const char *plugin)
{
    QProcess bench;
    bench.start(QStringLiteral("lv2bench"), {QStringLiteral("-b"), QString::number(blockFrames), QStringLiteral("-n"),
                                             QString::number(qint64(100 * benchRate)), QLatin1String(plugin)});
    if (!bench.waitForFinished(120000))
        return -1;
    const QStringList words = QString::fromUtf8(bench.readAllStandardOutput()).split(QLatin1Char(' '));
    bool parsed = false;
    const double seconds = words.isEmpty() ? 0 : words.first().toDouble(&parsed);
    return parsed ? seconds : -1;
}

void runHundredSeconds(benchmark::State &state, Meter &meter, const char *peer)
{
    if (!meter.initializeForSampleRate(benchRate, blockFrames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    const auto block = stereoSines();
    meter.analyze(*block);
    AllocationCounter counter;
    for (auto _ : state) {
        for (qint64 i = 0; i < blocksPer100s; ++i)
            meter.analyze(*block);
        benchmark::ClobberMemory();
    }
    state.counters["allocationsPerBlock"] =
        double(counter.count()) / double(state.iterations()) / double(blocksPer100s);
    state.counters["x42Seconds"] = x42Seconds(peer);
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

BENCHMARK(correlationHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(waveformPeaks)->Unit(benchmark::kMillisecond);
BENCHMARK(goniometerVector)->Unit(benchmark::kMillisecond);
BENCHMARK(goniometerStereograph)->Unit(benchmark::kMillisecond);
BENCHMARK(oscilloscopeTriggered)->Unit(benchmark::kMillisecond);
