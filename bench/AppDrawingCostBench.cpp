// What drawing meter windows costs the whole program, fed by the default
// input (on a machine without a sound card, the virtual input's 1 kHz
// tone). Run on a display at 60 Hz (scripts/test/with_display.sh, or
// xvfb-run -a with a 24-bit screen); under Xvfb OpenGL is Mesa's software
// renderer, whose threads count here too. Home, settings and data go to
// private folders.
//
// The virtual devices run on a clock that never skips a block and runs
// each input block with its output block
// (core/tests/support/GaplessVirtualClock.h): the devices' own clocks lose
// input, as sound cards do, wherever the machine holds a real-time thread
// for a tenth of a second, which a busy virtual machine does several times
// a second when its host takes a virtual CPU away, and every try then lost
// input. The blocks, and the work each one does in the program, are the
// same.
//
// TwentyKinds makes one meter of each kind from the Meters menu, as a
// user makes them: each kind's default settings, reading the inputs they
// name, each window at the size and place the program gives it. DefaultSet
// opens the default set as it ships. Both are fed the virtual input's
// steady tone, the best case, on which a settled window draws nothing.
// DefaultSetOnProgramme and TwentyKindsOnProgramme make the same meters
// with the player as the default input, playing a minute of programme
// material made at bench time (bench/support/ProgrammeMaterial.h), which
// keeps most windows drawing. Every case measures only once its meters
// have settled (bench/support/SettledMeterWindows.h: ten seconds after
// every window drew its first frame), and fails before it measures when a
// meter then reads nothing (bench/support/MeterReadings.h: what each kind
// reads, trace by trace; a hidden trace, a silent source or a channel the
// device lacks read nothing), or when a level meter misses the level it
// is fed by more than 1 dB (bench/support/MeterLevels.h: on the tone, the
// level its settings make of the tone; on programme material, what the
// same meter reads of the same stretch of the file fed offline, over a
// watch of three seconds), or on programme material when a power balance
// meter's mean over the entries it shows strays from what the same meter
// shows of the same stretch offline (bench/support/MeterBalances.h).
//
// Counters, measured over five seconds after the settling: "core_percent"
// is the process's CPU time (every thread) per wall time, in percent of
// one core, "main_percent" the main thread's share of it (the layers'
// painting and, with llvmpipe rasterising on the thread that draws, the
// OpenGL layers'; the rest is the audio threads' analysis, the player and
// Qt's helpers); "fps_min" and "fps_max" the fewest and most frames any one
// window drew per second; "late_max" the most display frames a second
// any one window missed while it changed (a change still unpainted when
// the next frame began, or frames a busy main thread let pass): a window
// that draws fewer frames than the display shows and misses none drew
// every frame in which it changed; "RSS_MiB" the whole program's resident
// memory; "tries" how many measurements it took to get one that lost no
// input on the way to the meters from the windows' first frames to the
// end of the measurement (a gap moves what the meters show, and makes
// them draw until it has scrolled out of every history): a try that lost
// input is tried again from a fresh program with fresh meters, up to three
// times, and a case whose every try lost input fails; "feed_late_ms" the
// longest the feed's clock woke after a block was due while it measured
// (how long the machine held it: the blocks it owed then came at once);
// "load_1min" the machine's load average as the case ended its
// measurement, since the figures spread with what else the machine runs.
// The label names every window with the frames it drew per second
// ("kind:frames"). The time is from the first menu item (or opening the
// set) to the first frame of the last window; on programme material it
// includes starting the player first.
//
// EachKind makes one window of one kind from the Meters menu (the
// argument indexes kindNames) and reports its cost alone, in microseconds
// of CPU per display frame ("cpu_us_per_frame", the whole process less
// the same program with no meter window open; "main_us_per_frame" the
// same of the main thread alone) and frames drawn per
// second, with "tries", "feed_late_ms" and "load_1min" as above; the label names the kind, its window's size in points and the
// tone, and a case that cannot be measured names the kind and why.
// EachKindOnTone does the same with the virtual input's sine at
// another frequency (the second argument, in Hz; the bench tunes it
// through the virtual devices' test hook), EachKindOnProgramme with the
// player's programme material (the program it subtracts plays it too).
//
// PopoverMemory makes one window of each kind from the Meters menu and
// then opens and closes every window's settings popover ten times as a
// user does, through the X server (xdotool): a click on the title bar's
// settings button, the popover taking the focus, Escape;
// "RSS_start_MiB", "RSS_first_round_MiB" and "RSS_end_MiB" are the
// resident memory before the first, after the first round and after the
// last, "change_percent" how much it grew. It runs in a program of its
// own: the figures are the same alone and in the whole run.
//
// WindowMemory opens one meter window of the size and kind given (a set
// document holding a meter as "New Meter" makes it, at that size: the
// size is what it measures) and reports what it added to the resident
// memory ("MiB_window"), against the allowance of 4 MiB plus three times
// its pixels in 32 bits ("MiB_allowed"). Each case runs in a process of
// its own, after a small window of its kind loaded what every window
// shares: the figure is the same alone and in the whole run.
//
// The measured FFT plans, kept as the program keeps them (a wisdom object
// living, its file in a private cache folder), start from nothing in
// these cases. StartWithEmptyWisdom opens the default set (0) or one
// window of each kind (1, 300 x 160 windows of a set document) and reports
// the time from opening it to the first frame of its last window
// (the fewest and most milliseconds over the runs,
// "last_first_frame_ms_min" and "_max"), while the lengths its spectra ask
// for are measured. NewFFTLength opens the default set, waits until its lengths
// are measured, then sets the spectrum analyser to its longest FFT length,
// which is not measured yet, as its settings do, and reports the longest
// time between two frames of any other window that drew steadily in the
// three seconds before (ten frames a second or more, never a quarter of a
// second without one), over the three seconds from the change, the worst
// of the runs ("gap_max_ms"; "gap_before_ms" the same before the change).
// It plays the programme material, as the ...OnProgramme cases do: on the
// steady tone no window draws once settled, so none would be watched; a
// run that lost input while the windows were watched fails. Both first
// open their set once, settled and checked as the other cases are, and
// fail when a meter then reads nothing or nothing was measured.

#include "application/ApplicationDelegate.h"
#include "application/MeterSet.h"
#include "application/SetDocument.h"
#include "meters/model/Meter.h"
#include "meters/spectrum/analyser/SpectrumFrontEndTrace.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "meters/window/MeterWindowTitlebar.h"
#include "meters/window/MeterWindowTitlebarButton.h"

#include "audio/ZEPFFTWisdom.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "foundation/archives/ZEPPropertyList.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/GaplessVirtualClock.h"
#include "support/MachineLoad.h"
#include "support/OwnProcess.h"
#include "support/ProgramProcess.h"
#include "support/ProgrammeMaterial.h"
#include "support/SettledMeterWindows.h"
#include "ui/application/ZEPApplication.h"
#include "ui/controls/ZEPPopover.h"
#include "ui/layers/ZEPLayerView.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using settledmeterwindows::everyWindowDrew;
using settledmeterwindows::layerViews;
using settledmeterwindows::runEventLoop;
using settledmeterwindows::settle;
using settledmeterwindows::settleMilliseconds;

constexpr double mebibyte = 1024.0 * 1024.0;
constexpr int measureMilliseconds = 5000;
// How long a popover stays open and the program runs after it closed.
constexpr int popoverMilliseconds = 100;
constexpr int popoverRounds = 10;
// How long the program runs after the last round before its memory counts.
constexpr int afterPopoversMilliseconds = 2000;

// The twenty kinds of meter.
constexpr std::array<const char *, 20> kindNames = {"LevelMeter",          "VUMeter",           "BBCMeter",
                                                    "NumericalMeter",      "LUMeter",           "LissajousMeter",
                                                    "SpectrographMeter",   "LevelHistoryMeter", "LeqMeter",
                                                    "PowerBalanceMeter",   "CorrelationMeter",  "WaveformMeter",
                                                    "OscilloscopeMeter",   "HighEndMeter",      "LowEndMeter",
                                                    "SpectrogramMeter",    "LUHistoryMeter",    "CoherenceMeter",
                                                    "CompareSpectraMeter", "ComparePhaseMeter"};

// The virtual devices' clock, which never skips a block
// (core/tests/support/GaplessVirtualClock.h), made with the application
// before any device runs.
GaplessVirtualClock &feedClock()
{
    static GaplessVirtualClock clock;
    return clock;
}

ZEPApplication &application()
{
    ZEPApplication &made = programprocess::application("AppDrawingCostBench");
    feedClock();
    return made;
}

using programprocess::residentBytes;

// CPU time of every thread of the process, or of the calling one.
double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

QString frameText(int x, int y, int width, int height)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(x).arg(y).arg(width).arg(height);
}

QString writeSet(const QTemporaryDir &folder, const QString &name, const QVariantList &meters)
{
    QString path = folder.filePath(name + QStringLiteral(".set"));
    if (!ZEPPropertyList::writeFile(SetDocument::dictionary(meters), path, ZEPPropertyList::Format::Binary))
        return {};
    return path;
}

// A meter window to make: its kind and where it stands.
struct NewMeter
{
    QString kind;
    QString frame;
};

// The meters as "New Meter" makes them (each kind's default settings,
// with the inputs they name), stored as a set document stores them. They
// are made in the program, after it loaded its lists of inputs, as the
// menu item makes them. Empty when one could not be made.
QVariantList newMeters(ZEPUserDefaults &defaults, const std::vector<NewMeter> &made)
{
    // A program with no meter to start with: a set without meters is
    // refused with an alert, which would wait for an answer.
    if (!defaults.setObject(QVariantList(), QStringLiteral("meters")))
        return {};
    auto delegate = ApplicationDelegate::launch(application(), {}, defaults);
    QVariantList meters;
    for (const NewMeter &meter : made) {
        const auto madeMeter = MeterSet::newMeter(meter.kind, defaults);
        if (!madeMeter)
            return {};
        QVariantMap properties = madeMeter->properties();
        properties.insert(Meter::Key::name, QStringLiteral("Meter %1").arg(meters.size() + 1));
        properties.insert(Meter::Key::frame, meter.frame);
        meters.append(properties);
    }
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runEventLoop(200);
    return meters;
}

// The default set as it ships, windows where it places them.
QVariantList defaultMeters()
{
    return ZEPPropertyList::readFile(QStringLiteral(":/app/defaultSet.plist")).toList();
}

// One meter of each kind, made as "New Meter" makes it, in a grid of
// 300 x 160 windows on a 1920 x 1080 screen.
QVariantList everyKindInAGrid(ZEPUserDefaults &defaults)
{
    std::vector<NewMeter> made;
    made.reserve(kindNames.size());
    for (int i = 0; i < int(kindNames.size()); ++i)
        made.push_back({QString::fromLatin1(kindNames.at(std::size_t(i))),
                        frameText(10 + (i % 6) * 315, 30 + (i / 6) * 200, 300, 160)});
    return newMeters(defaults, made);
}

QStringList everyKind()
{
    QStringList kinds;
    for (const char *kind : kindNames)
        kinds.append(QString::fromLatin1(kind));
    return kinds;
}

// One meter of the kind as "New Meter" makes it, in the frame given.
QVariantList oneOfKind(ZEPUserDefaults &defaults, const QString &kind, const QString &frame)
{
    return newMeters(defaults, {{kind, frame}});
}

// The program with the set open and every window drawn; null when that
// did not happen. With `beforeMeters` the program launches with no
// meters, does that, and then opens the set as a document opened from the
// desktop; otherwise it opens the set as it launches.
std::unique_ptr<ApplicationDelegate> openSet(ZEPUserDefaults &defaults, const QString &set, qsizetype count,
                                             std::string &failure,
                                             const settledmeterwindows::BeforeMeters &beforeMeters = {})
{
    std::unique_ptr<ApplicationDelegate> delegate;
    if (beforeMeters) {
        delegate = settledmeterwindows::madeFromTheMenu(application(), defaults, {}, failure, beforeMeters);
        if (!delegate)
            return nullptr;
        delegate->applicationOpenFile(set);
    } else {
        delegate = ApplicationDelegate::launch(application(), {set}, defaults);
    }
    if (!spinMainLoopUntil([&] { return everyWindowDrew(*delegate, count); }, 60000)) {
        failure = "not every meter window drew";
        return nullptr;
    }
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
    double mainPercent = 0; // the main thread's share: the drawing
    double fpsMin = 0;
    double fpsMax = 0;
    double lateMax = 0; // the most frames a second any view missed
    std::vector<double> fps; // each view's
    double feedLateMax = 0; // the longest the feed's clock woke late, in ms
};

// Runs the event loop for the measuring time; what it cost and how often
// each view drew.
Cost measureOnce(const std::vector<ZEPLayerView *> &views)
{
    std::vector<quint64> framesBefore;
    std::vector<quint64> lateBefore;
    for (const ZEPLayerView *view : views) {
        framesBefore.push_back(view->frameCount());
        lateBefore.push_back(view->lateFrameCount());
    }
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double mainBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    (void)feedClock().takeLongestLateMilliseconds();
    runEventLoop(measureMilliseconds);
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    const double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
    const double wall = double(clock.nsecsElapsed()) * 1e-9;
    Cost cost{100 * cpu / wall, 100 * mainCpu / wall, 1e9, 0, 0, {}, feedClock().takeLongestLateMilliseconds()};
    for (std::size_t i = 0; i < views.size(); ++i) {
        const double fps = double(views.at(i)->frameCount() - framesBefore.at(i)) / wall;
        cost.lateMax = std::max(cost.lateMax, double(views.at(i)->lateFrameCount() - lateBefore.at(i)) / wall);
        cost.fps.push_back(fps);
        cost.fpsMin = std::min(cost.fpsMin, fps);
        cost.fpsMax = std::max(cost.fpsMax, fps);
    }
    if (views.empty())
        cost.fpsMin = 0;
    return cost;
}

// How often a measurement is tried before a case that loses input on
// every try fails, and how long the program runs after each try so that
// input lost in its last blocks, which the render side counts when it
// next pulls, has been counted (a stretch still going on counts as far as
// it went: settledmeterwindows::lostInputFrames).
constexpr int measureTries = 3;
constexpr int lossCountedMilliseconds = 1500;

// Launches the program with its meters drawn (null, with `failure` set,
// when that did not happen).
using Launch = std::function<std::unique_ptr<ApplicationDelegate>(std::string &failure)>;
// Lets the launched program's meters settle; empty when they then read
// what they are fed, else why not.
using Settle = std::function<std::string(const ApplicationDelegate &)>;

// A measurement and the program it measured, with the time from the
// launch to the first frame of its last window.
struct Measured
{
    std::unique_ptr<ApplicationDelegate> delegate;
    Cost cost;
    double launchSeconds = 0;
};

// Launches, settles and measures until a try loses no input on the way to
// the meters from its windows' first frames to the end of its measurement:
// a gap moves what a level, a history or a spectrum shows, and the
// program then draws more than it would until the gap has left every
// meter (a history scrolls it through its whole length), so each try
// starts again from a fresh program with fresh meters, and a try that
// lost input is judged by no reading it missed. Nothing, with `failure`
// set, when the launch failed, every try lost input, a try that lost none
// missed its readings, or a loss could not be told. `tries` counts the
// tries.
std::optional<Measured> measure(const Launch &launch, const Settle &settleMeters, int &tries, std::string &failure)
{
    if (!feedClock().isRunning()) {
        failure = "the virtual devices could not be put on the benchmark's clock";
        return std::nullopt;
    }
    for (tries = 1; tries <= measureTries; ++tries) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<ApplicationDelegate> delegate = launch(failure);
        if (!delegate)
            return std::nullopt;
        const double launchSeconds = double(clock.nsecsElapsed()) * 1e-9;
        const auto lostBefore = settledmeterwindows::lostInputFrames(*delegate);
        const std::string missed = settleMeters(*delegate);
        const std::optional<Cost> cost =
            missed.empty() ? std::optional<Cost>(measureOnce(layerViews(*delegate))) : std::nullopt;
        runEventLoop(lossCountedMilliseconds);
        const auto lostAfter = settledmeterwindows::lostInputFrames(*delegate);
        if (!lostBefore || !lostAfter) {
            failure = "the stream counts no lost input: a loss could not be told";
            return std::nullopt;
        }
        if (*lostAfter == *lostBefore) {
            if (!cost) {
                failure = missed;
                return std::nullopt;
            }
            return Measured{std::move(delegate), *cost, launchSeconds};
        }
        close(std::move(delegate));
    }
    failure = "input was lost on the way to the meters in each of " + std::to_string(measureTries)
              + " tries, each with fresh meters";
    return std::nullopt;
}

// Every window with the frames it drew per second, "kind:frames".
std::string framesPerKind(const ApplicationDelegate &delegate, const Cost &cost)
{
    std::string label;
    std::size_t i = 0;
    for (const auto &meter : delegate.meters()) {
        if (!dynamic_cast<MeterWindowCompanions *>(meter->companions()))
            continue;
        const double fps = i < cost.fps.size() ? cost.fps[i] : 0;
        ++i;
        label +=
            (label.empty() ? "" : " ") + meter->className().toStdString() + ":" + std::to_string(int(std::lround(fps)));
    }
    return label.empty() ? "no window" : label;
}

// Opens the program with its meter windows drawn; null, with `failure`
// set, when that did not happen.
using Opener = std::function<std::unique_ptr<ApplicationDelegate>(
    ZEPUserDefaults &, const QTemporaryDir &, const settledmeterwindows::BeforeMeters &, std::string &failure)>;

// What the meters are fed: the virtual input's steady tone, or the
// player playing programme material (bench/support/ProgrammeMaterial.h).
enum class Feed
{
    Tone,
    Programme
};

// Gets the program ready for the feed before it launches (the material
// made, the player the default input): false, with `failure` set, when
// that failed.
bool prepareFeed(Feed feed, ZEPUserDefaults &defaults, const QTemporaryDir &folder,
                 programmematerial::Material &material, std::string &failure)
{
    if (feed == Feed::Tone)
        return true;
    if (!material.make(folder, failure))
        return false;
    if (!programmematerial::preferThePlayer(defaults)) {
        failure = "the defaults could not be written";
        return false;
    }
    return true;
}

// What the meters read on the feed.
meterreadings::Input readingsOf(Feed feed)
{
    return feed == Feed::Tone ? meterreadings::Input::SameOnEveryChannel : meterreadings::Input::Programme;
}

// What starts the feed in the launched program before its meters are
// made: nothing for the tone, which plays from the start.
settledmeterwindows::BeforeMeters feedStarter(Feed feed, const programmematerial::Material &material)
{
    if (feed == Feed::Tone)
        return {};
    return [&material](ApplicationDelegate &delegate, std::string &failure) {
        return programmematerial::play(delegate, material, failure);
    };
}

void runSet(benchmark::State &state, Feed feed, const Opener &open)
{
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    programmematerial::Material material;
    std::string failure;
    if (!prepareFeed(feed, defaults, folder, material, failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const Launch launch = [&](std::string &why) { return open(defaults, folder, feedStarter(feed, material), why); };
    const Settle settleOnTheFeed = [&](const ApplicationDelegate &delegate) {
        std::string why = settle(delegate, settleMilliseconds, readingsOf(feed));
        if (why.empty() && feed == Feed::Programme) {
            why = programmematerial::whyMissesTheMaterial(delegate, material);
            if (!why.empty())
                why.insert(0, "a meter misses what the material holds: ");
        }
        return why;
    };
    for (auto _ : state) {
        int tries = 0;
        std::optional<Measured> measured = measure(launch, settleOnTheFeed, tries, failure);
        if (!measured) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const Cost &cost = measured->cost;
        state.SetIterationTime(measured->launchSeconds);
        state.SetLabel(framesPerKind(*measured->delegate, cost));
        state.counters["core_percent"] = cost.corePercent;
        state.counters["main_percent"] = cost.mainPercent;
        state.counters["fps_min"] = cost.fpsMin;
        state.counters["fps_max"] = cost.fpsMax;
        state.counters["late_max"] = cost.lateMax;
        state.counters["RSS_MiB"] = residentBytes() / mebibyte;
        state.counters["tries"] = tries;
        state.counters["feed_late_ms"] = cost.feedLateMax;
        state.counters["load_1min"] = oneMinuteLoadAverage();
        close(std::move(measured->delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

// The program with the default set as it ships open and drawn.
std::unique_ptr<ApplicationDelegate> openDefaultSet(ZEPUserDefaults &defaults, const QTemporaryDir &folder,
                                                    const settledmeterwindows::BeforeMeters &beforeMeters,
                                                    std::string &failure)
{
    const QVariantList meters = defaultMeters();
    const QString set = meters.isEmpty() ? QString() : writeSet(folder, QStringLiteral("Meters"), meters);
    if (set.isEmpty()) {
        failure = "the default set could not be written";
        return nullptr;
    }
    return openSet(defaults, set, meters.size(), failure, beforeMeters);
}

std::unique_ptr<ApplicationDelegate> makeTwentyKinds(ZEPUserDefaults &defaults, const QTemporaryDir &,
                                                     const settledmeterwindows::BeforeMeters &beforeMeters,
                                                     std::string &failure)
{
    return settledmeterwindows::madeFromTheMenu(application(), defaults, everyKind(), failure, beforeMeters);
}

void DefaultSet(benchmark::State &state)
{
    runSet(state, Feed::Tone, openDefaultSet);
}

void TwentyKinds(benchmark::State &state)
{
    runSet(state, Feed::Tone, makeTwentyKinds);
}

void DefaultSetOnProgramme(benchmark::State &state)
{
    runSet(state, Feed::Programme, openDefaultSet);
}

void TwentyKindsOnProgramme(benchmark::State &state)
{
    runSet(state, Feed::Programme, makeTwentyKinds);
}

// The size of the program's first meter window, "width x height" in
// points.
std::string windowSize(const ApplicationDelegate &delegate)
{
    for (const auto &meter : delegate.meters())
        if (auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions())) {
            const QSize size = companions->window()->size();
            return std::to_string(size.width()) + " x " + std::to_string(size.height());
        }
    return "no window";
}

// The program's cost with no meter window, settled as the meters are, on
// the feed (the player playing the material on programme): what EachKind
// and EachKindOnProgramme subtract, the whole process's and the main
// thread's; nothing, with `failure` set, when it could not be measured.
std::optional<Cost> idleCost(ZEPUserDefaults &defaults, std::string &failure, Feed feed,
                             const programmematerial::Material &material)
{
    static std::array<std::optional<Cost>, 2> idle;
    std::optional<Cost> &known = idle.at(std::size_t(feed));
    if (known)
        return known;
    int tries = 0;
    std::optional<Measured> measured = measure(
        [&](std::string &why) {
            return settledmeterwindows::madeFromTheMenu(application(), defaults, {}, why, feedStarter(feed, material));
        },
        [](const ApplicationDelegate &) {
            runEventLoop(settleMilliseconds);
            return std::string();
        },
        tries, failure);
    if (!measured)
        return std::nullopt;
    known = measured->cost;
    close(std::move(measured->delegate));
    return known;
}

// The virtual input's sine at `frequency` on every channel while it
// lives, then at its own again: a setting of the bench's (the program
// offers none), through the virtual devices' test hook.
class TunedTone
{
public:
    explicit TunedTone(double frequency) : tuned_(tune(frequency)) {}
    ~TunedTone() { (void)tune(ZEPVirtualAudioSignal::sineFrequency); }
    TunedTone(const TunedTone &) = delete;
    TunedTone &operator=(const TunedTone &) = delete;

    bool isTuned() const noexcept { return tuned_; }

private:
    static bool tune(double frequency)
    {
        ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
        ZEPAudioObjectID input = 0;
        return hardware.virtualBackend() && hardware.defaultInputDevice(input) == kZEPAudioHardwareNoError
               && hardware.virtualBackend()->setSineFrequencies(input, frequency, frequency);
    }

    bool tuned_;
};

// One window of the kind alone on the feed: the virtual input's sine at
// `frequency`, or the player's programme material.
void runEachKind(benchmark::State &state, const QString &kind, Feed feed, double frequency)
{
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    programmematerial::Material material;
    std::string failure;
    if (!prepareFeed(feed, defaults, folder, material, failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::optional<Cost> idle = idleCost(defaults, failure, feed, material);
    if (!idle) {
        state.SkipWithError(("the program without meters: " + failure).c_str());
        return;
    }
    const TunedTone tone(frequency);
    if (!tone.isTuned()) {
        state.SkipWithError("the virtual input's sine could not be tuned");
        return;
    }
    const Launch launch = [&](std::string &why) {
        return settledmeterwindows::madeFromTheMenu(application(), defaults, {kind}, why, feedStarter(feed, material));
    };
    for (auto _ : state) {
        int tries = 0;
        std::optional<Measured> measured = measure(
            launch,
            [feed](const ApplicationDelegate &delegate) {
                return settle(delegate, settleMilliseconds, readingsOf(feed));
            },
            tries, failure);
        if (!measured) {
            state.SkipWithError((kind.toStdString() + ": " + failure).c_str());
            break;
        }
        const Cost &cost = measured->cost;
        state.SetIterationTime(1);
        state.SetLabel(kind.toStdString() + " " + windowSize(*measured->delegate) + " on "
                       + (feed == Feed::Tone ? std::to_string(int(std::lround(frequency))) + " Hz"
                                             : std::string("programme material")));
        // A percent of a core is 10 ms per second: at 60 Hz, 1e4 / 60 us per frame.
        state.counters["cpu_us_per_frame"] = std::max(0.0, cost.corePercent - idle->corePercent) * 1e4 / 60;
        state.counters["main_us_per_frame"] = std::max(0.0, cost.mainPercent - idle->mainPercent) * 1e4 / 60;
        state.counters["fps"] = cost.fpsMax;
        state.counters["tries"] = tries;
        state.counters["feed_late_ms"] = cost.feedLateMax;
        state.counters["load_1min"] = oneMinuteLoadAverage();
        close(std::move(measured->delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

void EachKind(benchmark::State &state)
{
    runEachKind(state, QString::fromLatin1(kindNames.at(std::size_t(state.range(0)))), Feed::Tone,
                ZEPVirtualAudioSignal::sineFrequency);
}

void EachKindOnTone(benchmark::State &state)
{
    runEachKind(state, QString::fromLatin1(kindNames.at(std::size_t(state.range(0)))), Feed::Tone,
                double(state.range(1)));
}

void EachKindOnProgramme(benchmark::State &state)
{
    runEachKind(state, QString::fromLatin1(kindNames.at(std::size_t(state.range(0)))), Feed::Programme,
                ZEPVirtualAudioSignal::sineFrequency);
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
    const QVariantList small = oneOfKind(defaults, kind, frameText(10, 30, 300, 160));
    const QVariantList sized = oneOfKind(defaults, kind, frameText(10, 30, width, height));
    const QString warm = small.isEmpty() ? QString() : writeSet(folder, QStringLiteral("Warm"), small);
    const QString set = sized.isEmpty() ? QString() : writeSet(folder, QStringLiteral("One"), sized);
    // The first window loads what every later one shares (libraries,
    // fonts, an OpenGL context): that is no window's own cost.
    std::string failure = "the meters could not be made";
    auto first = warm.isEmpty() || set.isEmpty() ? nullptr : openSet(defaults, warm, 1, failure);
    if (!first) {
        state.SkipWithError(failure.c_str());
        return;
    }
    close(std::move(first));
    state.SetLabel(kind.toStdString());
    for (auto _ : state) {
        const double before = residentBytes();
        auto delegate = openSet(defaults, set, 1, failure);
        if (delegate)
            failure = settle(*delegate);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(1);
        state.counters["MiB_window"] = (residentBytes() - before) / mebibyte;
        state.counters["MiB_allowed"] = 4 + 3.0 * width * height * 4 / mebibyte;
        close(std::move(delegate));
    }
    MeterCompanions::setFactory(nullptr);
}

// Real input through the X server (its test extension, as xdotool sends
// it), with the event loop running meanwhile; false when it failed.
bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/xdotool"), arguments);
    return spinMainLoopUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000)
           && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Opens the settings popover of every window of the set and closes it
// again as a user does: a click on the title bar's settings button, the
// popover taking the focus, Escape. Empty, or what did not happen.
std::string openAndCloseEveryPopover(const ApplicationDelegate &delegate)
{
    for (const auto &meter : delegate.meters()) {
        auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
        if (!companions)
            continue;
        MeterWindowTitlebar *titlebar = companions->window()->titlebar();
        const QWidget *button = titlebar->popoverButton();
        const QPoint at = button->mapToGlobal(button->rect().center());
        const std::string kind = meter->className().toStdString();
        // Brought to the front first, as a window manager does with a
        // window clicked where a neighbour does not cover it.
        if (!xdotool({QStringLiteral("windowraise"), QString::number(companions->window()->winId())}))
            return "xdotool could not raise a window";
        if (!xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")}))
            return "xdotool could not click";
        if (!spinMainLoopUntil([titlebar] { return titlebar->popover() && titlebar->popover()->isVisible(); }, 10000))
            return kind + "'s popover did not open";
        // The popover takes the focus when clicked (its corner, off its
        // controls), as it does under a window manager when it opens.
        ZEPPopover *popover = titlebar->popover();
        const QPoint corner = popover->mapToGlobal(QPoint(2, 2));
        if (!xdotool({QStringLiteral("mousemove"), QString::number(corner.x()), QString::number(corner.y()),
                      QStringLiteral("click"), QStringLiteral("1")}))
            return "xdotool could not click";
        if (!spinMainLoopUntil([popover] { return popover->isActiveWindow(); }, 10000))
            return kind + "'s popover did not take the focus";
        runEventLoop(popoverMilliseconds);
        if (!xdotool({QStringLiteral("key"), QStringLiteral("Escape")}))
            return "xdotool could not press Escape";
        if (!spinMainLoopUntil([titlebar] { return !titlebar->popover()->isVisible(); }, 10000))
            return kind + "'s popover did not close on Escape";
        runEventLoop(popoverMilliseconds);
    }
    return {};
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
    for (auto _ : state) {
        std::string failure;
        auto delegate = settledmeterwindows::madeFromTheMenu(application(), defaults, everyKind(), failure);
        if (delegate)
            failure = settle(*delegate);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const double start = residentBytes();
        failure = openAndCloseEveryPopover(*delegate);
        const double firstRound = residentBytes();
        for (int round = 1; round < popoverRounds && failure.empty(); ++round)
            failure = openAndCloseEveryPopover(*delegate);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        runEventLoop(afterPopoversMilliseconds);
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

// FFT plans measured as the program measures them, from nothing: no
// plan in the process, the file in a private cache folder.
struct EmptyWisdom
{
    EmptyWisdom() { ZEPFFTWisdom::forgetMeasuredPlans(); }
    QString file() const { return cache.filePath(QStringLiteral("fftw-wisdom")); }

    QTemporaryDir cache;
    ZEPFFTWisdom wisdom{file()};
};

// Opens the set once and closes it: what the first window of a kind loads
// (fonts, OpenGL state, its lengths measured) is no part of what the
// cases measure after it. False when the set did not open.
bool warmUp(ZEPUserDefaults &defaults, const QString &set, qsizetype count, benchmark::State &state,
            const programmematerial::Material *material = nullptr)
{
    EmptyWisdom plans;
    std::string failure = "the set could not be written";
    const Feed feed = material ? Feed::Programme : Feed::Tone;
    const auto beforeMeters = material ? feedStarter(feed, *material) : settledmeterwindows::BeforeMeters();
    auto delegate = set.isEmpty() ? nullptr : openSet(defaults, set, count, failure, beforeMeters);
    if (!delegate) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    failure = settle(*delegate, settleMilliseconds, readingsOf(feed));
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    plans.wisdom.waitForMeasurements();
    close(std::move(delegate));
    return true;
}

void StartWithEmptyWisdom(benchmark::State &state)
{
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    const QVariantList meters = state.range(0) == 0 ? defaultMeters() : everyKindInAGrid(defaults);
    const QString set = meters.isEmpty() ? QString() : writeSet(folder, QStringLiteral("Meters"), meters);
    state.SetLabel(state.range(0) == 0 ? "default set" : "twenty kinds");
    double shortest = 1e9;
    double longest = 0;
    if (!warmUp(defaults, set, meters.size(), state))
        return;
    for (auto _ : state) {
        EmptyWisdom plans;
        QElapsedTimer clock;
        clock.start();
        std::string failure = "the set could not be written";
        auto delegate = set.isEmpty() ? nullptr : openSet(defaults, set, meters.size(), failure);
        if (!delegate) {
            state.SkipWithError(failure.c_str());
            break;
        }
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        shortest = std::min(shortest, seconds * 1e3);
        longest = std::max(longest, seconds * 1e3);
        state.counters["last_first_frame_ms_min"] = shortest;
        state.counters["last_first_frame_ms_max"] = longest;
        plans.wisdom.waitForMeasurements();
        close(std::move(delegate));
        if (!QFile::exists(plans.file())) {
            state.SkipWithError("nothing was measured: the start did not wait for measurements");
            break;
        }
    }
    MeterCompanions::setFactory(nullptr);
}

// Each view's longest time between two frames, to the millisecond, while
// the event loop runs for the time given (the frame counts are read every
// millisecond the main thread is free), and how many frames it drew;
// `atStart` runs on the main thread once the watch began.
struct FrameGaps
{
    std::vector<qint64> longest;
    std::vector<quint64> frames;
};

FrameGaps frameGaps(const std::vector<ZEPLayerView *> &views, int milliseconds,
                    const std::function<void()> &atStart = {})
{
    std::vector<quint64> counts;
    counts.reserve(views.size());
    for (const ZEPLayerView *view : views)
        counts.push_back(view->frameCount());
    FrameGaps gaps{std::vector<qint64>(views.size(), 0), std::vector<quint64>(views.size(), 0)};
    std::vector<qint64> lastFrame(views.size(), 0);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        for (std::size_t i = 0; i < views.size(); ++i) {
            const quint64 count = views[i]->frameCount();
            if (count == counts[i])
                continue;
            gaps.frames[i] += count - counts[i];
            counts[i] = count;
            gaps.longest[i] = std::max(gaps.longest[i], now - lastFrame[i]);
            lastFrame[i] = now;
        }
        if (now >= milliseconds)
            loop.quit();
    });
    poll.start();
    if (atStart)
        QTimer::singleShot(0, &loop, atStart);
    loop.exec();
    for (std::size_t i = 0; i < views.size(); ++i)
        gaps.longest[i] = std::max(gaps.longest[i], clock.elapsed() - lastFrame[i]);
    return gaps;
}

// The longest gap, in both watches, of the views that drew steadily in
// the first: at least ten frames a second and never a quarter of a second
// without one (a picture that stands still draws no frame, and a meter
// whose peak falls back draws until it rests); negative when none did.
std::pair<double, double> longestGapsOfSteadyViews(const FrameGaps &before, const FrameGaps &after, int milliseconds)
{
    constexpr qint64 steadyGap = 250;
    std::pair<double, double> longest{-1, -1};
    for (std::size_t i = 0; i < before.frames.size(); ++i) {
        if (before.frames[i] * 100 < quint64(milliseconds) || before.longest[i] >= steadyGap)
            continue;
        longest.first = std::max(longest.first, double(before.longest[i]));
        longest.second = std::max(longest.second, double(after.longest[i]));
    }
    return longest;
}

void NewFFTLength(benchmark::State &state)
{
    constexpr int watchMilliseconds = 3000;
    application();
    MeterWindowCompanions::install();
    QTemporaryDir folder;
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Bench.plist")));
    const QVariantList meters = defaultMeters();
    const QString set = writeSet(folder, QStringLiteral("Default"), meters);
    std::pair<double, double> worst{0, 0};
    // On the steady tone no window draws once settled: the windows watched
    // draw on programme material.
    programmematerial::Material material;
    std::string failure;
    if (!prepareFeed(Feed::Programme, defaults, folder, material, failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    if (!warmUp(defaults, set, meters.size(), state, &material))
        return;
    for (auto _ : state) {
        EmptyWisdom plans;
        failure = "the set could not be written";
        auto delegate = set.isEmpty()
                            ? nullptr
                            : openSet(defaults, set, meters.size(), failure, feedStarter(Feed::Programme, material));
        if (!delegate) {
            state.SkipWithError(failure.c_str());
            break;
        }
        // The analyser's trace and the other windows' views.
        SpectrumFrontEndTrace *analyser = nullptr;
        std::vector<ZEPLayerView *> others;
        for (const auto &meter : delegate->meters()) {
            auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
            SpectrumFrontEndTrace *trace = nullptr;
            for (const auto &each : meter->traces())
                trace = trace ? trace : dynamic_cast<SpectrumFrontEndTrace *>(each.get());
            if (trace && !analyser)
                analyser = trace;
            else if (companions)
                others.push_back(companions->window()->contentView());
        }
        plans.wisdom.waitForMeasurements();
        const int longest = analyser ? 1 << analyser->maximumResolution() : 0;
        if (!analyser || others.empty() || ZEPFFTWisdom::holdsMeasuredPlan(ZEPFFTWisdom::Transform::Forward, longest)) {
            state.SkipWithError("no spectrum analyser, no other window, or its longest length measured before");
            break;
        }
        const auto lostBefore = settledmeterwindows::lostInputFrames(*delegate);
        const FrameGaps before = frameGaps(others, watchMilliseconds);
        // What the settings' "resolution" pop-up does, once the watch runs.
        const FrameGaps after = frameGaps(others, watchMilliseconds,
                                          [analyser] { analyser->setResolution(analyser->maximumResolution()); });
        const auto [gapBefore, gapAfter] = longestGapsOfSteadyViews(before, after, watchMilliseconds);
        plans.wisdom.waitForMeasurements();
        const bool measured = ZEPFFTWisdom::holdsMeasuredPlan(ZEPFFTWisdom::Transform::Forward, longest);
        runEventLoop(lossCountedMilliseconds);
        const auto lostAfter = settledmeterwindows::lostInputFrames(*delegate);
        close(std::move(delegate));
        // A window held up by lost input is no window held by the change.
        if (!lostBefore || !lostAfter || *lostAfter != *lostBefore) {
            state.SkipWithError("input was lost on the way to the meters while the windows were watched");
            break;
        }
        if (!measured || gapBefore < 0) {
            state.SkipWithError(measured ? "no other window drew steadily before the change"
                                         : "the new length was not measured");
            break;
        }
        state.SetIterationTime(gapAfter * 1e-3);
        worst.first = std::max(worst.first, gapBefore);
        worst.second = std::max(worst.second, gapAfter);
        state.counters["gap_before_ms"] = worst.first;
        state.counters["gap_max_ms"] = worst.second;
        state.counters["fft_length"] = longest;
    }
    MeterCompanions::setFactory(nullptr);
}

} // namespace

BENCHMARK(StartWithEmptyWisdom)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NewFFTLength)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DefaultSet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TwentyKinds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DefaultSetOnProgramme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TwentyKindsOnProgramme)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EachKind)->DenseRange(0, int(kindNames.size()) - 1)->UseManualTime()->Iterations(1);
// The goniometer on the usual test tones, whose periods are no whole
// number of samples at 48 kHz.
BENCHMARK(EachKindOnTone)->Args({5, 997})->Args({5, 440})->Args({5, 50})->UseManualTime()->Iterations(1);
// The default set's seven kinds alone on programme material, on which
// each draws (the goniometer on nearly every frame).
BENCHMARK(EachKindOnProgramme)->DenseRange(0, 6)->UseManualTime()->Iterations(1);
BENCHMARK(PopoverMemory)->UseManualTime()->Iterations(1);
BENCHMARK(WindowMemory)
    ->Args({300, 160, 0})
    ->Args({1900, 1100, 0})
    ->Args({300, 160, 6})
    ->Args({1900, 1100, 6})
    ->UseManualTime()
    ->Iterations(1);
