// Render-thread cost of one spectrum analyser trace (12 bands per octave,
// Blackman, stereo noise summed to one signal, 512-frame blocks at 48 kHz)
// beside a bare fftwf_execute of the same N, for N = 2^10, 2^13 and 2^16:
// with the "digital" ballistic (run on every block), averaged (the
// analysis alone, no ballistic between analyses), and the worst layout,
// 32768 raw bins at N = 65536 with the ballistic.
//
// Both sides run the measured plan (FFTW_MEASURE), the best plan an FFTW
// user makes and the one the program's transforms plan from its wisdom
// once the length was measured: the benchmark keeps a ZEPFFTWisdom as the
// program does, has the length measured before it makes the trace, and
// fails a case whose trace would run an estimated plan.
//
// Both sides are timed by the thread's CPU time (CLOCK_THREAD_CPUTIME_ID)
// in the same run, in turns of 0.8 s of audio each: the trace fed the
// turn's blocks, then FFTW running the transforms they hold (38400 / N of
// them). Counters:
// "ours" and "fftw" (CPU seconds per 100 s of audio), "ratio", and "goal"
// with "met" (1 or 0): a ratio of at most 1.5 at N >= 8192 and 2.5 at
// N = 1024. docs/PERFORMANCE.md says why a row misses it.
// Allocations per block must be 0. Run it pinned to one core
// (taskset -c 2 ...).

#include "meters/settings/Ballistic.h"
#include "meters/settings/Bundle.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"
#include "support/FactoryBallistics.h"
#include "support/SideBySide.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPFFTWisdom.h"
#include "audio/ZEPRealFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

constexpr quint64 frames = 512;
constexpr double rate = 48000;
// 100 s of audio in 125 turns of 75 blocks (0.8 s).
constexpr quint64 blocksPerTurn = 75;
constexpr int turns = 125;

// A turn's blocks of stereo noise, so that no two analyses in a turn see
// the same samples.
std::vector<std::shared_ptr<ZEPAudioBufferList>> noiseTurn()
{
    std::vector<std::shared_ptr<ZEPAudioBufferList>> blocks;
    quint32 seed = 1;
    for (quint64 b = 0; b < blocksPerTurn; ++b) {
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

// The program's wisdom (kept in no file here): the lengths the traces ask
// for are measured as the program measures them.
ZEPFFTWisdom &spectrumBenchWisdom()
{
    static ZEPFFTWisdom wisdom{QString()};
    return wisdom;
}

// The peer: FFTW's forward real transform of N samples with the measured
// plan, the best an FFTW user makes.
class BareFFTW
{
public:
    explicit BareFFTW(unsigned resolution) : n_(int(1u << resolution))
    {
        input_ = fftwf_alloc_real(std::size_t(n_));
        output_ = fftwf_alloc_complex(std::size_t(n_ / 2 + 1));
        {
            std::lock_guard lock(ZEPFFTWisdom::plannerLock());
            plan_ = fftwf_plan_dft_r2c_1d(n_, input_, output_,
                                          ZEPFFTWisdom::measuredFlags(ZEPFFTWisdom::Transform::Forward));
        }
        // Measuring overwrote the input: it is filled after planning.
        for (int i = 0; i < n_; ++i)
            input_[i] = float(std::sin(0.01 * i));
    }
    ~BareFFTW()
    {
        std::lock_guard lock(ZEPFFTWisdom::plannerLock());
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
    // The length measured first, as a running program has it measured.
    ZEPFFTWisdom &wisdom = spectrumBenchWisdom();
    (void)ZEPRealFFT::create(resolution);
    wisdom.waitForMeasurements();
    if (!ZEPFFTWisdom::holdsMeasuredPlan(ZEPFFTWisdom::Transform::Forward, 1 << resolution)) {
        state.SkipWithError("the length was not measured: the trace would run an estimated plan");
        return;
    }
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
    const auto blocks = noiseTurn();
    // The transforms a turn's audio holds, carried over between turns.
    const double transformsPerTurn = double(blocksPerTurn * frames) / double(quint64(1) << resolution);
    double transformsOwed = 0;
    for (const auto &block : blocks)
        trace->analyze(*block);
    SideBySide timing;
    for (auto _ : state) {
        for (int turn = 0; turn < turns; ++turn)
            timing.turn(
                [&] {
                    for (const auto &block : blocks)
                        trace->analyze(*block);
                },
                [&] {
                    transformsOwed += transformsPerTurn;
                    for (; transformsOwed >= 1; transformsOwed -= 1)
                        fftw.execute();
                });
        benchmark::ClobberMemory();
    }
    timing.report(state, "fftw", double(turns * blocksPerTurn));
    state.counters["bands"] = double(trace->bandCount());
    // The goal for this N and whether this run meets it (1) or not (0);
    // the raw-bin layout is timed for its cost alone.
    if (interpolation == 0)
        return;
    const double goal = resolution >= 13 ? 1.5 : 2.5;
    state.counters["goal"] = goal;
    state.counters["met"] = state.counters["ratio"] <= goal ? 1 : 0;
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
