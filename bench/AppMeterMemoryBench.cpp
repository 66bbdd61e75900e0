// Resident memory of the program with 8 and with 40 meter windows open,
// opened from a set document as a user opens one (the default set's seven
// meters over and over, each window in a place of its own). Run on a
// display (xvfb-run -a); home, settings and data go to private folders.
//
// Counters, in MiB, once the windows have settled (ten seconds after
// every window drew; the case fails when a meter then reads nothing, see
// bench/support/SettledMeterWindows.h):
// "RSS_MiB" is the whole program's resident memory, "MiB_per_window" what
// opening the set added for each window. The time is from opening the set
// to the first frame of its last window. Each count runs in a program of
// its own that first opened and closed the default set: the figure is the
// same alone and in the whole run.

#include "application/ApplicationDelegate.h"
#include "application/SetDocument.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterWindowCompanions.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/OwnProcess.h"
#include "support/ProgramProcess.h"
#include "support/SettledMeterWindows.h"
#include "ui/application/ZEPApplication.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

ZEPApplication &application()
{
    return programprocess::application("AppMeterMemoryBench");
}

using programprocess::residentBytes;

QVariantList defaultMeters()
{
    return ZEPPropertyList::readFile(QStringLiteral(":/app/defaultSet.plist")).toList();
}

// A set of `count` meters taken from the default set in turn, laid out in
// a grid so that no window hides another one wholly.
QString writeSet(const QTemporaryDir &folder, int count)
{
    const QVariantList defaults = defaultMeters();
    if (defaults.isEmpty())
        return {};
    QVariantList meters;
    for (int i = 0; i < count; ++i) {
        QVariantMap meter = defaults.at(i % defaults.size()).toMap();
        meter.insert(Meter::Key::name, QStringLiteral("Meter %1").arg(i + 1));
        meter.insert(Meter::Key::frame,
                     QStringLiteral("{{%1, %2}, {300, 140}}").arg(10 + (i % 6) * 310).arg(20 + (i / 6) * 150));
        meters.append(meter);
    }
    QString path = folder.filePath(QStringLiteral("Meters %1.set").arg(count));
    if (!ZEPPropertyList::writeFile(SetDocument::dictionary(meters), path, ZEPPropertyList::Format::Binary))
        return {};
    return path;
}

// The program with the set of `count` meters open and every window drawn
// once; null when that did not happen.
std::unique_ptr<ApplicationDelegate> openSet(ZEPApplication &app, ZEPUserDefaults &defaults, const QString &set,
                                             qsizetype count)
{
    auto delegate = ApplicationDelegate::launch(app, {set}, defaults);
    if (!spinMainLoopUntil([&] { return settledmeterwindows::everyWindowDrew(*delegate, count); }, 60000))
        return nullptr;
    return delegate;
}

void close(std::unique_ptr<ApplicationDelegate> delegate)
{
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void OpenMeterWindows(benchmark::State &state)
{
    // After the 8 windows closed, the 40 reuse the heap and Mesa's state
    // they grew and left: each count measures in a fresh program.
    if (!ownprocess::isOwnProcess()) {
        ownprocess::run(state, "OpenMeterWindows/" + std::to_string(state.range(0)), {"RSS_MiB", "MiB_per_window"});
        return;
    }
    ZEPApplication &app = application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    const auto count = qsizetype(state.range(0));
    // The first window of each kind loads what every later one shares
    // (libraries, fonts, the OpenGL context, which only some kinds draw
    // with): that is no window's own cost.
    const auto kinds = defaultMeters().size();
    const QString warm = writeSet(folder, int(kinds));
    const QString set = writeSet(folder, int(count));
    auto first = warm.isEmpty() ? nullptr : openSet(app, defaults, warm, kinds);
    if (set.isEmpty() || !first) {
        state.SkipWithError("no set could be written and opened");
        return;
    }
    close(std::move(first));
    for (auto _ : state) {
        const double before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        auto delegate = openSet(app, defaults, set, count);
        if (!delegate) {
            state.SkipWithError("not every meter window drew");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        const std::string failure = settledmeterwindows::settle(*delegate);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const double after = residentBytes();
        state.counters["RSS_MiB"] = after / mebibyte;
        state.counters["MiB_per_window"] = (after - before) / mebibyte / double(count);
        close(std::move(delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

} // namespace

BENCHMARK(OpenMeterWindows)->Arg(8)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
