/*
 * Finds, shows and changes the windows of a set's meters without keeping a list of them: each call
 * goes through the set anew and reaches a window through the meter's companions. showAll() sorts
 * the meters into two passes and leaves the showing to show(), while toggleAllTitleBars() takes
 * its direction from anyTitleBarShown().
 */
#include "application/MeterWindows.h"

#include "application/FullScreenBackground.h"
#include "application/MeterSet.h"
#include "meters/model/Meter.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "meters/window/MeterWindowController.h"

#include <algorithm>
#include <vector>

MeterWindows::MeterWindows(const MeterSet &set, const FullScreenBackground &fullScreen)
    : set_(set), fullScreen_(fullScreen)
{
}

MeterWindow *MeterWindows::window(const Meter &meter)
{
    // The cast gives null for a meter without companions as well as for companions of another
    // kind, so one test covers both.
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    return companions ? companions->window() : nullptr;
}

void MeterWindows::show(Meter &meter, bool placeNew) const
{
    auto *companions = dynamic_cast<MeterWindowCompanions *>(meter.companions());
    if (!companions || !companions->window() || !companions->windowController())
        return;
    MeterWindow *window = companions->window();
    if (fullScreen_.isFullScreen())
        fullScreen_.attach(*window);
    // A new window goes where it hides the least of the others.
    if (placeNew)
        companions->windowController()->placeWhereItCoversLeast();
    companions->windowController()->showWindow();
}

void MeterWindows::showAll() const
{
    // Without stored frames a set's windows would all stand where new
    // windows start, one on top of another: they are placed as new ones.
    std::vector<Meter *> unplaced;
    for (const auto &meter : set_.meters()) {
        auto *companions = dynamic_cast<MeterWindowCompanions *>(meter->companions());
        // Only a hidden window without a stored frame waits for the second pass; one already on
        // screen goes straight to show() and is not moved to a new place.
        if (companions && companions->window() && !companions->window()->isVisible() && !companions->hasStoredFrame())
            unplaced.push_back(meter.get());
        else
            show(*meter);
    }
    // One after the other, once the first pass is done, so each placement can take account of the
    // windows shown before it.
    for (Meter *meter : unplaced)
        show(*meter, true);
}

QList<QWidget *> MeterWindows::shown() const
{
    QList<QWidget *> windows;
    for (const auto &meter : set_.meters())
        if (MeterWindow *meterWindow = window(*meter); meterWindow && meterWindow->isVisible())
            windows.append(meterWindow);
    return windows;
}

bool MeterWindows::anyTitleBarShown() const
{
    return std::any_of(set_.meters().begin(), set_.meters().end(), [](const auto &meter) {
        MeterWindow *meterWindow = window(*meter);
        return meterWindow && !meterWindow->isTitleBarHidden();
    });
}

void MeterWindows::toggleAllTitleBars() const
{
    // Decided once, before the loop changes what the answer rests on. With bars on two of three
    // windows, all three are hidden; the next call finds none and shows all three.
    const bool hide = anyTitleBarShown();
    for (const auto &meter : set_.meters())
        if (MeterWindow *meterWindow = window(*meter))
            meterWindow->setTitleBarHidden(hide);
}
