// Main-thread cost per display frame of four scrolling history windows
// (two level histories, two Leq meters), each trace area 2048 points wide
// with a full history of varying entries, redrawn on every frame as the
// display loop asks. Run on a display (xvfb-run -a); the time reported is
// the main thread's CPU time per 1/60 s frame, not wall time.

#include "audio/ZEPAudioBufferList.h"
#include "meters/history/HistoryMeter.h"
#include "meters/history/LeqMeter.h"
#include "meters/measure/LevelPipelineTrace.h"
#include "meters/model/HistoryEntries.h"
#include "meters/model/MeterTrace.h"
#include "meters/settings/Bundle.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"

#include "support/MainThreadFrames.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace mainthreadframes;

constexpr double historyRate = 48000;
constexpr quint64 renderFrames = 512;
// The trace area is the window less the marker's 20 points (no rulers).
constexpr int windowWidth = int(HistoryEntries::capacity) + 40;

// A history meter of the class in a shown window, its trace measuring a
// swelling tone until the history is full.
std::shared_ptr<Meter> historyWindow(const QString &meterClass, const std::shared_ptr<Bundle> &bundle, int index)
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
        withBundle->setBundle(bundle);
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
    companions->window()->move(0, index * 200);
    companions->window()->resize(windowWidth, 190);
    companions->window()->show();
    if (!meter->initializeForSampleRate(historyRate, renderFrames))
        return nullptr;
    auto block = ZEPAudioBufferList::create(1, renderFrames);
    for (quint64 render = 0; render < 64; ++render) {
        for (quint64 i = 0; i < renderFrames; ++i)
            block->channel(0)[i] = float(double(render) / 64 * std::sin(double(render * renderFrames + i) * 0.13));
        meter->analyze(*block);
    }
    return meter;
}

void FourHistoryWindowsAt2048Columns(benchmark::State &state)
{
    application("AppHistoryWindowsBench");
    MeterWindowCompanions::install();
    auto bundle = Bundle::bundle();
    bundle->addChannelIndex(0);
    bundle->setAvailable(true);
    std::vector<std::shared_ptr<Meter>> meters;
    for (int i = 0; i < 4; ++i) {
        auto meter = historyWindow(i % 2 ? QStringLiteral("LeqMeter") : QStringLiteral("LevelHistoryMeter"), bundle, i);
        if (!meter) {
            state.SkipWithError("no history window could be made");
            return;
        }
        meters.push_back(meter);
    }
    runEventLoop(500); // first paints and window mapping out of the way

    constexpr int framesPerIteration = 30; // half a second at 60 Hz
    for (auto _ : state) {
        const double start = threadSeconds();
        runEventLoop(framesPerIteration * 1000 / 60);
        state.SetIterationTime((threadSeconds() - start) / framesPerIteration);
    }
    meters.clear();
    MeterCompanions::setFactory(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

BENCHMARK(FourHistoryWindowsAt2048Columns)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);
