#pragma once

#include "meters/measure/TwoSignalSourcePage.h"
#include "meters/window/TracePagesPopoverController.h"

class PopoverPageBuilder;

/*
    The base of the time-domain popovers over traces of two signals (the
    goniometer's and the correlation history's): one meter section over
    the four trace pages, whose source page is TwoSignalSourcePage's (one
    channel a source) and whose filter page is the level traces' filter
    rows. The family makes its meter section and display page from rows.
    Main thread only.
*/
class TimeDomainTwoSignalPopoverController : public TracePagesPopoverController
{
    Q_OBJECT

protected:
    // The strings and filter classes live as long as the program.
    TimeDomainTwoSignalPopoverController(const PopoverPageBuilder &strings, const QStringList &filterClasses);

    virtual QWidget *makeMeterSection() = 0;
    virtual QWidget *makeDisplayPage() = 0;

    QList<QWidget *> makeMeterSections() final;
    TracePages tracePages() final;

private:
    const PopoverPageBuilder &strings_;
    const QStringList &filterClasses_;
    TracePageOutlets outlets_;
    TwoSignalSourcePage sourcePage_;
};
