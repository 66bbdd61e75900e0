// Time of one rebuild of the application's graph (stop, unbuild, build,
// initialise, start) with a few level meters, as every model change costs
// it on the main thread. Virtual devices on the manual clock: no device
// thread runs. The user defaults write behind, so no file write is timed.
// FramesLostPerRebuild (below) counts what a rebuild costs the meters in
// audio rather than in time.

#include "application/ApplicationDelegate.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/settings/ApplicationLists.h"
#include "stream/Stream.h"

#include "audio/ZEPAudioBufferList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/AppStreamOnVirtualDevices.h"
#include "support/CoreApplication.h"
#include "support/VirtualDevices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using appstream::BenchStream;

QCoreApplication &application()
{
    return coreapplication::application("AppStreamRebuildBench");
}

void RebuildWithMeters(benchmark::State &state)
{
    application();
    ManualClockScope clock;
    BenchStream bench(state, virtualDeviceConfiguration("bench:input", 2, 0),
                      virtualDeviceConfiguration("bench:output", 0, 2));
    if (!bench.stream)
        return;
    ApplicationDelegate &delegate = bench.delegate;
    const auto &stream = bench.stream;
    for (int m = 0; m < state.range(0); ++m) {
        auto meter = Meter::make<LevelMeter>();
        for (quint64 t = 0; t < 2; ++t)
            meter->insertObject(MeterTrace::trace<LevelMeterTrace>(), t);
        delegate.insertObject(meter, quint64(m));
    }
    for (auto _ : state) {
        if (!(stream->stop() && stream->uninitialize() && stream->initialize() && stream->start())) {
            state.SkipWithError("the rebuild failed");
            return;
        }
    }
}

// Frames of the input that a meter already in the chain never analyses
// because another meter was added or removed (each iteration one of
// each), because the whole graph was rebuilt (stop, unbuild, build,
// start, as a device or source change does), or because the player's
// chain was built again as a song change does (with the player enabled
// beside the input; a song change used to rebuild the whole graph). The
// virtual devices run on
// their own clock threads, as a sound card would; a frame counts as
// analysed when its block carries the input's sine (silence read while
// the playthrough aligns again is lost too). A loaded machine starves the
// device threads now and then, so each runs five times: read the median.
class AnalysedFramesTrace : public MeterTrace
{
public:
    void analyze(const ZEPAudioBufferList &block) noexcept override
    {
        const float *samples = block.numberOfChannels() > 0 ? block.channel(0) : nullptr;
        bool signal = false;
        for (quint64 frame = 0; samples && frame < block.frames() && !signal; ++frame)
            signal = samples[frame] != 0.0f;
        if (signal)
            signalFrames.fetch_add(block.frames(), std::memory_order_relaxed);
    }
    std::atomic<quint64> signalFrames{0};
};

enum class RebuildKind
{
    MeterAddedAndRemoved,
    WholeGraph,
    PlayerChain
};

void FramesLostPerRebuild(benchmark::State &state, RebuildKind kind)
{
    application();
    constexpr double rate = 48000;
    auto inputConfiguration = virtualDeviceConfiguration("bench:clockInput", 2, 0, 256);
    auto outputConfiguration = virtualDeviceConfiguration("bench:clockOutput", 0, 2, 256);
    inputConfiguration.sampleRate = rate;
    outputConfiguration.sampleRate = rate;
    BenchStream bench(state, inputConfiguration, outputConfiguration);
    if (!bench.stream)
        return;
    ApplicationDelegate &delegate = bench.delegate;
    const auto &stream = bench.stream;
    if (kind == RebuildKind::PlayerChain
        && !(bench.defaults.setObject(2, QStringLiteral("playerNumberOfChannels"))
             && bench.defaults.setObject(true, QStringLiteral("playerEnabled")))) {
        state.SkipWithError("the player could not be enabled");
        return;
    }
    auto watched = Meter::make<LevelMeter>();
    const auto counter = MeterTrace::trace<AnalysedFramesTrace>();
    watched->insertObject(counter, 0);
    delegate.insertObject(watched, 0);
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    settle();
    // Frames not analysed over a stretch since `start`, when `analysed`
    // had been (a block's worth either way where the stretch cuts blocks).
    const auto missed = [&counter](std::chrono::steady_clock::time_point start, quint64 analysed) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return std::pair{elapsed.count() * rate - double(counter->signalFrames.load() - analysed), elapsed.count()};
    };
    // What a loaded machine loses without any rebuild (device threads
    // that miss their deadlines), per second, taken off the result.
    const auto steadyStart = std::chrono::steady_clock::now();
    const quint64 steadyAnalysed = counter->signalFrames.load();
    for (int stretch = 0; stretch < 4; ++stretch)
        settle();
    const auto [steadyMissed, steadySeconds] = missed(steadyStart, steadyAnalysed);
    const double missedPerSecond = steadyMissed / steadySeconds;
    double lost = 0;
    quint64 rebuilds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const quint64 analysed = counter->signalFrames.load();
        if (kind == RebuildKind::MeterAddedAndRemoved) {
            delegate.insertObject(Meter::make<LevelMeter>(), 1);
            settle();
            delegate.removeObjectFromMetersAtIndex(1);
            rebuilds += 2;
        } else if (kind == RebuildKind::PlayerChain) {
            if (!stream->changePlayerChain([] {})) {
                state.SkipWithError("the player's chain could not be built");
                return;
            }
            rebuilds += 1;
        } else {
            const std::lock_guard control(*stream->controlMutex());
            if (!(stream->stop() && stream->uninitialize() && stream->initialize() && stream->start())) {
                state.SkipWithError("the rebuild failed");
                return;
            }
            rebuilds += 1;
        }
        settle();
        const auto [frames, seconds] = missed(start, analysed);
        lost += frames - missedPerSecond * seconds;
    }
    state.counters["framesLostPerRebuild"] = rebuilds ? lost / double(rebuilds) : 0.0;
    state.counters["framesMissedPerSecondWithout"] = missedPerSecond;
    delegate.removeObjectFromMetersAtIndex(0);
}

// The frames-lost benchmarks' runs, in real time.
void fiveRunsOfEightRebuilds(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Iterations(8)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(RebuildWithMeters)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FramesLostPerRebuild, meterAddedAndRemoved, RebuildKind::MeterAddedAndRemoved)
    ->Apply(fiveRunsOfEightRebuilds);
BENCHMARK_CAPTURE(FramesLostPerRebuild, wholeGraph, RebuildKind::WholeGraph)->Apply(fiveRunsOfEightRebuilds);
BENCHMARK_CAPTURE(FramesLostPerRebuild, playerChain, RebuildKind::PlayerChain)->Apply(fiveRunsOfEightRebuilds);
