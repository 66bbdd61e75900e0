// Wall time from the start of the application's launch to the first frame
// the first meter window of the default set has drawn. Run on a display
// (xvfb-run -a). Home, settings and data go to private folders.

#include "application/ApplicationDelegate.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/application/ZEPApplication.h"
#include "ui/layers/ZEPLayerView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Built on the first call and never deleted; the argument array and the temporary home are static
// so that they last as long as it does.
ZEPApplication &application()
{
    static int argc = 1;
    static char name[] = "AppStartupBench";
    static char *argv[] = {name, nullptr};
    static QTemporaryDir home;
    static ZEPApplication *app = [] {
        // The variables must be set before the constructor runs, so that paths looked up from then
        // on fall in the temporary folder.
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            qputenv(variable, home.path().toUtf8());
        ZEPLayerView::installDefaultSurfaceFormat();
        return new ZEPApplication(argc, argv);
    }();
    return *app;
}

// Takes meters in the delegate's order and skips those without window companions or a layer view;
// null when none has one.
ZEPLayerView *firstLayerView(const ApplicationDelegate &delegate)
{
    for (const auto &meter : delegate.meters())
        if (auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions()))
            if (auto *view = companions->window()->findChild<ZEPLayerView *>())
                return view;
    return nullptr;
}

void LaunchToFirstFrame(benchmark::State &state)
{
    ZEPApplication &app = application();
    MeterWindowCompanions::install();
    for (auto _ : state) {
        QTemporaryDir folder;
        // A new folder each iteration, so no launch reads settings an earlier one saved.
        ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
        QElapsedTimer clock;
        clock.start();
        auto delegate = ApplicationDelegate::launch(app, {}, defaults);
        ZEPLayerView *view = firstLayerView(*delegate);
        if (!view) {
            state.SkipWithError("the default set made no meter view");
            return;
        }
        QEventLoop loop;
        QObject::connect(view, &ZEPLayerView::framePainted, &loop, &QEventLoop::quit);
        // Bounds the wait at 10 s, so a view that never paints cannot hang the run.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // Read before the teardown, which stays untimed; 250,000,000 ns is reported as 0.25 s.
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        delegate.reset();
        // No event loop runs between iterations, so objects given to deleteLater are destroyed
        // here, before the next launch is timed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MeterCompanions::setFactory(nullptr);
}

} // namespace

BENCHMARK(LaunchToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
