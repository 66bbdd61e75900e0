#pragma once

#include "foundation/ZEPObservableUserDefaults.h"
#include "foundation/ZEPObservations.h"
#include "meters/measure/TwoSignalTraceBindings.h"
#include "ui/ZEPSettingBindings.h"

#include <QPointer>

#include <functional>

class BundlesPopUpButton;
class MeterTraceList;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class PopoverPageBuilder;
class QWidget;

// The source page's controls, as a family's outlets name them.
struct TwoSignalSourceOutlets
{
    QPointer<BundlesPopUpButton> traceSourceXPopup, traceSourceYPopup;
    QPointer<QLineEdit> traceDelayTimeText;
    QPointer<QComboBox> traceDelayTimeUnitsPopup;
    QPointer<QButtonGroup> traceDelayChannelControl;
};

/*
    The source page of a popover over traces of two signals: the X and Y
    source pop-ups, the delay field with its unit pop-up in one row, and
    the delayed side (segments "delayX", "delayY"), titled from the
    popover's strings ("sourceX", "sourceY", "delay", "delayUnit_<unit>",
    "delayChannel"). `bind` binds them through TwoSignalTraceControls:
    the trace's settings into the trace table, the unit pop-up into a
    table of its own over the user defaults; a change of "delayUnits",
    wherever it was made, shows the trace table again (`showTraces`), so
    the shown delay is converted at once. Main thread only.
*/
class TwoSignalSourcePage
{
public:
    explicit TwoSignalSourcePage(std::function<void()> showTraces);

    // The controls (null before the page is made).
    const TwoSignalTraceControls &controls() const noexcept { return controls_; }

    // Makes the page and fills the outlets; the sources offer one-channel
    // bundles only when `oneChannelSources`, else every bundle. The
    // delayed side's row joins the trace list's controls.
    QWidget *makePage(const PopoverPageBuilder &strings, MeterTraceList &traces, bool oneChannelSources,
                      TwoSignalSourceOutlets &outlets);
    // Binds the page's controls; the trace table is the caller's.
    void bind(ZEPSettingBindings &traceBindings);

private:
    TwoSignalTraceControls controls_;
    ZEPObservableUserDefaults delayUnits_;
    ZEPSettingBindings unitBindings_;
    ZEPObservations observations_; // last: ends before the rest goes
};
