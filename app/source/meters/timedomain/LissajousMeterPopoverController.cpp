/*
 * Builds the goniometer's settings controls and ties them to the meter and to the chosen trace.
 * makeMeterSection and makeDisplayPage create widgets and store them in outlets_; bindControls
 * then reads outlets_ and gives each control a setting key with its getter and setter, so the
 * pages have to exist before it runs. The shared trace controls and the choice of the current
 * trace come from the base class.
 */
#include "meters/timedomain/LissajousMeterPopoverController.h"

#include "meters/settings/BundlesPopUpButton.h"
#include "meters/timedomain/LissajousFigure.h"
#include "meters/timedomain/LissajousMeter.h"
#include "meters/timedomain/LissajousMeterTrace.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingButtonControls.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"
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

// The oscilloscope's popover gives its builder the same prefix, so keys used in both, such as
// "name" and "color", start alike; changing it here alone would part the two.
const PopoverPageBuilder gonioPages(QStringLiteral("TimeDomainMeterPopover_"));

} // namespace

LissajousMeterPopoverController::LissajousMeterPopoverController()
    : TimeDomainTwoSignalPopoverController(gonioPages, GonioTrace::Names::filterClasses)
{
}

LissajousMeterPopoverController::~LissajousMeterPopoverController()
{
    // Lets go of the meter while outlets_ still exists; by the time the base's destructor runs,
    // this class's members are gone.
    setMeter(nullptr);
}

std::shared_ptr<LissajousMeterTrace> LissajousMeterPopoverController::currentTrace() const
{
    return traceList().current<LissajousMeterTrace>();
}

void LissajousMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    // Clearing first makes a repeated call replace the meter's bindings instead of adding a second
    // set.
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), Gonio::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), Gonio::Key::labelSize,
                      ZEPSettingBinding::property(&Gonio::labelSize, &Gonio::setLabelSize));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.showGridButton), Gonio::Key::showGrid,
                      ZEPSettingBinding::property(&Gonio::showGrid, &Gonio::setShowGrid));
    // The steps must be the number the slider was built with in makeMeterSection. QSlider holds
    // whole numbers, so at 100 steps per unit a zoom of 1.5 sits at position 150.
    meterBindings.add(std::make_unique<ZEPSettingSliderControl>(o.zoomSlider, zoomSteps), Gonio::Key::zoom,
                      ZEPSettingBinding::property(&Gonio::zoom, &Gonio::setZoom));
    meterBindings.add(std::make_unique<ZEPCheckBoxSettingControl>(o.autozoomEnabledButton), Gonio::Key::autozoomEnabled,
                      ZEPSettingBinding::property(&Gonio::isAutozoomEnabled, &Gonio::setAutozoomEnabled));

    // The base supplies the bindings of the chosen trace; only the style, mode and colour controls
    // of the goniometer's own display page are added to them here.
    ZEPSettingBindings &traceBindings = bindTraceSection();
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceStylePopup), GonioTrace::Key::style,
                      ZEPSettingBinding::property(&GonioTrace::style, &GonioTrace::setStyle));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceModePopup), GonioTrace::Key::mode,
                      ZEPSettingBinding::property(&GonioTrace::mode, &GonioTrace::setMode));
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), GonioTrace::Key::color,
                      ZEPSettingBinding::property(&GonioTrace::color, &GonioTrace::setColor));
}

QWidget *LissajousMeterPopoverController::makeMeterSection()
{
    // The outlets are QPointers: they own nothing and turn null once their widgets are destroyed.
    Outlets &o = outlets_;
    o.nameText = PopoverPageBuilder::field("nameText");
    o.labelsPopup = gonioPages.namesPopup("labelsPopup", "size_", Gonio::Names::labelSizes);
    o.showGridButton = gonioPages.checkBox("showGridButton", "showGrid");
    o.zoomSlider =
        PopoverPageBuilder::slider("zoomSlider", LissajousFigure::minimumZoom, LissajousFigure::maximumZoom, zoomSteps);
    o.autozoomEnabledButton = gonioPages.checkBox("autozoomEnabledButton", "autozoom");
    return gonioPages.form({{"name", o.nameText},
                            {"labels", o.labelsPopup},
                            {nullptr, o.showGridButton},
                            {"zoom", o.zoomSlider},
                            {nullptr, o.autozoomEnabledButton}});
}

QWidget *LissajousMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceStylePopup = gonioPages.namesPopup("traceStylePopup", "style_", GonioTrace::Names::styles);
    o.traceModePopup = gonioPages.namesPopup("traceModePopup", "mode_", GonioTrace::Names::modes);
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return gonioPages.form({{"traceName", o.traceNameText},
                            {"style", o.traceStylePopup},
                            {"mode", o.traceModePopup},
                            {"color", o.traceColorWell}});
}
