// Main-thread cost per display frame of open meter windows whose layers do
// not change: the display loop of each window runs, nothing repaints.
// Run on a display (xvfb-run -a); the time reported is the main thread's
// CPU time per 1/60 s frame, not wall time.

#include "meters/model/Meter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"

#include "support/MainThreadFrames.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int windowCount = 20;

using namespace mainthreadframes;

void TwentyStillMeterWindows(benchmark::State &state)
{
    application("AppMeterWindowsBench");
    MeterWindowCompanions::install();
    std::vector<std::shared_ptr<Meter>> meters;
    for (int i = 0; i < windowCount; ++i) {
        auto meter = Meter::meterWithClassName(QStringLiteral("Meter"));
        if (!meter) {
            state.SkipWithError("no meter window could be made");
            return;
        }
        auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
        companions->window()->move(10 + (i % 5) * 250, 10 + (i / 5) * 190);
        companions->window()->show();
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

BENCHMARK(TwentyStillMeterWindows)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);
