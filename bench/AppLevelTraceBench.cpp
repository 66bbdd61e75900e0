// Render-thread cost of a level meter's analysis pass per 512-frame block
// at 48 kHz, for 1, 8 and 32 level traces, and the allocations made per
// block (must be 0); and a peak trace's worst block, one whose every
// sample rises from silence (the rise runs sample by sample).

#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "support/FactoryBallistics.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr quint64 frames = 512;

void levelTraces(benchmark::State &state, bool filtered)
{
    const auto traces = state.range(0);
    auto meter = Meter::make<LevelMeter>();
    auto stereo = Bundle::bundle();
    stereo->addChannelIndex(0);
    stereo->addChannelIndex(1);
    stereo->setAvailable(true);
    const auto ballistic = factoryBallistic(QStringLiteral("digital"));
    for (qint64 i = 0; i < traces; ++i) {
        auto trace = MeterTrace::trace<LevelMeterTrace>();
        trace->setBundle(stereo);
        trace->setCombine(QStringLiteral("average"));
        trace->setMeasurement(i % 2 ? QStringLiteral("rms") : QStringLiteral("peak"));
        trace->setBallistic(ballistic);
        trace->setGain(-3);
        if (filtered) {
            trace->setFilterClassName(QStringLiteral("AWeightingFilter"));
            trace->setFilterEnabled(true);
        }
        meter->insertObject(trace, quint64(i));
    }
    if (!meter->initializeForSampleRate(48000, frames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    auto block = ZEPAudioBufferList::create(2, frames);
    for (quint64 f = 0; f < frames; ++f) {
        block->channel(0)[f] = float(0.5 * std::sin(0.13 * double(f)));
        block->channel(1)[f] = float(0.5 * std::cos(0.07 * double(f)));
    }
    meter->analyze(*block);
    AllocationCounter counter;
    for (auto _ : state) {
        meter->analyze(*block);
        benchmark::ClobberMemory();
    }
    state.counters["allocationsPerBlock"] = double(counter.count()) / double(state.iterations());
    state.counters["realTimeFactor"] =
        benchmark::Counter(double(state.iterations()) * double(frames) / 48000.0, benchmark::Counter::kIsRate);
}

void unfiltered(benchmark::State &state)
{
    levelTraces(state, false);
}

void aWeighted(benchmark::State &state)
{
    levelTraces(state, true);
}

// One iteration: a silent block (the instant fall drops the value to 0),
// then a rising ramp, so the ramp's every sample moves the value.
void peakOnset(benchmark::State &state)
{
    auto meter = Meter::make<LevelMeter>();
    auto mono = Bundle::bundle();
    mono->addChannelIndex(0);
    mono->setAvailable(true);
    auto ballistic = factoryBallistic(QStringLiteral("digital"));
    ballistic->setFallTime(0);
    auto trace = MeterTrace::trace<LevelMeterTrace>();
    trace->setBundle(mono);
    trace->setMeasurement(QStringLiteral("peak"));
    trace->setBallistic(ballistic);
    meter->insertObject(trace, 0);
    if (!meter->initializeForSampleRate(48000, frames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    auto silence = ZEPAudioBufferList::create(1, frames);
    auto ramp = ZEPAudioBufferList::create(1, frames);
    for (quint64 f = 0; f < frames; ++f)
        ramp->channel(0)[f] = 0.5f * float(f + 1) / float(frames);
    for (auto _ : state) {
        meter->analyze(*silence);
        meter->analyze(*ramp);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(unfiltered)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(aWeighted)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(peakOnset);
