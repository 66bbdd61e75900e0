#pragma once

#include "meters/measure/TwoSignalSourcePage.h"
#include "meters/window/TracePagesPopoverController.h"

class PopoverPageBuilder;
class ZEPSettingBindings;

// The trace section's controls of a popover over traces of two signals:
// the four pages' (the base's) and the source page's.
struct TwoSignalPageOutlets : TracePageOutlets, TwoSignalSourceOutlets
{};

/*
    The base of the time-domain popovers over traces of two signals (the
    goniometer's and the correlation history's): one meter section over
    the four trace pages, whose source page is TwoSignalSourcePage's (one
    channel a source) and whose filter page is the level traces' filter
    rows. The family makes its meter section and display page from rows
    and hands over its outlets.
    Main thread only.
*/
class TimeDomainTwoSignalPopoverController : public TracePagesPopoverController
{
    Q_OBJECT

protected:
    // The strings and filter classes live as long as the program.
    TimeDomainTwoSignalPopoverController(const PopoverPageBuilder &strings, const QStringList &filterClasses);

    // The family's outlets, which it fills on its own pages.
    virtual TwoSignalPageOutlets &twoSignalOutlets() = 0;
    virtual QWidget *makeMeterSection() = 0;
    virtual QWidget *makeDisplayPage() = 0;

    QList<QWidget *> makeMeterSections() final;
    TracePages tracePages() final;
    // Binds the source page into the current trace's table.
    void bindControls() final;

private:
    const PopoverPageBuilder &strings_;
    const QStringList &filterClasses_;
    TwoSignalSourcePage sourcePage_;
};
