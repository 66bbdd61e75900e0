// Render-thread cost of the transfer traces at their largest layout, one
// analysis of N = 65536 frames of both signals into 32768 raw bins (the
// difference and phase traces averaging endlessly), fed as 512-frame
// blocks; allocations per block must be 0. Then the main thread's side
// of a resolution change (16 to 15 and back: the two FFTs planned, the
// rings and sums made ready) and the part of it that runs under the
// meter's traces lock, which the render thread waits for: zeroing the
// rings and sums, measured as the trace's clear, which does the same.

#include "meters/settings/Bundle.h"
#include "meters/transfer/CoherenceMeterTrace.h"
#include "meters/transfer/ComparePhaseMeterTrace.h"
#include "meters/transfer/CompareSpectraMeterTrace.h"

#include "audio/ZEPAudioBufferList.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

constexpr quint64 transferFrames = 512;
constexpr unsigned transferResolution = 16;

std::shared_ptr<ZEPAudioBufferList> transferNoiseBlock()
{
    auto block = ZEPAudioBufferList::create(2, transferFrames);
    quint32 seed = 1;
    for (quint64 f = 0; f < transferFrames; ++f)
        for (quint64 c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            block->channel(c)[f] = float(seed >> 8) / float(1 << 24) - 0.5f;
        }
    return block;
}

template <class Trace>
std::shared_ptr<Trace> transferTrace()
{
    auto x = Bundle::bundle();
    x->addChannelIndex(0);
    x->setAvailable(true);
    auto y = Bundle::bundle();
    y->addChannelIndex(1);
    y->setAvailable(true);
    auto trace = MeterTrace::trace<Trace>();
    trace->setChannelXBundle(x);
    trace->setChannelYBundle(y);
    trace->setResolution(transferResolution);
    trace->setInterpolation(0);
    trace->setAveraging(std::numeric_limits<float>::infinity());
    if (!trace->initializeForSampleRate(48000, transferFrames))
        return nullptr;
    return trace;
}

// Feeds N / 512 blocks per iteration: one analysis.
template <class Trace>
void transferAnalysis(benchmark::State &state)
{
    auto trace = transferTrace<Trace>();
    if (!trace) {
        state.SkipWithError("initialisation failed");
        return;
    }
    const auto block = transferNoiseBlock();
    const quint64 blocks = (quint64(1) << transferResolution) / transferFrames;
    for (quint64 i = 0; i < blocks; ++i)
        trace->analyze(*block);
    AllocationCounter counter;
    for (auto _ : state) {
        for (quint64 i = 0; i < blocks; ++i)
            trace->analyze(*block);
        benchmark::ClobberMemory();
    }
    state.counters["allocationsPerBlock"] = double(counter.count()) / double(state.iterations() * qint64(blocks));
    state.counters["bands"] = double(trace->bandCount());
}

void differenceAnalysis(benchmark::State &state)
{
    transferAnalysis<CompareSpectraMeterTrace>(state);
}

void coherenceAnalysis(benchmark::State &state)
{
    transferAnalysis<CoherenceMeterTrace>(state);
}

void phaseAnalysis(benchmark::State &state)
{
    transferAnalysis<ComparePhaseMeterTrace>(state);
}

// Two resolution changes per iteration, planning included.
void resolutionChange(benchmark::State &state)
{
    auto trace = transferTrace<CoherenceMeterTrace>();
    for (auto _ : state) {
        trace->setResolution(transferResolution - 1);
        trace->setResolution(transferResolution);
    }
}

// What a resolution change holds the traces lock for.
void lockedRestart(benchmark::State &state)
{
    auto trace = transferTrace<CoherenceMeterTrace>();
    for (auto _ : state) {
        trace->clear();
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(differenceAnalysis)->Unit(benchmark::kMicrosecond);
BENCHMARK(coherenceAnalysis)->Unit(benchmark::kMicrosecond);
BENCHMARK(phaseAnalysis)->Unit(benchmark::kMicrosecond);
BENCHMARK(resolutionChange)->Unit(benchmark::kMillisecond);
BENCHMARK(lockedRestart)->Unit(benchmark::kMicrosecond);
