// Time of one rebuild of the application's graph (stop, unbuild, build,
// initialise, start) with a few level meters, as every model change costs
// it on the main thread. Virtual devices on the manual clock: no device
// thread runs. The user defaults write behind, so no file write is timed.

#include "application/ApplicationDelegate.h"
#include "meters/level/LevelMeter.h"
#include "meters/level/LevelMeterTrace.h"
#include "meters/settings/ApplicationLists.h"
#include "stream/Stream.h"

#include "foundation/ZEPUserDefaults.h"
#include "support/VirtualDevices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "AppStreamRebuildBench";
    static char *argv[] = {name, nullptr};
    static auto *app = new QCoreApplication(argc, argv);
    return *app;
}

void RebuildWithMeters(benchmark::State &state)
{
    application();
    ManualClockScope clock;
    ScopedVirtualAudioDevice input(virtualDeviceConfiguration("bench:input", 2, 0));
    ScopedVirtualAudioDevice output(virtualDeviceConfiguration("bench:output", 0, 2));
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    defaults.registerDefaults({{"bundles", ApplicationLists::defaultBundles()}});
    if (!defaults.setObject(QStringLiteral("bench:input"), QStringLiteral("inputDeviceUID"))
        || !defaults.setObject(QStringLiteral("bench:output"), QStringLiteral("outputDeviceUID"))
        || !defaults.setObject(true, QStringLiteral("inputDeviceEnabled"))) {
        state.SkipWithError("the devices could not be chosen");
        return;
    }
    ApplicationDelegate delegate(defaults);
    delegate.lists().load();
    const auto stream = Stream::make(&delegate);
    if (!stream) {
        state.SkipWithError("no stream");
        return;
    }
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

} // namespace

BENCHMARK(RebuildWithMeters)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
