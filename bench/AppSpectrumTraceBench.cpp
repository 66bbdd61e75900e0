// Render-thread cost of one spectrum analyser trace (12 bands per octave,
// Blackman, stereo noise summed to one signal, 512-frame blocks at 48 kHz)
// beside a bare fftwf_execute of the same N, for N = 2^10, 2^13 and 2^16:
// with the "digital" ballistic (run on every block), averaged (the
// analysis alone, no ballistic between analyses), and the worst layout,
// 32768 raw bins at N = 65536 with the ballistic.
//
// Both sides are timed by the thread's CPU time (CLOCK_THREAD_CPUTIME_ID)
// in the same run, in turns of one second of audio each: the trace fed one
// second of blocks, then FFTW running the transforms that second holds
// (48000 / N of them, on the same plan kind the trace uses). Counters:
// "ours" and "fftw" (CPU seconds per 100 s of audio) and "ratio". The
// goal is a ratio of at most 1.5 at N >= 8192 and 2.5 at N = 1024.
// Allocations per block must be 0. Run it pinned to one core
// (taskset -c 2 ...).

#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/spectrum/SpectrographMeterTrace.h"
#include "support/FactoryBallistics.h"
#include "support/ThreadTime.h"

#include "audio/ZEPAudioBufferList.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

constexpr quint64 frames = 512;
constexpr double rate = 48000;
constexpr quint64 blocksPerSecond = quint64(rate) / frames;

// Blocks of stereo noise, a second's worth, so that no two analyses see
// the same samples in step.
std::vector<std::shared_ptr<ZEPAudioBufferList>> noiseSecond()
{
    std::vector<std::shared_ptr<ZEPAudioBufferList>> blocks;
    quint32 seed = 1;
    for (quint64 b = 0; b < blocksPerSecond; ++b) {
        auto block = ZEPAudioBufferList::create(2, frames);
        for (quint64 c = 0; c < 2; ++c)
            for (quint64 f = 0; f < frames; ++f) {
                seed = seed * 1664525u + 1013904223u;
                block->channel(c)[f] = float(seed >> 8) / float(1 << 24) - 0.5f;
            }
        blocks.push_back(block);
    }
    return blocks;
}

// The peer: FFTW's forward real transform of N samples, planned as the
// trace's transform plans it.
class BareFFTW
{
public:
    explicit BareFFTW(unsigned resolution) : n_(int(1u << resolution))
    {
        input_ = fftwf_alloc_real(std::size_t(n_));
        output_ = fftwf_alloc_complex(std::size_t(n_ / 2 + 1));
        plan_ = fftwf_plan_dft_r2c_1d(n_, input_, output_, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        for (int i = 0; i < n_; ++i)
            input_[i] = float(std::sin(0.01 * i));
    }
    ~BareFFTW()
    {
        fftwf_destroy_plan(plan_);
        fftwf_free(output_);
        fftwf_free(input_);
    }
    BareFFTW(const BareFFTW &) = delete;
    BareFFTW &operator=(const BareFFTW &) = delete;

    void execute() noexcept { fftwf_execute(plan_); }

private:
    int n_;
    float *input_ = nullptr;
    fftwf_complex *output_ = nullptr;
    fftwf_plan plan_ = nullptr;
};

// Each iteration is 100 s of audio through the trace and through FFTW.
void spectrumTrace(benchmark::State &state, qint64 interpolation, float averaging)
{
    const auto resolution = unsigned(state.range(0));
    auto stereo = Bundle::bundle();
    stereo->addChannelIndex(0);
    stereo->addChannelIndex(1);
    stereo->setAvailable(true);
    auto trace = MeterTrace::trace<SpectrographMeterTrace>();
    trace->setBundle(stereo);
    trace->setBallistic(factoryBallistic(QStringLiteral("digital")));
    trace->setResolution(resolution);
    trace->setInterpolation(interpolation);
    trace->setAveraging(averaging);
    if (!trace->initializeForSampleRate(rate, frames)) {
        state.SkipWithError("initialisation failed");
        return;
    }
    BareFFTW fftw(resolution);
    const auto second = noiseSecond();
    // The transforms one second of audio holds, carried over between turns.
    const double transformsPerSecond = rate / double(quint64(1) << resolution);
    double transformsOwed = 0;
    for (const auto &block : second)
        trace->analyze(*block);
    double ours = 0;
    double peer = 0;
    AllocationCounter counter;
    for (auto _ : state) {
        for (int s = 0; s < 100; ++s) {
            const double start = threadSeconds();
            for (const auto &block : second)
                trace->analyze(*block);
            const double middle = threadSeconds();
            transformsOwed += transformsPerSecond * double(second.size() * frames) / rate;
            for (; transformsOwed >= 1; transformsOwed -= 1)
                fftw.execute();
            const double end = threadSeconds();
            ours += middle - start;
            peer += end - middle;
        }
        benchmark::ClobberMemory();
    }
    const auto iterations = double(state.iterations());
    state.counters["allocationsPerBlock"] = double(counter.count()) / (iterations * 100 * double(second.size()));
    state.counters["bands"] = double(trace->bandCount());
    state.counters["ours"] = ours / iterations;
    state.counters["fftw"] = peer / iterations;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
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

} // namespace

BENCHMARK(octaveBands)->Arg(10)->Arg(13)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(averagedOctaveBands)->Arg(10)->Arg(13)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(rawBins)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
