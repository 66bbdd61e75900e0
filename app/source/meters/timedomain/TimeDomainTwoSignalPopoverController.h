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
    channel a source), and the trace table's bindings of that page and of
    the filter, name and switches. The family makes its meter section and
    display page, hands over its outlets and binds its own controls.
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
    // Empties the current trace's table and binds the source page and the
    // trace section's controls into it; the family adds its own after.
    ZEPSettingBindings &bindTraceSection();

private:
    const PopoverPageBuilder &strings_;
    const QStringList &filterClasses_;
    TwoSignalSourcePage sourcePage_;
};
