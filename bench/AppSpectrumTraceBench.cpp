// Render-thread cost of one spectrum analyser trace (12 bands per octave,
// Blackman, the "digital" ballistic) at resolutions 10, 13 and 16, per
// analysis of N samples fed as 512-frame blocks, beside a bare
// fftwf_execute of the same size (the goal: within 1.3 times); and the
// worst layout, 32768 raw bins at N = 65536 with ballistics, per block.
// Allocations per block must be 0.

#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/spectrum/SpectrographMeterTrace.h"
#include "support/FactoryBallistics.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/ZEPPropertyList.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>

namespace {

constexpr quint64 frames = 512;

std::shared_ptr<ZEPAudioBufferList> noiseBlock()
{
    auto block = ZEPAudioBufferList::create(1, frames);
    quint32 seed = 1;
    for (quint64 f = 0; f < frames; ++f) {
        seed = seed * 1664525u + 1013904223u;
        block->channel(0)[f] = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
    return block;
}

// Feeds N / 512 blocks per iteration: one analysis and its ballistics.
void spectrumTrace(benchmark::State &state, qint64 interpolation, float averaging)
{
    const auto resolution = state.range(0);
    auto mono = Bundle::bundle();
    mono->addChannelIndex(0);
    mono->setAvailable(true);
    auto trace = MeterTrace::trace<SpectrographMeterTrace>();
    trace->setBundle(mono);
    trace->setBallistic(factoryBallistic(QStringLiteral("digital")));
    trace->setResolution(resolution);
    trace->setInterpolation(interpolation);
    trace->setAveraging(averaging);
    if (!trace->initializeForSampleRate(48000, frames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    const auto block = noiseBlock();
    const quint64 blocks = std::max<quint64>(1, (quint64(1) << resolution) / frames);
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

void octaveBands(benchmark::State &state)
{
    spectrumTrace(state, 12, 0);
}

// The analysis alone: averaged, so no ballistics run between analyses.
void averagedOctaveBands(benchmark::State &state)
{
    spectrumTrace(state, 12, 1);
}

void rawBins(benchmark::State &state)
{
    spectrumTrace(state, 0, 0);
}

// The transform alone, as FFTW does it, for the same N.
void bareFFTW(benchmark::State &state)
{
    const auto n = int(quint64(1) << state.range(0));
    float *input = fftwf_alloc_real(std::size_t(n));
    fftwf_complex *output = fftwf_alloc_complex(std::size_t(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, input, output, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i)
        input[i] = float(std::sin(0.01 * i));
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(output);
    fftwf_free(input);
}

} // namespace

BENCHMARK(octaveBands)->Arg(10)->Arg(13)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(averagedOctaveBands)->Arg(10)->Arg(13)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareFFTW)->Arg(10)->Arg(13)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(rawBins)->Arg(16)->Unit(benchmark::kMicrosecond);
