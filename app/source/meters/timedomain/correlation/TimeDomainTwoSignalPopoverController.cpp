/*
 * Assembles the popover pages for meters whose traces compare two signals: the source page and
 * filter rows come from here, the meter section and display page from the subclass.
 */
#include "meters/timedomain/correlation/TimeDomainTwoSignalPopoverController.h"

#include "meters/measure/LevelTraceControls.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingBindings.h"

TimeDomainTwoSignalPopoverController::TimeDomainTwoSignalPopoverController(const PopoverPageBuilder &strings,
                                                                           const QStringList &filterClasses)
    : strings_(strings), filterClasses_(filterClasses), sourcePage_([this] { traceList().bindings().show(); })
{
}

QList<QWidget *> TimeDomainTwoSignalPopoverController::makeMeterSections()
{
    return {makeMeterSection()};
}

// The page makers are lambdas, so `makeDisplayPage` reaches the subclass's override when called;
// they capture this object and must not outlive it.
TracePagesPopoverController::TracePages TimeDomainTwoSignalPopoverController::tracePages()
{
    // Each source is one channel.
    return {outlets_, strings_, LevelTraceControls().filterRows(filterClasses_),
            [this] { return sourcePage_.makePage(strings_, traceList().bindings(), true); },
            [this] { return makeDisplayPage(); }};
}
