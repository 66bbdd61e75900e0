#pragma once

#include "foundation/ZEPObservableUserDefaults.h"
#include "foundation/ZEPObservations.h"
#include "meters/measure/TwoSignalTraceBindings.h"
#include "ui/ZEPSettingBindings.h"

class MeterTraceList;
class PopoverPageBuilder;
class QWidget;

/*
    The source page of every popover over traces of two signals: the X
    and Y pop-ups (one channel each), the delay field with its unit
    pop-up, and the delayed side's two segments, titled from the family's
    strings ("sourceX", "sourceY", "delay", "delayChannel", "delayUnit_ms"
    ...). It keeps the unit pop-up's binding to the user default
    "delayUnits" and shows the trace list's bindings again whenever that
    default changes, so the delay reads in the new unit at once. Make the
    page once, then bind with the trace list's bindings. Main thread only.
*/
class TwoSignalSourcePage
{
public:
    explicit TwoSignalSourcePage(MeterTraceList &traces);
    ~TwoSignalSourcePage();

    TwoSignalSourcePage(const TwoSignalSourcePage &) = delete;
    TwoSignalSourcePage &operator=(const TwoSignalSourcePage &) = delete;

    // Makes the controls and the page that holds them.
    QWidget *make(const PopoverPageBuilder &pages);
    // Binds the controls: the trace's into the trace list's bindings, the
    // unit pop-up to the user default.
    void bind();

    const TwoSignalTraceControls &controls() const noexcept { return controls_; }

private:
    MeterTraceList &traces_;
    TwoSignalTraceControls controls_;
    ZEPObservableUserDefaults delayUnits_;
    ZEPSettingBindings unitBindings_;
    ZEPObservations observations_; // last: ends before the rest goes
};
