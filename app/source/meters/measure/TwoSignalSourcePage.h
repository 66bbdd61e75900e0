#pragma once

#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "foundation/observation/ZEPObservations.h"
#include "meters/measure/TwoSignalTraceControls.h"
#include "ui/settings/ZEPSettingBindings.h"

#include <functional>

class PopoverPageBuilder;
class QWidget;

/*
    The source page of a popover over traces of two signals: the rows of
    TwoSignalTraceControls, the delay field with its unit pop-up in one
    row, titled from the popover's strings ("sourceX", "sourceY", "delay",
    "delayUnit_<unit>", "delayChannel"). The trace's rows are bound into
    the trace table as the page is made, the unit pop-up into a table of
    its own over the user defaults; a change of "delayUnits", wherever it
    was made, shows the trace table again (`showTraces`), so the shown
    delay is converted at once. Main thread only.
*/
class TwoSignalSourcePage
{
public:
    explicit TwoSignalSourcePage(std::function<void()> showTraces);

    // Makes the page, bound into the trace table; the sources offer
    // one-channel bundles only when `oneChannelSources`, else every bundle.
    QWidget *makePage(const PopoverPageBuilder &strings, ZEPSettingBindings &traceBindings, bool oneChannelSources);

private:
    ZEPObservableUserDefaults delayUnits_;
    ZEPSettingBindings unitBindings_;
    ZEPObservations observations_; // last: ends before the rest goes
};
