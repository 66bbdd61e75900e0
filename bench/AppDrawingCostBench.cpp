// What drawing meter windows costs the whole program: sets of meter windows
// opened from a set document as a user opens one, fed by the default input
// (on a machine without a sound card, the virtual input's 1 kHz tone).
// Run on a display at 60 Hz (scripts/test/with_display.sh, or xvfb-run -a
// with a 24-bit screen); under Xvfb OpenGL is Mesa's software renderer,
// whose threads count here too. Home, settings and data go to private
// folders.
//
// Counters, once every window drew and the program ran two more seconds:
// "core_percent" is the process's CPU time (every thread) per wall time
// over five seconds, in percent of one core; "fps_min" and "fps_max" the
// fewest and most frames any one window drew per second then; "RSS_MiB"
// the whole program's resident memory. The time is from opening the set
// to the first frame of its last window.
//
// EachKind opens one window of one kind (the argument indexes kindNames)
// and reports its cost alone, in microseconds of CPU per display frame
// ("cpu_us_per_frame", the whole process less the same program with no
// meter window open) and frames drawn per second.
//
// PopoverMemory opens one window of each kind and then opens and closes
// every window's settings popover ten times; "RSS_start_MiB",
// "RSS_first_round_MiB" and "RSS_end_MiB" are the resident memory before
// the first, after the first round and after the last, "change_percent"
// how much it grew. It runs in a program of its own: the figures are the
// same alone and in the whole run.
//
// WindowMemory opens one meter window of the size and kind given and reports
// what it added to the resident memory ("MiB_window"), against the
// allowance of 4 MiB plus three times its pixels in 32 bits
// ("MiB_allowed"). Each case runs in a process of its own, after a small
// window of its kind loaded what every window shares: the figure is the
// same alone and in the whole run.

#include "application/ApplicationDelegate.h"
#include "application/SetDocument.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterPopoverController.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"

#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/OwnProcess.h"
#include "support/ProgramProcess.h"
#include "ui/application/ZEPApplication.h"
#include "ui/controls/ZEPPopover.h"
#include "ui/layers/ZEPLayerView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;
constexpr int settleMilliseconds = 2000;
constexpr int measureMilliseconds = 5000;
// How long a popover stays open and the program runs after it closed.
constexpr int popoverMilliseconds = 100;
constexpr int popoverRounds = 10;

// The twenty kinds of meter.
constexpr std::array<const char *, 20> kindNames = {"LevelMeter",          "VUMeter",           "BBCMeter",
                                                    "NumericalMeter",      "LUMeter",           "LissajousMeter",
                                                    "SpectrographMeter",   "LevelHistoryMeter", "LeqMeter",
                                                    "PowerBalanceMeter",   "CorrelationMeter",  "WaveformMeter",
                                                    "OscilloscopeMeter",   "HighEndMeter",      "LowEndMeter",
                                                    "SpectrogramMeter",    "LUHistoryMeter",    "CoherenceMeter",
                                                    "CompareSpectraMeter", "ComparePhaseMeter"};

ZEPApplication &application()
{
    return programprocess::application("AppDrawingCostBench");
}

using programprocess::residentBytes;

// CPU time of every thread of the process.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QString frameText(int x, int y, int width, int height)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(x).arg(y).arg(width).arg(height);
}

// A meter of the kind as "New Meter" makes it (its factory default
// settings), as a set document stores it.
QVariantMap meterOfKind(const QString &kind, int index, const QString &frame)
{
    QVariantMap meter;
    if (auto made = Meter::meterWithClassName(kind)) {
        const QTemporaryDir folder;
        const ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Kind.plist")));
        if (made->setProperties(MeterPopoverController::defaultSettings(kind, defaults).value_or(QVariantMap())))
            meter = made->properties();
    }
    meter.insert(QStringLiteral("class"), kind);
    meter.insert(Meter::Key::name, QStringLiteral("Meter %1").arg(index + 1));
    meter.insert(Meter::Key::frame, frame);
    return meter;
}

QString writeSet(const QTemporaryDir &folder, const QString &name, const QVariantList &meters)
{
    QString path = folder.filePath(name + QStringLiteral(".set"));
    if (meters.isEmpty()
        || !ZEPPropertyList::writeFile(SetDocument::dictionary(meters), path, ZEPPropertyList::Format::Binary))
        return {};
    return path;
}

// The default set as it ships, windows where it places them.
QVariantList defaultMeters()
{
    return ZEPPropertyList::readFile(QStringLiteral(":/app/defaultSet.plist")).toList();
}

// One meter of each kind in a grid of 300 x 160 windows on a 1920 x 1080
// screen.
QVariantList everyKind()
{
    QVariantList meters;
    for (int i = 0; i < int(kindNames.size()); ++i)
        meters.append(meterOfKind(QString::fromLatin1(kindNames.at(std::size_t(i))), i,
                                  frameText(10 + (i % 6) * 315, 30 + (i / 6) * 200, 300, 160)));
    return meters;
}

std::vector<ZEPLayerView *> layerViews(const ApplicationDelegate &delegate)
{
    std::vector<ZEPLayerView *> views;
    for (const auto &meter : delegate.meters())
        if (auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions()))
            views.push_back(companions->window()->contentView());
    return views;
}

bool everyWindowDrew(const ApplicationDelegate &delegate, qsizetype count)
{
    const auto views = layerViews(delegate);
    return qsizetype(views.size()) == count
           && std::all_of(views.begin(), views.end(), [](const ZEPLayerView *view) { return view->frameCount() > 0; });
}

std::unique_ptr<ApplicationDelegate> openSet(ZEPUserDefaults &defaults, const QString &set, qsizetype count)
{
    auto delegate = ApplicationDelegate::launch(application(), {set}, defaults);
    if (!spinMainLoopUntil([&] { return everyWindowDrew(*delegate, count); }, 60000))
        return nullptr;
    return delegate;
}

void close(std::unique_ptr<ApplicationDelegate> delegate)
{
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runEventLoop(200);
}

struct Cost
{
    double corePercent = 0;
    double fpsMin = 0;
    double fpsMax = 0;
    std::vector<double> fps; // each view's
};

// Runs the event loop for the measuring time; what it cost and how often
// each view drew.
Cost measure(const std::vector<ZEPLayerView *> &views)
{
    std::vector<quint64> framesBefore;
    framesBefore.reserve(views.size());
    for (const ZEPLayerView *view : views)
        framesBefore.push_back(view->frameCount());
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processSeconds();
    runEventLoop(measureMilliseconds);
    const double cpu = processSeconds() - cpuBefore;
    const double wall = double(clock.nsecsElapsed()) * 1e-9;
    Cost cost{100 * cpu / wall, 1e9, 0, {}};
    for (std::size_t i = 0; i < views.size(); ++i) {
        const double fps = double(views.at(i)->frameCount() - framesBefore.at(i)) / wall;
        cost.fps.push_back(fps);
        cost.fpsMin = std::min(cost.fpsMin, fps);
        cost.fpsMax = std::max(cost.fpsMax, fps);
    }
    if (views.empty())
        cost.fpsMin = 0;
    return cost;
}

// The windows that drew frames, each as "kind:frames per second".
std::string framesPerKind(const ApplicationDelegate &delegate, const Cost &cost)
{
    std::string label;
    std::size_t i = 0;
    for (const auto &meter : delegate.meters()) {
        if (!dynamic_cast<MeterWindowCompanions *>(meter->companions()))
            continue;
        const double fps = i < cost.fps.size() ? cost.fps[i] : 0;
        ++i;
        if (fps >= 0.5)
            label += meter->className().toStdString() + ":" + std::to_string(int(std::lround(fps))) + " ";
    }
    return label.empty() ? "no window drew" : "drew: " + label;
}

void runSet(benchmark::State &state, const QVariantList &meters)
{
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    const QString set = writeSet(folder, QStringLiteral("Meters"), meters);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto delegate = set.isEmpty() ? nullptr : openSet(defaults, set, meters.size());
        if (!delegate) {
            state.SkipWithError("not every meter window drew");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
        runEventLoop(settleMilliseconds);
        const Cost cost = measure(layerViews(*delegate));
        state.SetLabel(framesPerKind(*delegate, cost));
        state.counters["core_percent"] = cost.corePercent;
        state.counters["fps_min"] = cost.fpsMin;
        state.counters["fps_max"] = cost.fpsMax;
        state.counters["RSS_MiB"] = residentBytes() / mebibyte;
        close(std::move(delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

void DefaultSet(benchmark::State &state)
{
    runSet(state, defaultMeters());
}

void TwentyKinds(benchmark::State &state)
{
    runSet(state, everyKind());
}

// The program's cost with no meter window: what EachKind subtracts.
double idleCorePercent(ZEPUserDefaults &defaults, const QString &set)
{
    static double idle = -1;
    if (idle >= 0)
        return idle;
    auto delegate = ApplicationDelegate::launch(application(), {set}, defaults);
    runEventLoop(settleMilliseconds);
    idle = measure({}).corePercent;
    close(std::move(delegate));
    return idle;
}

void EachKind(benchmark::State &state)
{
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    const QString kind = QString::fromLatin1(kindNames.at(std::size_t(state.range(0))));
    const QString set = writeSet(folder, QStringLiteral("One"), {meterOfKind(kind, 0, frameText(100, 100, 300, 160))});
    const QString empty = folder.filePath(QStringLiteral("Empty.set"));
    if (!ZEPPropertyList::writeFile(SetDocument::dictionary({}), empty, ZEPPropertyList::Format::Binary)) {
        state.SkipWithError("no set could be written");
        return;
    }
    const double idle = idleCorePercent(defaults, empty);
    state.SetLabel(kind.toStdString());
    for (auto _ : state) {
        auto delegate = set.isEmpty() ? nullptr : openSet(defaults, set, 1);
        if (!delegate) {
            state.SkipWithError("the meter window did not draw");
            break;
        }
        runEventLoop(settleMilliseconds);
        const Cost cost = measure(layerViews(*delegate));
        state.SetIterationTime(1);
        // A percent of a core is 10 ms per second: at 60 Hz, 1e4 / 60 us per frame.
        state.counters["cpu_us_per_frame"] = std::max(0.0, cost.corePercent - idle) * 1e4 / 60;
        state.counters["fps"] = cost.fpsMax;
        close(std::move(delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

void WindowMemory(benchmark::State &state)
{
    // What a window adds depends on what the process did before: the heap
    // and Mesa's state that earlier cases grew take the window's memory
    // without growing the program. Each size measures in a fresh program.
    if (!ownprocess::isOwnProcess()) {
        ownprocess::run(state,
                        "WindowMemory/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1)) + "/"
                            + std::to_string(state.range(2)),
                        {"MiB_window", "MiB_allowed"});
        return;
    }
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const QString kind = QString::fromLatin1(kindNames.at(std::size_t(state.range(2))));
    const QString warm = writeSet(folder, QStringLiteral("Warm"), {meterOfKind(kind, 0, frameText(10, 30, 300, 160))});
    const QString set =
        writeSet(folder, QStringLiteral("One"), {meterOfKind(kind, 0, frameText(10, 30, width, height))});
    // The first window loads what every later one shares (libraries,
    // fonts, an OpenGL context): that is no window's own cost.
    auto first = warm.isEmpty() ? nullptr : openSet(defaults, warm, 1);
    if (!first) {
        state.SkipWithError("the meter window did not draw");
        return;
    }
    close(std::move(first));
    state.SetLabel(kind.toStdString());
    for (auto _ : state) {
        const double before = residentBytes();
        auto delegate = openSet(defaults, set, 1);
        if (!delegate) {
            state.SkipWithError("the meter window did not draw");
            break;
        }
        runEventLoop(settleMilliseconds);
        state.SetIterationTime(1);
        state.counters["MiB_window"] = (residentBytes() - before) / mebibyte;
        state.counters["MiB_allowed"] = 4 + 3.0 * width * height * 4 / mebibyte;
        close(std::move(delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

// Opens the settings popover of every window of the set and closes it
// again, as its title bar button and its close do.
void openAndCloseEveryPopover(const ApplicationDelegate &delegate)
{
    for (const auto &meter : delegate.meters()) {
        auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
        if (!companions)
            continue;
        MeterWindowTitlebar *titlebar = companions->window()->titlebar();
        titlebar->presentPopover(titlebar->popoverButton());
        runEventLoop(popoverMilliseconds);
        if (ZEPPopover *popover = titlebar->popover())
            popover->close();
        runEventLoop(popoverMilliseconds);
    }
}

void PopoverMemory(benchmark::State &state)
{
    // After the other cases the program starts larger and reuses what
    // they left: the popovers measure in a fresh program.
    if (!ownprocess::isOwnProcess()) {
        ownprocess::run(state, "PopoverMemory",
                        {"RSS_start_MiB", "RSS_first_round_MiB", "RSS_end_MiB", "change_percent"});
        return;
    }
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    const QVariantList meters = everyKind();
    const QString set = writeSet(folder, QStringLiteral("Meters"), meters);
    for (auto _ : state) {
        auto delegate = set.isEmpty() ? nullptr : openSet(defaults, set, meters.size());
        if (!delegate) {
            state.SkipWithError("not every meter window drew");
            break;
        }
        runEventLoop(settleMilliseconds);
        const double start = residentBytes();
        openAndCloseEveryPopover(*delegate);
        const double firstRound = residentBytes();
        for (int round = 1; round < popoverRounds; ++round)
            openAndCloseEveryPopover(*delegate);
        runEventLoop(settleMilliseconds);
        const double end = residentBytes();
        state.SetIterationTime(1);
        state.counters["RSS_start_MiB"] = start / mebibyte;
        state.counters["RSS_first_round_MiB"] = firstRound / mebibyte;
        state.counters["RSS_end_MiB"] = end / mebibyte;
        state.counters["change_percent"] = 100 * (end - start) / start;
        close(std::move(delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

} // namespace

BENCHMARK(DefaultSet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TwentyKinds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EachKind)->DenseRange(0, int(kindNames.size()) - 1)->UseManualTime()->Iterations(1);
BENCHMARK(PopoverMemory)->UseManualTime()->Iterations(1);
BENCHMARK(WindowMemory)
    ->Args({300, 160, 0})
    ->Args({1900, 1100, 0})
    ->Args({300, 160, 6})
    ->Args({1900, 1100, 6})
    ->UseManualTime()
    ->Iterations(1);
