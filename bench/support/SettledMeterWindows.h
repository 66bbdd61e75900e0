#pragma once

#include "application/ApplicationDelegate.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowContentView.h"
#include "stream/Stream.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "devices/ZEPVirtualAudioSignal.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/MeterLevels.h"
#include "support/MeterReadings.h"
#include "ui/application/ZEPApplication.h"
#include "ui/commands/ZEPCommand.h"
#include "ui/layers/ZEPLayerView.h"

#include <QAction>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/*
    What the benchmarks of whole meter windows share: the windows made
    from the Meters menu as a user makes them, the wait until every window
    drew, and the settling after it: a benchmark measures only once its
    meters have run for the settling time and each of them reads its input
    (meterreadings), so that it measures neither the opening transient nor
    meters that show silence; on the tone, the level meters must read its
    level (meterlevels).
*/
namespace settledmeterwindows {

// From every window's first frame until the measuring starts: the
// ballistics, averages and loudness windows (3 s) have settled and the
// histories scroll as they go on scrolling.
inline constexpr int settleMilliseconds = 10000;

inline void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

inline std::vector<ZEPLayerView *> layerViews(const ApplicationDelegate &delegate)
{
    std::vector<ZEPLayerView *> views;
    for (const auto &meter : delegate.meters())
        if (auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions()))
            views.push_back(companions->window()->contentView());
    return views;
}

// Whether `count` meter windows are open and each drew its first frame.
inline bool everyWindowDrew(const ApplicationDelegate &delegate, qsizetype count)
{
    const auto views = layerViews(delegate);
    return qsizetype(views.size()) == count
           && std::all_of(views.begin(), views.end(), [](const ZEPLayerView *view) { return view->frameCount() > 0; });
}

// The Meters menu's item that makes a meter of the kind; null for none.
inline QAction *newMeterItem(const QString &kind)
{
    for (ZEPCommand *command : ZEPApplication::sharedApplication()->commands())
        if (command->action() == QLatin1String("createMeter:") && command->representedObject().toString() == kind)
            return command->menuItem();
    return nullptr;
}

// What a benchmark does in the launched program before its meters are
// made or opened (starts the player); false, with the failure set, when
// that failed.
using BeforeMeters = std::function<bool(ApplicationDelegate &, std::string &failure)>;

// The program launched with no meters, then one meter of each kind made
// from the Meters menu, each window at the size and place the program
// gives it; null when a kind has no item or not every window drew
// (`failure` says which).
inline std::unique_ptr<ApplicationDelegate> madeFromTheMenu(ZEPApplication &application, ZEPUserDefaults &defaults,
                                                            const QStringList &kinds, std::string &failure,
                                                            const BeforeMeters &beforeMeters = {})
{
    if (!defaults.setObject(QVariantList(), QStringLiteral("meters"))) {
        failure = "the defaults could not be written";
        return nullptr;
    }
    auto delegate = ApplicationDelegate::launch(application, {}, defaults);
    if (beforeMeters && !beforeMeters(*delegate, failure))
        return nullptr;
    for (const QString &kind : kinds) {
        QAction *item = newMeterItem(kind);
        if (!item) {
            failure = "the Meters menu has no item for " + kind.toStdString();
            return nullptr;
        }
        item->trigger();
    }
    if (!spinMainLoopUntil([&] { return everyWindowDrew(*delegate, kinds.size()); }, 60000)) {
        failure = "not every meter window drew";
        return nullptr;
    }
    return delegate;
}

// Runs the program for the settling time; then empty when every meter
// reads its input, else which one does not and why.
inline std::string settle(const ApplicationDelegate &delegate, int milliseconds = settleMilliseconds,
                          meterreadings::Input input = meterreadings::Input::SameOnEveryChannel)
{
    runEventLoop(milliseconds);
    for (const auto &meter : delegate.meters()) {
        const std::string why = meterreadings::whyReadsNothing(*meter, input);
        if (!why.empty())
            return "a meter reads nothing once settled: " + why;
        const std::string level = input == meterreadings::Input::SameOnEveryChannel
                                      ? meterlevels::whyMissesTheTone(*meter, ZEPVirtualAudioSignal::sinePeak)
                                      : std::string();
        if (!level.empty())
            return "a meter misses the tone's level: " + level;
    }
    return {};
}

// The input lost so far on the way from the input device to the meters,
// in frames, as the stream counts it: a stretch of lost input still going
// on counts too, so a measurement that ends within one is told of it
// without waiting for its end; none when the stream has no playthrough,
// so a loss could not be told.
inline std::optional<quint64> lostInputFrames(const ApplicationDelegate &delegate)
{
    const auto *playthrough = delegate.stream() ? dynamic_cast<const ZEPAudioPlaythrough *>(
                                  delegate.stream()->processorWithIdentifier(QStringLiteral("playthrough")))
                                                : nullptr;
    if (!playthrough)
        return std::nullopt;
    return playthrough->lostInput().lostFramesSoFar();
}

} // namespace settledmeterwindows
