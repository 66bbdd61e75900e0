/*
 * Builds the settings popover of a needle meter and connects its controls. The make methods create
 * the widgets and keep them in outlets_, from which bindControls() fills three separate sets of
 * bindings: for the meter, for the lamp and for the trace selected in the list. The lamp's trace
 * is kept out of that list and edited in its own section, so showLEDTrace() has to point the lamp
 * bindings at it again when the meter, the view or the traces change.
 */
#include "meters/level/NeedleMeterPopoverController.h"

#include "foundation/ZEPLocalizedString.h"
#include "foundation/ZEPObservable.h"
#include "meters/level/NeedleMeter.h"
#include "meters/level/NeedleMeterTrace.h"
#include "meters/measure/LevelTraceControls.h"
#include "meters/model/Meter.h"
#include "meters/settings/Ballistic.h"
#include "meters/settings/BallisticsPopUpButton.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/BundlesPopUpButton.h"
#include "meters/settings/Gradient.h"
#include "meters/settings/GradientsPopUpButton.h"
#include "meters/window/PopoverPageBuilder.h"
#include "ui/ZEPSettingFieldControls.h"
#include "ui/ZEPSettingPopUpControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

namespace {

const PopoverPageBuilder needlePages(QStringLiteral("NeedleMeterPopoverController_"));

} // namespace

NeedleMeterPopoverController::NeedleMeterPopoverController()
{
    MeterTraceList &traces = traceList();
    // The LED trace is not offered for selection here, as the lamp section is where it is edited.
    traces.setListed([this](const MeterTrace &trace) { return !isLEDTrace(trace); });
    traces.setPreferred([this] { return std::shared_ptr<MeterTrace>(preferredTrace()); });
    // The lamp section edits whichever trace is the LED trace now.
    traces.setListener({[this](const ZEPIndexes &) { showLEDTrace(); }, [this](const ZEPIndexes &) { showLEDTrace(); },
                        nullptr, nullptr});
}

// Lets go of the meter while LEDBindings_ still exists. It has to happen in this destructor: once
// the base destructor runs, a call to setMeter() no longer reaches the override below.
NeedleMeterPopoverController::~NeedleMeterPopoverController()
{
    setMeter(nullptr);
}

// The base class takes the meter first, so that LEDTrace() is asked only after the change.
void NeedleMeterPopoverController::setMeter(Meter *meter)
{
    MeterPopoverController::setMeter(meter);
    showLEDTrace();
}

// The bindings get a bare pointer that keeps no trace alive, so this must run again whenever
// another trace may have become the LED trace.
void NeedleMeterPopoverController::showLEDTrace()
{
    LEDBindings_.setModel(LEDTrace().get());
}

void NeedleMeterPopoverController::setView(QWidget *view)
{
    MeterPopoverController::setView(view);
    showLEDTrace();
}

std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::currentTrace() const
{
    return traceList().current<NeedleMeterTrace>();
}

// The first trace of the meter. The result is null without a meter, or if that trace is of another
// type.
std::shared_ptr<NeedleMeterTrace> NeedleMeterPopoverController::preferredTrace() const
{
    return meter() ? std::dynamic_pointer_cast<NeedleMeterTrace>(meter()->objectInTracesAtIndex(0)) : nullptr;
}

// Building the controls

QList<QWidget *> NeedleMeterPopoverController::makeMeterSections()
{
    QList<QWidget *> sections{makeMeterSection()};
    // Only makeLEDSection() fills the LED outlets. When the section is left out they have to be
    // null, so that bindControls() can bind the lamp regardless and have them passed over.
    if (hasLEDSection())
        sections.append(makeLEDSection());
    return sections;
}

// The two page makers are handed over as functions, so no widget is created by this call itself.
TracePagesPopoverController::TracePages NeedleMeterPopoverController::tracePages()
{
    return {outlets_, needlePages, NeedleMeterTrace::Names::filterClasses, [this] { return makeSourcePage(); },
            [this] { return makeDisplayPage(); }};
}

// Needs the outlets filled, so the sections and pages must have been made before. Each set of
// bindings is cleared first, because adding never replaces: a second run would otherwise bind each
// control twice.
void NeedleMeterPopoverController::bindControls()
{
    const Outlets &o = outlets_;
    ZEPSettingBindings &meterBindings = this->meterBindings();
    meterBindings.clear();
    meterBindings.add(std::make_unique<ZEPTextFieldSettingControl>(o.nameText), NeedleMeter::Key::name,
                      ZEPSettingBinding::property(&Meter::name, &Meter::setName));
    meterBindings.add(
        std::make_unique<ZEPNumberFieldSettingControl>(o.calibrationText, ZEPNumberFieldSettingControl::Kind::Real),
        NeedleMeter::Key::calibration,
        ZEPSettingBinding::property(&NeedleMeter::calibration, &NeedleMeter::setCalibration));
    meterBindings.add(std::make_unique<ZEPPopUpSettingControl>(o.labelsPopup), NeedleMeter::Key::labelSize,
                      ZEPSettingBinding::property(&NeedleMeter::labelSize, &NeedleMeter::setLabelSize));

    LEDBindings_.clear();
    // The lamp offers only a bundle, a ballistic and a gradient. The controls not set here are
    // passed over by bind().
    LevelTraceControls lamp;
    lamp.bundle = o.LEDBundlePopup;
    lamp.ballistic = o.LEDBallisticPopup;
    lamp.gradient = o.LEDGradientPopup;
    // The prefix gives the lamp's popups names of their own, such as "LEDGradientPopup", distinct
    // from those of the trace pages.
    lamp.bind(LEDBindings_, QStringLiteral("LED"));

    ZEPSettingBindings &traceBindings = traceList().bindings();
    traceBindings.clear();
    LevelTraceControls trace;
    trace.bundle = o.traceBundlePopup;
    trace.combine = o.traceCombinePopup;
    trace.gain = o.traceGainText;
    trace.measurement = o.traceMeasurementPopup;
    trace.ballistic = o.traceBallisticPopup;
    trace.gradient = o.traceGradientPopup;
    // Takes further controls from the outlets, and has to come before bind(), which sees only what
    // is set by then.
    trace.takeTracePages(o);
    trace.bind(traceBindings);
}

QWidget *NeedleMeterPopoverController::makeMeterSection()
{
    Outlets &o = outlets_;
    o.nameText = new QLineEdit;
    o.nameText->setObjectName(QStringLiteral("nameText"));
    o.calibrationText = new QLineEdit;
    o.labelsPopup = needlePages.namesPopup(nullptr, "labelSize_", NeedleMeter::Names::labelSizes);
    return needlePages.form({{"name", o.nameText}, {"calibration", o.calibrationText}, {"labels", o.labelsPopup}});
}

// Has the same three popups that bindControls() hands to the lamp bindings; a control added here
// must be added there too, or it will edit nothing.
QWidget *NeedleMeterPopoverController::makeLEDSection()
{
    Outlets &o = outlets_;
    o.LEDBundlePopup = new BundlesPopUpButton;
    o.LEDBallisticPopup = new BallisticsPopUpButton;
    o.LEDGradientPopup = new GradientsPopUpButton;
    // The group box owns the layout, and addRow() makes it the parent of the popups and their
    // labels. The outlets therefore only point at widgets that live as long as the group does.
    auto *group = new QGroupBox(needlePages.text("lamp"));
    auto *form = new QFormLayout(group);
    form->addRow(needlePages.text("bundle"), o.LEDBundlePopup);
    form->addRow(needlePages.text("ballistic"), o.LEDBallisticPopup);
    form->addRow(needlePages.text("gradient"), o.LEDGradientPopup);
    return group;
}

// The rows follow the path of a block through LevelPipelineTrace::analyze(): choose the channels,
// combine them, apply the gain, measure, then smooth.
QWidget *NeedleMeterPopoverController::makeSourcePage()
{
    Outlets &o = outlets_;
    o.traceBundlePopup = new BundlesPopUpButton;
    // The choices come from the trace's own list of names, and the chosen name is what the
    // "combine" setting stores.
    o.traceCombinePopup = needlePages.namesPopup(nullptr, "combine_", NeedleMeterTrace::Names::combines);
    o.traceGainText = new QLineEdit;
    o.traceMeasurementPopup = needlePages.namesPopup(nullptr, "measurement_", NeedleMeterTrace::Names::measurements);
    o.traceBallisticPopup = new BallisticsPopUpButton;
    return needlePages.form({{"bundle", o.traceBundlePopup},
                             {"combine", o.traceCombinePopup},
                             {"gain", o.traceGainText},
                             {"measurement", o.traceMeasurementPopup},
                             {"ballistic", o.traceBallisticPopup}});
}

// What concerns the look of a trace, apart from the source page: neither the name nor the gradient
// has a part in LevelPipelineTrace::analyze().
QWidget *NeedleMeterPopoverController::makeDisplayPage()
{
    Outlets &o = outlets_;
    o.traceNameText = new QLineEdit;
    o.traceGradientPopup = new GradientsPopUpButton;
    return needlePages.form({{"traceName", o.traceNameText}, {"gradient", o.traceGradientPopup}});
}
