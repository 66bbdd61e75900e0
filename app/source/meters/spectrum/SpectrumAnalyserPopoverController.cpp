/*
 * Builds the settings popover shared by the analyser meters and ties its controls to the meter and
 * the chosen trace. The page functions create the controls and leave them in outlets_, and
 * bindControls() then connects them, so every page must exist before it runs. Derived classes fill
 * in the meter section and, if their traces have one, the band grid. Most bindings join one
 * control to one property; the ballistics pop-up is the exception, as it edits two properties that
 * exclude each other.
 */
#include "meters/spectrum/SpectrumAnalyserPopoverController.h"

#include "meters/measure/SpectrumFamilyMeter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/spectrum/SpectrumAnalysisTrace.h"
#include "meters/window/MeterRows.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"
#include "ui/ZEPSettingSliderControl.h"
#include "widgets/ColorWell.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Analysis = SpectrumAnalysisTrace;
using FamilyMeter = SpectrumFamilyMeter;

// The ballistics pop-up with its averaging items: a ballistic clears the
// averaging, an averaging time clears the ballistic; a trace shows its
// averaging while it has one.
ZEPSettingBinding::Conversion ballisticOrAveraging()
{
    return ZEPSettingBinding::conversion<Analysis>(
        [](const Analysis &trace) {
            // A nonzero averaging time wins over a ballistic. With neither set, the number 0 is
            // returned, so the pop-up still receives a value.
            if (trace.averaging() != 0 || !trace.ballistic())
                return std::isinf(trace.averaging()) ? QVariant(trace.averaging())
                                                     : QVariant(double(trace.averaging()));
            return QVariant::fromValue(trace.ballistic());
        },
        [](Analysis &trace, const QVariant &value) {
            // A null ballistic and a value of another type both fail this test and go on to be
            // tried as a number.
            if (auto ballistic = value.value<std::shared_ptr<Ballistic>>()) {
                // Cleared before the ballistic is set, because the getter prefers averaging: in
                // the other order, a control refreshed by the ballistic's change would still show
                // the old averaging time.
                trace.setAveraging(0);
                trace.setBallistic(ballistic);
                return true;
            }
            bool number = false;
            const double seconds = value.toDouble(&number);
            // Neither a ballistic nor a number: the choice is refused before anything in the trace
            // has been touched.
            if (!number)
                return false;
            // The averaging first: the ballistic's news then shows it.
            trace.setAveraging(float(seconds));
            // Choosing 2 seconds over a ballistic thus leaves averaging at 2 and no ballistic,
            // which the getter reads back as 2.
            trace.setBallistic(nullptr);
            return true;
        });
}

} // namespace

SpectrumAnalyserPopoverController::~SpectrumAnalyserPopoverController()
{
    // Lets go of the meter while outlets_ is still alive. The derived part of the object is
    // already destroyed at this point, so virtual calls made from here no longer reach a derived
    // class's overrides.
    setMeter(nullptr);
}

const PopoverPageBuilder &SpectrumAnalyserPopoverController::strings()
{
    // Built on the first call and shared by all popovers of this family, so their texts come from
    // one set of keys with this prefix.
    static const PopoverPageBuilder builder(QStringLiteral("SpectrumMeterPopover_"));
    return builder;
}

void SpectrumAnalyserPopoverController::makeNameAndSizes(Outlets &outlets)
{
    outlets.nameText = PopoverPageBuilder::field("nameText");
    // Label and ruler sizes offer the same list of names and differ only in the property they are
    // bound to.
    outlets.labelsPopup = strings().namesPopup("labelsPopup", "size_", FamilyMeter::Names::sizes);
    outlets.rulersPopup = strings().namesPopup("rulersPopup", "size_", FamilyMeter::Names::sizes);
}

void SpectrumAnalyserPopoverController::bindNameAndSizes(const Outlets &outlets, ZEPSettingBindings &meterBindings)
{
    // The name belongs to the Meter base and the two sizes to the family class, so this works for
    // any member of the family without knowing its concrete type.
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(outlets.nameText), FamilyMeter::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(outlets.labelsPopup), FamilyMeter::Key::labelSize,
                      ZEPSettingBinding::property(&FamilyMeter::labelSize, &FamilyMeter::setLabelSize));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(outlets.rulersPopup), FamilyMeter::Key::rulerSize,
                      ZEPSettingBinding::property(&FamilyMeter::rulerSize, &FamilyMeter::setRulerSize));
}

QList<QWidget *> SpectrumAnalyserPopoverController::makeMeterSections()
{
    return {makeMeterSection(outlets_)};
}

TracePagesPopoverController::TracePages SpectrumAnalyserPopoverController::tracePages()
{
    // The three page functions capture `this` and build nothing until they are called, so the
    // result must not be used after the controller is gone.
    return {outlets_,
            strings(),
            {},
            [this] { return outlets_.makeSourcePage(strings()); },
            [this] { return makeDisplayPage(); },
            [this] { return makeAnalysisPage(); }};
}

QWidget *SpectrumAnalyserPopoverController::makeAnalysisPage()
{
    Outlets &o = outlets_;
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The derived class decides here, through its two overrides, how far the resolution goes and
    // whether a band grid pop-up is wanted.
    layout->addWidget(o.makeAnalysisPage(strings(), traceList(), largestResolution(), hasBandGrid()));
    o.traceBallisticPopup = PopoverPageBuilder::named(new BallisticsPopUpButton, "traceBallisticPopup");
    // Adds the averaging times to the ballistics, which is why the binding has to accept numbers
    // as well as ballistics.
    o.traceBallisticPopup->setIncludeAverages(true);
    o.traceSpeedSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "traceSpeedSlider");
    // The slider holds whole steps, 100 to a unit: position 75 stands for a speed of 0.75, and the
    // full range is 0 to 1. The form labels it as overlap although the property is the speed.
    o.traceSpeedSlider->setRange(0, int(speedSteps));
    layout->addWidget(strings().form({{"ballistic", o.traceBallisticPopup}, {"overlap", o.traceSpeedSlider}}));
    return page;
}

QWidget *SpectrumAnalyserPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    // This row receives the trace bindings as it is made, so bindControls() has no entry for the
    // trace name.
    QWidget *name = MeterRows::traceName().make(strings(), traceList().bindings());
    o.traceStylePopup = strings().namesPopup("traceStylePopup", "style_", Analysis::Names::styles);
    o.traceFillPopup = strings().namesPopup("traceFillPopup", "fill_", Analysis::Names::fills);
    o.traceLineWidthSlider = PopoverPageBuilder::named(new QSlider(Qt::Horizontal), "traceLineWidthSlider");
    // With 10 steps to a point the range is 5 to 100, which allows widths from 0.5 to 10 points in
    // tenths.
    o.traceLineWidthSlider->setRange(int(lineWidthSteps / 2), int(10 * lineWidthSteps));
    o.traceColorWell = PopoverPageBuilder::named(new ColorWell, "traceColorWell");
    return strings().form({{"traceName", name},
                           {"style", o.traceStylePopup},
                           {"fill", o.traceFillPopup},
                           {"lineWidth", o.traceLineWidthSlider},
                           {"color", o.traceColorWell}});
}

void SpectrumAnalyserPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    // The meter's controls go into their own set of bindings, apart from the trace's, since they
    // do not depend on which trace is chosen.
    bindMeter(o, meterBindings);

    ZEPSettingBindings &traceBindings = traceList().bindings();
    o.bind(traceBindings);
    // The pop-up is null when the analysis page was made without a band grid, and the base's
    // bindBandGrid() does nothing, so a class that reports a band grid has to override it too.
    if (o.traceInterpolationPopup)
        bindBandGrid(o.traceInterpolationPopup, traceBindings);
    // Bound under both keys, so the pop-up follows either; a choice writes
    // the same pair through each.
    for (const QString &key : {Analysis::Key::ballistic, Analysis::Key::averaging})
        traceBindings.add(
            std::make_unique<ZEPPopUpSettingControl>(
                o.traceBallisticPopup.data(),
                [](const QComboBox &popup) { return static_cast<const BallisticsPopUpButton &>(popup).value(); },
                [](QComboBox &popup, const QVariant &value) {
                    // The cast holds because this control is only ever given traceBallisticPopup,
                    // which is created as a BallisticsPopUpButton.
                    static_cast<BallisticsPopUpButton &>(popup).setValue(value);
                }),
            key, ballisticOrAveraging());
    // The step count has to be the one used for the slider's range in makeAnalysisPage(), or the
    // ends of the slider would no longer match speeds 0 and 1.
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceSpeedSlider, speedSteps), Analysis::Key::speed,
                      ZEPSettingBinding::property(&Analysis::speed, &Analysis::setSpeed));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceStylePopup), Analysis::Key::style,
                      ZEPSettingBinding::property(&Analysis::style, &Analysis::setStyle));
    traceBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.traceFillPopup), Analysis::Key::fill,
                      ZEPSettingBinding::property(&Analysis::fill, &Analysis::setFill));
    // Uses the same scale as the range set in makeDisplayPage(): slider position 15 is a width of
    // 1.5 points.
    traceBindings.add(std::make_unique<ZEPSettingSliderControl>(o.traceLineWidthSlider, lineWidthSteps),
                      Analysis::Key::lineWidth,
                      ZEPSettingBinding::property(&Analysis::lineWidth, &Analysis::setLineWidth));
    traceBindings.add(std::make_unique<ColorWellSettingControl>(o.traceColorWell), Analysis::Key::color,
                      ZEPSettingBinding::property(&Analysis::color, &Analysis::setColor));
}
