// Main-thread cost per display frame of four scrolling history windows
// (two level histories and two Leq meters; then four power balances),
// each trace area 2048 points wide with a full history of varying
// entries. The "Still" cases stop feeding once the history is full (a
// paused meter: the display loop asks every frame, nothing changed); the
// "Scrolling" ones go on feeding from a thread of their own, one
// 512-frame block every 512 frames of 48 kHz as a sound card's thread
// does, at the speed of one entry a block (the history moves by one or
// two columns a frame). Run on a display (xvfb-run -a); the time
// reported is the main thread's CPU time per 1/60 s frame, not wall
// time.

#include "audio/ZEPAudioBufferList.h"
#include "meters/history/HistoryMeter.h"
#include "meters/history/LeqMeter.h"
#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/Bundle.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"

#include "support/MainThreadFrames.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace mainthreadframes;

constexpr double historyRate = 48000;
constexpr quint64 renderFrames = 512;
// The trace area is the window less the marker's 20 points (no rulers),
// or all of it.
constexpr int windowWidth = int(HistoryEntries::capacity) + 40;

// The bundles of the two channels rendered.
struct BenchBundles
{
    std::shared_ptr<Bundle> first, second;
};

// A history meter of the class in a shown window, its trace measuring a
// swelling tone (against a fading one, for a balance) until the history
// is full.
// One block of a swelling tone against a fading one, the swell starting
// again every 64 blocks.
void feedBlock(Meter &meter, ZEPAudioBufferList &block, quint64 render)
{
    const double swell = double(render % 64) / 64;
    for (quint64 i = 0; i < renderFrames; ++i) {
        const double tone = std::sin(double(render * renderFrames + i) * 0.13);
        block.channel(0)[i] = float(swell * tone);
        block.channel(1)[i] = float((1 - swell) * tone);
    }
    meter.analyze(block);
}

std::shared_ptr<Meter> historyWindow(const QString &meterClass, const BenchBundles &bundles, int index)
{
    auto meter = Meter::meterWithClassName(meterClass);
    auto *history = dynamic_cast<HistoryMeter *>(meter.get());
    if (!history)
        return nullptr;
    history->setRulerSize(QStringLiteral("none"));
    history->setSpeed(history->fastestSpeed() - 1);
    if (auto *leq = dynamic_cast<LeqMeter *>(history))
        leq->setAnalysisLength(LeqMeter::shortestAnalysis);
    auto trace = MeterTrace::traceWithClassName(meterClass + QStringLiteral("Trace"));
    if (!trace)
        return nullptr;
    trace->setProperties({{QStringLiteral("fill"), QStringLiteral("faded")}});
    meter->insertObject(trace, 0);
    if (auto *withBundle = dynamic_cast<LevelPipelineTrace *>(trace.get()))
        withBundle->setBundle(bundles.first);
    if (auto *balance = dynamic_cast<PowerBalanceMeterTrace *>(trace.get())) {
        balance->setChannelXBundle(bundles.first);
        balance->setChannelYBundle(bundles.second);
    }
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
    companions->window()->move(0, index * 200);
    companions->window()->resize(windowWidth, 190);
    companions->window()->show();
    if (!meter->initializeForSampleRate(historyRate, renderFrames))
        return nullptr;
    auto block = ZEPAudioBufferList::create(2, renderFrames);
    for (quint64 render = 0; render < 64; ++render)
        feedBlock(*meter, *block, render);
    return meter;
}

std::shared_ptr<Bundle> benchBundle(quint64 channel)
{
    auto bundle = Bundle::bundle();
    bundle->addChannelIndex(channel);
    bundle->setAvailable(true);
    return bundle;
}

enum class Feeding
{
    Still,
    Scrolling
};

// Feeds the meters one block each per block period on its own thread, as
// a sound card's thread does, until it goes.
class Feeder
{
public:
    explicit Feeder(const std::vector<std::shared_ptr<Meter>> &meters)
        : thread_([this, meters] {
              auto block = ZEPAudioBufferList::create(2, renderFrames);
              const auto period = std::chrono::microseconds(quint64(1e6 * double(renderFrames) / historyRate));
              auto next = std::chrono::steady_clock::now();
              for (quint64 render = 64; !stop_.load(); ++render) {
                  for (const auto &meter : meters)
                      feedBlock(*meter, *block, render);
                  next += period;
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~Feeder()
    {
        stop_.store(true);
        thread_.join();
    }
    Feeder(const Feeder &) = delete;
    Feeder &operator=(const Feeder &) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void historyWindowsAt2048Columns(benchmark::State &state, std::initializer_list<const char *> meterClasses,
                                 Feeding feeding)
{
    application("AppHistoryWindowsBench");
    MeterWindowCompanions::install();
    const BenchBundles bundles{benchBundle(0), benchBundle(1)};
    std::vector<std::shared_ptr<Meter>> meters;
    int i = 0;
    for (const char *meterClass : meterClasses) {
        auto meter = historyWindow(QLatin1String(meterClass), bundles, i++);
        if (!meter) {
            state.SkipWithError("no history window could be made");
            return;
        }
        // One entry a block.
        if (feeding == Feeding::Scrolling)
            if (auto *history = dynamic_cast<HistoryMeter *>(meter.get()))
                history->setSpeed(0);
        meters.push_back(meter);
    }
    std::unique_ptr<Feeder> feeder;
    if (feeding == Feeding::Scrolling)
        feeder = std::make_unique<Feeder>(meters);
    runEventLoop(500); // first paints and window mapping out of the way

    constexpr int framesPerIteration = 30; // half a second at 60 Hz
    for (auto _ : state) {
        const double start = threadSeconds();
        runEventLoop(framesPerIteration * 1000 / 60);
        state.SetIterationTime((threadSeconds() - start) / framesPerIteration);
    }
    feeder.reset();
    meters.clear();
    MeterCompanions::setFactory(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void FourHistoryWindowsAt2048Columns(benchmark::State &state, Feeding feeding)
{
    historyWindowsAt2048Columns(state, {"LevelHistoryMeter", "LeqMeter", "LevelHistoryMeter", "LeqMeter"}, feeding);
}

void FourPowerBalanceWindowsAt2048Columns(benchmark::State &state, Feeding feeding)
{
    historyWindowsAt2048Columns(
        state, {"PowerBalanceMeter", "PowerBalanceMeter", "PowerBalanceMeter", "PowerBalanceMeter"}, feeding);
}

} // namespace

BENCHMARK_CAPTURE(FourHistoryWindowsAt2048Columns, Still, Feeding::Still)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(FourHistoryWindowsAt2048Columns, Scrolling, Feeding::Scrolling)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(FourPowerBalanceWindowsAt2048Columns, Still, Feeding::Still)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(FourPowerBalanceWindowsAt2048Columns, Scrolling, Feeding::Scrolling)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);
