/*
 * Builds the goniometer's part of its settings popover from rows: a section bound to the meter and
 * a display page bound to the trace list. Each setting's row joins a control to a property key and
 * to the getter and setter of the model, so edits pass through the model's own checks and
 * announcements. The remaining trace pages come from the base class.
 */
#include "meters/timedomain/lissajous/LissajousMeterPopoverController.h"

#include "meters/settings/BundlesPopUpButton.h"
#include "meters/timedomain/lissajous/LissajousFigure.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"
#include "meters/timedomain/lissajous/LissajousMeterTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

REGISTER_METER_POPOVER_CONTROLLER(LissajousMeterPopoverController)

namespace {

using Gonio = LissajousMeter;
using GonioTrace = LissajousMeterTrace;

// Lives at file scope because the base class keeps a reference to it, not a copy; a builder local
// to the constructor would leave that reference dangling.
const PopoverPageBuilder gonioPages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

LissajousMeterPopoverController::LissajousMeterPopoverController()
    : TimeDomainTwoSignalPopoverController(gonioPages, GonioTrace::Names::filterClasses)
{
}

LissajousMeterPopoverController::~LissajousMeterPopoverController()
{
    // Lets go of the meter while this class's part still exists. Once the base destructors run,
    // virtual calls no longer reach the overrides here.
    setMeter(nullptr);
}

std::shared_ptr<LissajousMeterTrace> LissajousMeterPopoverController::currentTrace() const
{
    return traceList().current<LissajousMeterTrace>();
}

QWidget *LissajousMeterPopoverController::makeMeterSection()
{
    // The slider's ends are the same constants that setZoom clamps to, so no position on it asks
    // for a zoom the meter would alter. The label sizes likewise come from the meter's own list of
    // names.
    return gonioPages.form(
        meterBindings(),
        {MeterRows::meterName(),
         SettingRow::names("labels", QStringLiteral("labelsPopup"), "size_", Gonio::Names::labelSizes,
                           Gonio::Key::labelSize, ZEPSettingBinding::property(&Gonio::labelSize, &Gonio::setLabelSize)),
         SettingRow::checkBox("showGrid", QStringLiteral("showGridButton"), Gonio::Key::showGrid,
                              ZEPSettingBinding::property(&Gonio::showGrid, &Gonio::setShowGrid)),
         SettingRow::slider("zoom", QStringLiteral("zoomSlider"), LissajousFigure::minimumZoom,
                            LissajousFigure::maximumZoom, zoomSteps, Gonio::Key::zoom,
                            ZEPSettingBinding::property(&Gonio::zoom, &Gonio::setZoom)),
         SettingRow::checkBox("autozoom", QStringLiteral("autozoomEnabledButton"), Gonio::Key::autozoomEnabled,
                              ZEPSettingBinding::property(&Gonio::isAutozoomEnabled, &Gonio::setAutozoomEnabled))});
}

QWidget *LissajousMeterPopoverController::makeDisplayPage()
{
    // These rows use the trace list's bindings, not the meter's, so they edit the chosen trace and
    // leave the others alone. The getters and setters are those of LissajousMeterTrace, so the
    // traces in the list have to be of that type. Styles and modes are offered from the trace's
    // own lists; the order of the modes also gives old documents' numbers their meaning, so a new
    // mode belongs at the end.
    return gonioPages.form(
        traceList().bindings(),
        {MeterRows::traceName(),
         SettingRow::names("style", QStringLiteral("traceStylePopup"), "style_", GonioTrace::Names::styles,
                           GonioTrace::Key::style,
                           ZEPSettingBinding::property(&GonioTrace::style, &GonioTrace::setStyle)),
         SettingRow::names("mode", QStringLiteral("traceModePopup"), "mode_", GonioTrace::Names::modes,
                           GonioTrace::Key::mode, ZEPSettingBinding::property(&GonioTrace::mode, &GonioTrace::setMode)),
         SettingRow::colorWell("color", QStringLiteral("traceColorWell"), GonioTrace::Key::color,
                               ZEPSettingBinding::property(&GonioTrace::color, &GonioTrace::setColor))});
}
